//! The Rust half of the bridge to the C++ core.
//!
//! For one call it keeps a table of spans (handle 0 is `Span::call_site()`, every input token's
//! span gets the next handle; a group's `span()`, `span_open()` and `span_close()` get three in a
//! row) and a table of the input's trees by number (pre-order over all input streams), encodes
//! the input streams (layout: proc_macro/wire.hpp), calls `kest_expand`, and turns the answer
//! back into tokens, or into a panic carrying exactly the core's message. Encoding and decoding
//! walk groups with explicit stacks, so no input depth can overflow the compiler's thread.
//!
//! Cargo builds this crate without optimisation in a dev build, so the code here is written to
//! do little per token: one fixed-size record per tree, all texts in one buffer, no hashing and
//! no formatting but the compiler's own printing of identifiers and literals. The core decides
//! the rest: an output tree that is an input tree unchanged comes back as that tree's number and
//! is answered with the input tree itself (for a group the only way to keep its delimiters' spans
//! and, for a `Delimiter::None` group, what the compiler knew of its origin: an `$e:expr` of
//! `macro_rules!` still binds as one operand), and a literal that the compiler's constructors can
//! make comes marked so, which saves asking the compiler to lex its text.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::{c_void, OsStr};
use std::fmt::Write as _;
use std::os::unix::ffi::OsStrExt;
use std::panic::{catch_unwind, panic_any, AssertUnwindSafe};
use std::str::FromStr;

/// The slots of the registration table, as the core numbers them.
#[derive(Clone, Copy)]
#[repr(u32)]
pub enum Slot {
    Deref = 0,
    DerefMut = 1,
    KestMain = 2,
    EnumVariantMeta = 3,
    AppLabel = 4,
}

// The C interface of kest_derive/src/bridge.hpp.

/// One tree of an encoded stream (`wire::Record`).
#[repr(C)]
#[derive(Clone, Copy)]
struct Record {
    tag: u8,
    a: u8,
    b: u8,
    c: u8,
    span: u32,
    x: u32,
    y: u32,
    z: u32,
}

const OPEN: u8 = 0;
const CLOSE: u8 = 1;
const IDENT: u8 = 2;
const PUNCT: u8 = 3;
const LITERAL: u8 = 4;
const INPUT: u8 = 5;

// Literal forms, in `Record::a` of a literal.
const UNSUFFIXED: u8 = 1;
const USIZE: u8 = 2;
const PLAIN_STRING: u8 = 3;

#[repr(C)]
struct Bytes {
    data: *const u8,
    len: usize,
}

#[repr(C)]
struct Sink {
    target: *mut c_void,
    write: unsafe extern "C" fn(target: *mut c_void, data: *const u8, len: usize),
}

#[repr(C)]
struct Stream {
    records: *const Record,
    record_count: usize,
    text: *const u8,
    text_len: usize,
}

#[repr(C)]
struct RecordSink {
    target: *mut c_void,
    write: unsafe extern "C" fn(target: *mut c_void, records: *const Record, count: usize),
}

#[repr(C)]
struct Host {
    context: *const c_void,
    debug_span: extern "C" fn(context: *const c_void, span: u32, out: Sink) -> bool,
    debug_str: extern "C" fn(context: *const c_void, text: Bytes, out: Sink) -> bool,
    env_var: extern "C" fn(context: *const c_void, name: Bytes, out: Sink) -> bool,
    debug_os_error: extern "C" fn(context: *const c_void, code: i32, out: Sink) -> bool,
}

const OK: u32 = 0;
const PANIC_MESSAGE: u32 = 1;
const PANIC: u32 = 2;

extern "C" {
    fn kest_expand(
        slot: u32,
        inputs: *const Stream,
        input_count: usize,
        host: *const Host,
        out: Sink,
        out_records: RecordSink,
    ) -> u32;
}

