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
use std::panic::{catch_unwind, resume_unwind, AssertUnwindSafe};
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

/// One input stream, encoded.
struct Encoded {
    records: Vec<Record>,
    text: String,
}

/// The call's input: every span by handle and every tree by number.
struct Input {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

/// Expands one macro call: `inputs` are the item for a derive, the attribute's tokens and the
/// item for the attribute.
pub fn expand<const N: usize>(slot: Slot, inputs: [TokenStream; N]) -> TokenStream {
    let mut input = Input {
        spans: vec![Span::call_site()],
        trees: Vec::new(),
    };
    let encoded = inputs.map(|stream| encode(stream, &mut input));
    assert!(
        input.spans.len() <= u32::MAX as usize,
        "kest_derive: more than 2^32 spans in one call"
    );
    let streams = encoded.each_ref().map(|e| Stream {
        records: e.records.as_ptr(),
        record_count: e.records.len(),
        text: e.text.as_ptr(),
        text_len: e.text.len(),
    });

    let context = Context {
        spans: &input.spans,
    };
    let host = Host {
        context: &context as *const Context as *const c_void,
        debug_span: debug_span_callback,
        debug_str: debug_str_callback,
        env_var: env_var_callback,
        debug_os_error: debug_os_error_callback,
    };
    let mut text: Vec<u8> = Vec::new();
    let mut records: Vec<Record> = Vec::new();
    let sink = Sink {
        target: &mut text as *mut Vec<u8> as *mut c_void,
        write: write_to_vec,
    };
    let record_sink = RecordSink {
        target: &mut records as *mut Vec<Record> as *mut c_void,
        write: write_records,
    };
    // SAFETY: every pointer refers to data that lives until the call returns; the core only
    // reads `streams` and `host` and writes through the sinks, and never lets an exception out.
    let status = unsafe { kest_expand(slot as u32, streams.as_ptr(), N, &host, sink, record_sink) };
    drop(encoded);

    match status {
        OK => decode(&records, &text, &input.spans, &mut input.trees),
        PANIC_MESSAGE => resume_unwind(Box::new(String::from_utf8_lossy(&text).into_owned())),
        PANIC => resume_unwind(Box::new(())),
        other => panic!("kest_derive: unknown status {other} from the core"),
    }
}

/// Encodes one input stream, adding its spans and trees to `input`.
fn encode(stream: TokenStream, input: &mut Input) -> Encoded {
    let mut out = Encoded {
        records: Vec::new(),
        text: String::new(),
    };
    let mut stack = vec![stream.into_iter()];
    while let Some(top) = stack.last_mut() {
        let Some(tree) = top.next() else {
            stack.pop();
            if !stack.is_empty() {
                out.records.push(Record {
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
            span: input.spans.len() as u32,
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
                input.spans.push(group.span());
                input.spans.push(group.span_open());
                input.spans.push(group.span_close());
                let trees = group.stream().into_iter();
                record.z = trees.size_hint().0 as u32;
                stack.push(trees);
            }
            TokenTree::Ident(ident) => {
                record.tag = IDENT;
                input.spans.push(ident.span());
                let at = out.text.len();
                let _ = write!(out.text, "{ident}");
                let printed = out.text.as_bytes();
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
                input.spans.push(punct.span());
            }
            TokenTree::Literal(literal) => {
                record.tag = LITERAL;
                input.spans.push(literal.span());
                let at = out.text.len();
                let _ = write!(out.text, "{literal}");
                record.x = at as u32;
                record.y = (out.text.len() - at) as u32;
            }
        }
        out.records.push(record);
        input.trees.push(tree);
    }
    assert!(
        out.text.len() <= u32::MAX as usize,
        "kest_derive: more than 4 GiB of token text in one stream"
    );
    out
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

/// Decodes the core's answer. `trees` are the call's input trees by number, which the answer
/// may take (on their last use) or copy.
fn decode(records: &[Record], text: &[u8], spans: &[Span], trees: &mut [TokenTree]) -> TokenStream {
    let Ok(text) = std::str::from_utf8(text) else {
        malformed("its text is not UTF-8")
    };
    // The groups being read: their parent's trees so far, their delimiter and span.
    let mut stack: Vec<(Vec<TokenTree>, Delimiter, Span)> = Vec::new();
    let mut current: Vec<TokenTree> = Vec::new();
    let mut i = 0;
    while i < records.len() {
        let r = &records[i];
        i += 1;
        let span = spans[r.span as usize];
        match r.tag {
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
                let capacity = std::cmp::min(r.z as usize, records.len() - i);
                let parent = std::mem::replace(&mut current, Vec::with_capacity(capacity));
                stack.push((parent, delimiter, span));
            }
            CLOSE => {
                let Some((parent, delimiter, span)) = stack.pop() else {
                    malformed("a close without an open group")
                };
                let mut group = Group::new(delimiter, current.into_iter().collect());
                group.set_span(span);
                current = parent;
                current.push(TokenTree::Group(group));
            }
            IDENT => {
                let name = text_of(text, r);
                let ident = if r.a == 0 {
                    Ident::new(name, span)
                } else {
                    Ident::new_raw(name, span)
                };
                current.push(TokenTree::Ident(ident));
            }
            PUNCT => {
                let spacing = if r.b == 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(r.a as char, spacing);
                punct.set_span(span);
                current.push(TokenTree::Punct(punct));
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
                current.push(TokenTree::Literal(literal));
            }
            INPUT => {
                let tree = &mut trees[r.x as usize];
                let tree = if r.b == 1 {
                    std::mem::replace(tree, TokenTree::Punct(Punct::new('.', Spacing::Alone)))
                } else {
                    tree.clone()
                };
                current.push(tree);
            }
            _ => malformed("an unknown tag"),
        }
    }
    if !stack.is_empty() {
        malformed("a group left open");
    }
    current.into_iter().collect()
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