/// The buffers of one call. They are kept from one call to the next on the same thread, empty, so
/// that a call rarely allocates; a buffer grown past `KEEP` elements is given back instead.
#[derive(Default)]
struct Buffers {
    /// The records of every input stream, one after another.
    records: Vec<Record>,
    /// The texts of every input stream: one text area that all of them share.
    text: String,
    /// Every span of the call by handle.
    spans: Vec<Span>,
    /// Every input tree by number.
    trees: Vec<TokenTree>,
    /// The core's answer.
    out_records: Vec<Record>,
    out_text: Vec<u8>,
    /// The trees of the groups being decoded, innermost last.
    pending: Vec<TokenTree>,
}

const KEEP: usize = 1 << 16;

thread_local! {
    static BUFFERS: std::cell::Cell<Buffers> = const {
        std::cell::Cell::new(Buffers {
            records: Vec::new(),
            text: String::new(),
            spans: Vec::new(),
            trees: Vec::new(),
            out_records: Vec::new(),
            out_text: Vec::new(),
            pending: Vec::new(),
        })
    };
}

impl Buffers {
    fn take() -> Buffers {
        BUFFERS.with(|b| b.take())
    }

    /// Empties the buffers (dropping every handle of the call) and keeps them for the next call.
    fn keep(mut self) {
        fn small<T>(v: &mut Vec<T>) {
            v.clear();
            if v.capacity() > KEEP {
                *v = Vec::new();
            }
        }
        small(&mut self.records);
        small(&mut self.spans);
        small(&mut self.trees);
        small(&mut self.out_records);
        small(&mut self.out_text);
        small(&mut self.pending);
        self.text.clear();
        if self.text.capacity() > KEEP * 16 {
            self.text = String::new();
        }
        BUFFERS.with(|b| b.set(self));
    }
}

/// Expands one macro call: `inputs` are the item for a derive, the attribute's tokens and the
/// item for the attribute.
pub fn expand<const N: usize>(slot: Slot, inputs: [TokenStream; N]) -> TokenStream {
    let mut b = Buffers::take();
    b.spans.push(Span::call_site());
    // Each stream's records run from the end of the previous one's.
    let mut ends = [0usize; N];
    for (stream, end) in inputs.into_iter().zip(ends.iter_mut()) {
        encode(stream, &mut b);
        *end = b.records.len();
    }
    assert!(
        b.spans.len() <= u32::MAX as usize,
        "kest_derive: more than 2^32 spans in one call"
    );
    assert!(
        b.text.len() <= u32::MAX as usize,
        "kest_derive: more than 4 GiB of token text in one call"
    );
    let mut start = 0;
    let streams = ends.map(|end| {
        let stream = Stream {
            records: b.records[start..end].as_ptr(),
            record_count: end - start,
            text: b.text.as_ptr(),
            text_len: b.text.len(),
        };
        start = end;
        stream
    });

    let context = Context { spans: &b.spans };
    let host = Host {
        context: &context as *const Context as *const c_void,
        debug_span: debug_span_callback,
        debug_str: debug_str_callback,
        env_var: env_var_callback,
        debug_os_error: debug_os_error_callback,
    };
    let sink = Sink {
        target: &mut b.out_text as *mut Vec<u8> as *mut c_void,
        write: write_to_vec,
    };
    let record_sink = RecordSink {
        target: &mut b.out_records as *mut Vec<Record> as *mut c_void,
        write: write_records,
    };
    // SAFETY: every pointer refers to data that lives until the call returns; the core only
    // reads `streams` and `host` and writes through the sinks, and never lets an exception out.
    let status = unsafe { kest_expand(slot as u32, streams.as_ptr(), N, &host, sink, record_sink) };

    match status {
        OK => {
            let output = decode(&mut b);
            b.keep();
            output
        }
        // Raised as a new panic (not resumed), so that the panic hook reports it when the compiler
        // is asked to show panics; the payload is the core's text, or none.
        PANIC_MESSAGE => panic_any(String::from_utf8_lossy(&b.out_text).into_owned()),
        PANIC => panic_any(()),
        other => panic!("kest_derive: unknown status {other} from the core"),
    }
}

/// Encodes one input stream after those already in `b`, adding its spans and trees.
fn encode(stream: TokenStream, b: &mut Buffers) {
    let mut stack = vec![stream.into_iter()];
    while let Some(top) = stack.last_mut() {
        let Some(tree) = top.next() else {
            stack.pop();
            if !stack.is_empty() {
                b.records.push(Record {
                    tag: CLOSE,
                    a: 0,
                    b: 0,
                    c: 0,
                    span: 0,
                    x: 0,
                    y: 0,
                    z: 0,
                });
            }
            continue;
        };
        let mut record = Record {
            tag: 0,
            a: 0,
            b: 0,
            c: 0,
            span: b.spans.len() as u32,
            x: 0,
            y: 0,
            z: 0,
        };
        match &tree {
            TokenTree::Group(group) => {
                record.tag = OPEN;
                record.a = match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                };
                record.x = record.span + 1;
                record.y = record.span + 2;
                b.spans.push(group.span());
                b.spans.push(group.span_open());
                b.spans.push(group.span_close());
                let trees = group.stream().into_iter();
                record.z = trees.size_hint().0 as u32;
                stack.push(trees);
            }
            TokenTree::Ident(ident) => {
                record.tag = IDENT;
                b.spans.push(ident.span());
                let at = b.text.len();
                let _ = write!(b.text, "{ident}");
                let printed = b.text.as_bytes();
                // A raw identifier prints with its `r#`, which the record carries as a flag.
                let mut name = at;
                if printed[at] == b'r' && printed.len() > at + 2 && printed[at + 1] == b'#' {
                    record.a = 1;
                    name = at + 2;
                }
                record.x = name as u32;
                record.y = (printed.len() - name) as u32;
            }
            TokenTree::Punct(punct) => {
                record.tag = PUNCT;
                // Punctuation characters are ASCII.
                record.a = punct.as_char() as u8;
                record.b = if punct.spacing() == Spacing::Joint {
                    0
                } else {
                    1
                };
                b.spans.push(punct.span());
            }
            TokenTree::Literal(literal) => {
                record.tag = LITERAL;
                b.spans.push(literal.span());
                let at = b.text.len();
                let _ = write!(b.text, "{literal}");
                record.x = at as u32;
                record.y = (b.text.len() - at) as u32;
            }
        }
        b.records.push(record);
        b.trees.push(tree);
    }
}

#[cold]
fn malformed(what: &str) -> ! {
    panic!("kest_derive: the expansion's tokens do not decode: {what}")
}

/// The text of record `r`.
fn text_of<'a>(text: &'a str, r: &Record) -> &'a str {
    let start = r.x as usize;
    match text.get(start..start + r.y as usize) {
        Some(t) => t,
        None => malformed("a text out of bounds"),
    }
}

/// Decodes the core's answer in `b`. The answer may take the call's input trees (on their last
/// use) or copy them.
fn decode(b: &mut Buffers) -> TokenStream {
    let Ok(text) = std::str::from_utf8(&b.out_text) else {
        malformed("its text is not UTF-8")
    };
    let records = &b.out_records[..];
    let spans = &b.spans[..];
    let trees = &mut b.trees[..];
    // The trees of every open group lie in `pending`, innermost last; `stack` holds, for each
    // open group, where its trees begin there, its delimiter and its span.
    let pending = &mut b.pending;
    let mut stack: Vec<(usize, Delimiter, Span)> = Vec::new();
    for r in records {
        let span = spans[r.span as usize];
        let tree = match r.tag {
            OPEN => {
                let delimiter = match r.a {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => malformed("an unknown delimiter"),
                };
                // A rebuilt group can only have its whole span set: the delimiters' own spans
                // go unused.
                stack.push((pending.len(), delimiter, span));
                continue;
            }
            CLOSE => {
                let Some((start, delimiter, span)) = stack.pop() else {
                    malformed("a close without an open group")
                };
                let mut group = Group::new(delimiter, pending.drain(start..).collect());
                group.set_span(span);
                TokenTree::Group(group)
            }
            IDENT => {
                let name = text_of(text, r);
                TokenTree::Ident(if r.a == 0 {
                    Ident::new(name, span)
                } else {
                    Ident::new_raw(name, span)
                })
            }
            PUNCT => {
                let spacing = if r.b == 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(r.a as char, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            LITERAL => {
                let mut literal = match r.a {
                    UNSUFFIXED => Literal::usize_unsuffixed(r.z as usize),
                    USIZE => Literal::usize_suffixed(r.z as usize),
                    PLAIN_STRING => {
                        let quoted = text_of(text, r);
                        Literal::string(&quoted[1..quoted.len() - 1])
                    }
                    _ => {
                        let source = text_of(text, r);
                        match Literal::from_str(source) {
                            Ok(literal) => literal,
                            Err(_) => malformed("a literal that does not lex"),
                        }
                    }
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            INPUT => {
                let tree = &mut trees[r.x as usize];
                if r.b == 1 {
                    std::mem::replace(tree, TokenTree::Punct(Punct::new('.', Spacing::Alone)))
                } else {
                    tree.clone()
                }
            }
            _ => malformed("an unknown tag"),
        };
        pending.push(tree);
    }
    if !stack.is_empty() {
        malformed("a group left open");
    }
    pending.drain(..).collect()
}

/// What the host callbacks read.
struct Context<'a> {
    spans: &'a [Span],
}

unsafe extern "C" fn write_to_vec(target: *mut c_void, data: *const u8, len: usize) {
    if len == 0 {
        return;
    }
    // SAFETY: `target` is the `Vec<u8>` given with the sink, `data` holds `len` bytes.
    let out = unsafe { &mut *(target as *mut Vec<u8>) };
    out.extend_from_slice(unsafe { std::slice::from_raw_parts(data, len) });
}

unsafe extern "C" fn write_records(target: *mut c_void, records: *const Record, count: usize) {
    if count == 0 {
        return;
    }
    // SAFETY: `target` is the `Vec<Record>` given with the sink, `records` holds `count`.
    let out = unsafe { &mut *(target as *mut Vec<Record>) };
    out.extend_from_slice(unsafe { std::slice::from_raw_parts(records, count) });
}

fn send(out: &Sink, bytes: &[u8]) {
    // SAFETY: the core's sink accepts any bytes for the length of the callback.
    unsafe { (out.write)(out.target, bytes.as_ptr(), bytes.len()) }
}

extern "C" fn debug_span_callback(context: *const c_void, span: u32, out: Sink) -> bool {
    // No panic may unwind into the core.
    catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `context` is the `Context` of the running `expand`.
        let context = unsafe { &*(context as *const Context) };
        match context.spans.get(span as usize) {
            Some(span) => {
                send(&out, format!("{span:?}").as_bytes());
                true
            }
            None => false,
        }
    }))
    .unwrap_or(false)
}

/// The bytes the core passes for the length of a callback.
fn bytes_of(bytes: &Bytes) -> &[u8] {
    if bytes.len == 0 {
        &[]
    } else {
        // SAFETY: the core passes `len` readable bytes.
        unsafe { std::slice::from_raw_parts(bytes.data, bytes.len) }
    }
}

extern "C" fn debug_str_callback(_context: *const c_void, text: Bytes, out: Sink) -> bool {
    catch_unwind(AssertUnwindSafe(|| {
        match std::str::from_utf8(bytes_of(&text)) {
            Ok(text) => {
                send(&out, format!("{text:?}").as_bytes());
                true
            }
            Err(_) => false,
        }
    }))
    .unwrap_or(false)
}

extern "C" fn env_var_callback(_context: *const c_void, name: Bytes, out: Sink) -> bool {
    catch_unwind(AssertUnwindSafe(|| {
        let name = bytes_of(&name);
        // Names that no variable can have.
        if name.is_empty() || name.contains(&b'=') || name.contains(&0) {
            return false;
        }
        match std::env::var_os(OsStr::from_bytes(name)) {
            Some(value) => {
                send(&out, value.as_bytes());
                true
            }
            None => false,
        }
    }))
    .unwrap_or(false)
}

extern "C" fn debug_os_error_callback(_context: *const c_void, code: i32, out: Sink) -> bool {
    catch_unwind(AssertUnwindSafe(|| {
        let error = std::io::Error::from_raw_os_error(code);
        send(&out, format!("{error:?}").as_bytes());
        true
    }))
    .unwrap_or(false)
}
