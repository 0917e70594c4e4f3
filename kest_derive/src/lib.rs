//! The derive and attribute macros of kest.
//!
//! ```
//! use kest_derive::{kest_main, Deref, DerefMut, EnumVariantMeta};
//!
//! #[derive(Deref, DerefMut)]
//! struct Meters(f64);
//!
//! #[derive(EnumVariantMeta)]
//! enum Shape {
//!     Circle { radius: f64 },
//!     Point,
//! }
//!
//! #[kest_main]
//! fn main() {
//!     let mut m = Meters(1.5);
//!     *m += 1.0;
//!     assert_eq!(*m, 2.5);
//!     assert_eq!(Shape::Point.enum_variant_name(), "Point");
//! }
//! ```
//!
//! The macros' work is done by a C++ core that this crate links statically; this file holds the
//! registration table and the conversion of token trees to and from the byte encoding that
//! crosses into the core (one C call per expansion, see `bridge`).

use proc_macro::TokenStream;

/// Implements `::core::ops::Deref` for a struct by forwarding to one of its fields.
///
/// The field is the struct's only field, or, when it has several, the one marked with the helper
/// attribute `#[deref]`. `Target` is that field's type.
///
/// ```
/// use kest_derive::Deref;
///
/// #[derive(Deref)]
/// struct Name(String);
///
/// #[derive(Deref)]
/// struct Labelled<T> {
///     label: &'static str,
///     #[deref]
///     items: Vec<T>,
/// }
///
/// let name = Name("kest".into());
/// assert_eq!(name.len(), 4);
/// let list = Labelled { label: "primes", items: vec![2, 3, 5] };
/// assert_eq!(list.first(), Some(&2));
/// ```
///
/// It is a compile error to derive it on an enum, a union or a struct without fields, and, on a
/// struct of several fields, when none is marked, when two are, or when a marker has arguments
/// (`#[deref(...)]`, `#[deref = ...]`). A struct of one field forwards to it whatever its
/// attributes.
///
/// ```compile_fail
/// use kest_derive::Deref;
///
/// // error: deriving Deref on multi-field structs requires one field to have the `#[deref]`
/// // attribute
/// #[derive(Deref)]
/// struct Pair {
///     left: u32,
///     right: u32,
/// }
/// ```
#[proc_macro_derive(Deref, attributes(deref))]
pub fn derive_deref(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::Deref, [input])
}

/// Implements `::core::ops::DerefMut` for a struct by forwarding to one of its fields.
///
/// The field is chosen as for [`Deref`](derive@Deref), which the struct must implement too (the
/// implementation returns `&mut Self::Target`), usually by deriving both.
///
/// ```
/// use kest_derive::{Deref, DerefMut};
///
/// #[derive(Deref, DerefMut)]
/// struct Stack {
///     name: &'static str,
///     #[deref]
///     items: Vec<u32>,
/// }
///
/// let mut stack = Stack { name: "work", items: Vec::new() };
/// stack.push(7);
/// assert_eq!(*stack, [7]);
/// ```
#[proc_macro_derive(DerefMut, attributes(deref))]
pub fn derive_deref_mut(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::DerefMut, [input])
}

/// Marks the program's `main` function and adds the Android entry point.
///
/// The function stays as written (with `#[allow(unused)]` in front) and runs as the program's
/// entry point everywhere but on Android. For `target_os = "android"` the macro adds an unmangled
/// function `android_main(android_app: kest::android::android_activity::AndroidApp)`, which hands
/// the application object to `kest::android::ANDROID_APP` and then calls `main`. Arguments to the
/// attribute are ignored.
///
/// ```
/// use kest_derive::kest_main;
///
/// #[kest_main]
/// fn main() {
///     println!("started");
/// }
/// ```
///
/// The attribute belongs on a function named `main`: on any other function the expansion fails
/// (the macro panics with a message naming the function).
///
/// ```compile_fail
/// use kest_derive::kest_main;
///
/// // error: custom attribute panicked
/// #[kest_main]
/// fn start() {}
/// # fn main() {}
/// ```
#[proc_macro_attribute]
pub fn kest_main(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::KestMain, [args, item])
}

/// Adds to an enum the methods `enum_variant_index` and `enum_variant_name`.
///
/// `pub fn enum_variant_index(&self) -> usize` gives the position of the current variant in
/// declaration order (not its discriminant); `pub fn enum_variant_name(&self) -> &'static str`
/// gives its name as written (`r#type` for a raw identifier).
///
/// ```
/// use kest_derive::EnumVariantMeta;
///
/// #[derive(EnumVariantMeta)]
/// enum Shape {
///     Circle { radius: f32 },
///     Square(f32),
///     Point,
/// }
///
/// assert_eq!(Shape::Square(1.0).enum_variant_index(), 1);
/// assert_eq!(Shape::Point.enum_variant_name(), "Point");
/// ```
///
/// It is a compile error to derive it on a struct or a union.
#[proc_macro_derive(EnumVariantMeta)]
pub fn derive_enum_variant_meta(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::EnumVariantMeta, [input])
}

/// Implements the label trait `AppLabel` of the crate `kest_app` for a struct or an enum.
///
/// The implementation's one method, `fn dyn_clone(&self) -> Box<dyn AppLabel>`, boxes a clone
/// of the value. It applies where `Self: 'static + Send + Sync + Clone + Eq + Debug + Hash`, so
/// the type usually derives those traits beside it.
///
/// The trait is named by the path under which the crate being compiled reaches `kest_app`,
/// read from its `Cargo.toml` (the directory in `CARGO_MANIFEST_DIR`): `kest_app::AppLabel`
/// when `[dependencies]` lists `kest_app`, `::kest::app::AppLabel` when it lists only the
/// umbrella crate `kest`; `[dev-dependencies]` is consulted only when `[dependencies]` lists
/// neither, and a manifest that lists neither anywhere gets `kest_app::AppLabel`. A dependency
/// renamed with `package = "..."` is not recognised.
///
/// ```
/// use kest_app::AppLabel;
/// use kest_derive::AppLabel;
///
/// #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
/// enum Stage {
///     Startup,
///     Update,
/// }
///
/// let label: Box<dyn AppLabel> = Stage::Update.dyn_clone();
/// assert_eq!(format!("{label:?}"), "Update");
/// ```
///
/// On a union it is a compile error. A build without `CARGO_MANIFEST_DIR`, or whose manifest is
/// missing, unreadable or not valid TOML, fails the expansion with a message saying which.
#[proc_macro_derive(AppLabel)]
pub fn derive_app_label(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::AppLabel, [input])
}

/// The Rust half of the bridge to the C++ core.
///
/// For one call it keeps a table of spans (handle 0 is `Span::call_site()`, every input token's
/// span gets the next handle; a group sends `span()`, `span_open()` and `span_close()`), encodes
/// the input streams (layout: proc_macro/wire.hpp), calls `kest_expand`, and turns the answer
/// back into tokens, or into a panic carrying exactly the core's message. Encoding and decoding
/// walk groups with explicit stacks, so no input depth can overflow the compiler's thread.
///
/// A group of the output is rebuilt with `Group::new` and `set_span`, which gives both delimiters
/// the group's whole span and, for a `Delimiter::None` group, loses what the compiler knew of its
/// origin (an `$e:expr` of `macro_rules!` would no longer bind as one operand). So an output group
/// that is an input group unchanged (same span handles, same contents, byte for byte) is answered
/// with that input group itself.
mod bridge {
    use proc_macro::{
        Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree,
    };
    use std::collections::HashMap;
    use std::ffi::{c_void, OsStr};
    use std::ops::Range;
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

    // The C interface of kest_derive/src/lib.cpp.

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
            inputs: *const Bytes,
            input_count: usize,
            host: *const Host,
            out: Sink,
        ) -> u32;
    }

    const TAG_GROUP: u8 = 0;
    const TAG_IDENT: u8 = 1;
    const TAG_PUNCT: u8 = 2;
    const TAG_LITERAL: u8 = 3;
    const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

    /// Expands one macro call: `inputs` are the item for a derive, the attribute's tokens and
    /// the item for the attribute.
    pub fn expand<const N: usize>(slot: Slot, inputs: [TokenStream; N]) -> TokenStream {
        let mut spans = vec![Span::call_site()];
        let mut groups = InputGroups::new();
        let encoded: Vec<Vec<u8>> = inputs
            .into_iter()
            .enumerate()
            .map(|(index, stream)| encode(stream, index, &mut spans, &mut groups))
            .collect();
        let views: Vec<Bytes> = encoded
            .iter()
            .map(|e| Bytes {
                data: e.as_ptr(),
                len: e.len(),
            })
            .collect();

        let context = Context { spans: &spans };
        let host = Host {
            context: &context as *const Context as *const c_void,
            debug_span: debug_span_callback,
            debug_str: debug_str_callback,
            env_var: env_var_callback,
            debug_os_error: debug_os_error_callback,
        };
        let mut out: Vec<u8> = Vec::new();
        let sink = Sink {
            target: &mut out as *mut Vec<u8> as *mut c_void,
            write: write_to_vec,
        };
        // SAFETY: every pointer refers to data that lives until the call returns; the core only
        // reads `inputs` and `host` and writes through `sink`, and never lets an exception out.
        let status = unsafe { kest_expand(slot as u32, views.as_ptr(), views.len(), &host, sink) };

        match status {
            OK => match decode(&out, &spans, &groups, &encoded) {
                Ok(stream) => stream,
                Err(error) => panic!("kest_derive: the expansion's tokens do not decode: {error}"),
            },
            PANIC_MESSAGE => resume_unwind(Box::new(String::from_utf8_lossy(&out).into_owned())),
            PANIC => resume_unwind(Box::new(())),
            other => panic!("kest_derive: unknown status {other} from the core"),
        }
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

    fn put_u32(out: &mut Vec<u8>, value: u32) {
        out.extend_from_slice(&value.to_le_bytes());
    }

    fn put_text(out: &mut Vec<u8>, text: &str) {
        put_u32(
            out,
            u32::try_from(text.len()).expect("a token of more than 4 GiB"),
        );
        out.extend_from_slice(text.as_bytes());
    }

    fn add_span(spans: &mut Vec<Span>, span: Span) -> u32 {
        let handle = u32::try_from(spans.len()).expect("more than 2^32 spans in one call");
        spans.push(span);
        handle
    }

    /// An input group, by the handle of its span: the group and where its encoding lies.
    struct InputGroup {
        group: Group,
        input: usize,
        bytes: Range<usize>,
    }
    type InputGroups = HashMap<u32, InputGroup>;

    /// A stream being written: its remaining trees, where its count goes, the count so far, and
    /// for a group's contents the group (its span's handle and where its encoding starts).
    struct Open {
        trees: proc_macro::token_stream::IntoIter,
        count_at: usize,
        count: u32,
        group: Option<(u32, usize, Group)>,
    }

    /// Encodes input stream number `input`, adding its spans to `spans` and its groups to
    /// `groups`.
    fn encode(
        stream: TokenStream,
        input: usize,
        spans: &mut Vec<Span>,
        groups: &mut InputGroups,
    ) -> Vec<u8> {
        let mut out = Vec::new();
        let mut stack = vec![Open {
            trees: stream.into_iter(),
            count_at: 0,
            count: 0,
            group: None,
        }];
        put_u32(&mut out, 0);
        while let Some(top) = stack.last_mut() {
            let Some(tree) = top.trees.next() else {
                let done = stack.pop().expect("a stream is open");
                out[done.count_at..done.count_at + 4].copy_from_slice(&done.count.to_le_bytes());
                if let Some((handle, start, group)) = done.group {
                    groups.insert(
                        handle,
                        InputGroup {
                            group,
                            input,
                            bytes: start..out.len(),
                        },
                    );
                }
                continue;
            };
            top.count = top
                .count
                .checked_add(1)
                .expect("more than 2^32 tokens in one stream");
            match tree {
                TokenTree::Group(group) => {
                    let start = out.len();
                    out.push(TAG_GROUP);
                    out.push(match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    let handle = add_span(spans, group.span());
                    put_u32(&mut out, handle);
                    for span in [group.span_open(), group.span_close()] {
                        let delimiter_handle = add_span(spans, span);
                        put_u32(&mut out, delimiter_handle);
                    }
                    let count_at = out.len();
                    put_u32(&mut out, 0);
                    let trees = group.stream().into_iter();
                    stack.push(Open {
                        trees,
                        count_at,
                        count: 0,
                        group: Some((handle, start, group)),
                    });
                }
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    let (raw, name) = match text.strip_prefix("r#") {
                        Some(name) => (1, name),
                        None => (0, text.as_str()),
                    };
                    out.push(TAG_IDENT);
                    out.push(raw);
                    let handle = add_span(spans, ident.span());
                    put_u32(&mut out, handle);
                    put_text(&mut out, name);
                }
                TokenTree::Punct(punct) => {
                    out.push(TAG_PUNCT);
                    // Punctuation characters are ASCII.
                    out.push(punct.as_char() as u8);
                    out.push(if punct.spacing() == Spacing::Joint {
                        0
                    } else {
                        1
                    });
                    let handle = add_span(spans, punct.span());
                    put_u32(&mut out, handle);
                }
                TokenTree::Literal(literal) => {
                    out.push(TAG_LITERAL);
                    let handle = add_span(spans, literal.span());
                    put_u32(&mut out, handle);
                    put_text(&mut out, &literal.to_string());
                }
            }
        }
        out
    }

    struct Reader<'a> {
        bytes: &'a [u8],
        at: usize,
    }

    impl<'a> Reader<'a> {
        fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
            if self.bytes.len() - self.at < n {
                return Err(format!("unexpected end of input at byte {}", self.at));
            }
            let taken = &self.bytes[self.at..self.at + n];
            self.at += n;
            Ok(taken)
        }

        fn u8(&mut self) -> Result<u8, String> {
            Ok(self.take(1)?[0])
        }

        fn u32(&mut self) -> Result<u32, String> {
            let b = self.take(4)?;
            Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
        }

        fn text(&mut self) -> Result<&'a str, String> {
            let at = self.at;
            let len = self.u32()? as usize;
            std::str::from_utf8(self.take(len)?)
                .map_err(|_| format!("text at byte {at} is not UTF-8"))
        }

        /// A span handle and the span it stands for.
        fn span(&mut self, spans: &[Span]) -> Result<(u32, Span), String> {
            let at = self.at;
            let handle = self.u32()?;
            match spans.get(handle as usize) {
                Some(span) => Ok((handle, *span)),
                None => Err(format!(
                    "unknown span handle {handle} at byte {at} (the call has {})",
                    spans.len()
                )),
            }
        }
    }

    /// A stream being read: the group it belongs to (none at the top: its delimiter and its
    /// span), its trees so far, and how many are still to come.
    struct Frame {
        group: Option<(Delimiter, Span)>,
        trees: Vec<TokenTree>,
        remaining: u32,
    }

    /// Decodes the core's answer. `groups` and `inputs` are the call's input groups and encoded
    /// input streams, for the groups that come back unchanged.
    fn decode(
        bytes: &[u8],
        spans: &[Span],
        groups: &InputGroups,
        inputs: &[Vec<u8>],
    ) -> Result<TokenStream, String> {
        let mut input = Reader { bytes, at: 0 };
        let mut stack = vec![Frame {
            group: None,
            trees: Vec::new(),
            remaining: input.u32()?,
        }];
        loop {
            let top = stack.last_mut().expect("a stream is open");
            if top.remaining == 0 {
                let done = stack.pop().expect("a stream is open");
                match (done.group, stack.last_mut()) {
                    (Some((delimiter, span)), Some(parent)) => {
                        let mut group = Group::new(delimiter, done.trees.into_iter().collect());
                        group.set_span(span);
                        parent.trees.push(group.into());
                    }
                    _ => {
                        if input.at != bytes.len() {
                            return Err(format!(
                                "bytes after the token stream at byte {}",
                                input.at
                            ));
                        }
                        return Ok(done.trees.into_iter().collect());
                    }
                }
                continue;
            }
            top.remaining -= 1;
            let at = input.at;
            match input.u8()? {
                TAG_GROUP => {
                    let delimiter = match input.u8()? {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        d => return Err(format!("unknown delimiter {d} at byte {at}")),
                    };
                    let (handle, span) = input.span(spans)?;
                    // An input group that comes back unchanged is handed back as it came. The
                    // encoding delimits itself, so equal bytes are an equal group, and the
                    // group's content need not be rebuilt.
                    if let Some(original) = groups.get(&handle) {
                        let encoding = &inputs[original.input][original.bytes.clone()];
                        if bytes.get(at..at + encoding.len()) == Some(encoding) {
                            input.at = at + encoding.len();
                            top.trees.push(original.group.clone().into());
                            continue;
                        }
                    }
                    // A rebuilt group can only have its whole span set: the delimiters' own spans
                    // are checked but go unused.
                    input.span(spans)?;
                    input.span(spans)?;
                    let remaining = input.u32()?;
                    stack.push(Frame {
                        group: Some((delimiter, span)),
                        trees: Vec::new(),
                        remaining,
                    });
                }
                TAG_IDENT => {
                    let raw = input.u8()?;
                    let (_, span) = input.span(spans)?;
                    let name = input.text()?;
                    let ident = match raw {
                        0 => Ident::new(name, span),
                        1 => Ident::new_raw(name, span),
                        r => return Err(format!("bad raw flag {r} at byte {at}")),
                    };
                    top.trees.push(ident.into());
                }
                TAG_PUNCT => {
                    let ch = input.u8()?;
                    let spacing = match input.u8()? {
                        0 => Spacing::Joint,
                        1 => Spacing::Alone,
                        s => return Err(format!("unknown spacing {s} at byte {at}")),
                    };
                    let (_, span) = input.span(spans)?;
                    if !PUNCT_CHARS.as_bytes().contains(&ch) {
                        return Err(format!(
                            "byte {ch} at byte {at} is not a punctuation character"
                        ));
                    }
                    let mut punct = Punct::new(ch as char, spacing);
                    punct.set_span(span);
                    top.trees.push(punct.into());
                }
                TAG_LITERAL => {
                    let (_, span) = input.span(spans)?;
                    let text = input.text()?;
                    let mut literal = Literal::from_str(text)
                        .map_err(|_| format!("`{text}` at byte {at} is not a literal"))?;
                    literal.set_span(span);
                    top.trees.push(literal.into());
                }
                tag => return Err(format!("unknown token tag {tag} at byte {at}")),
            }
        }
    }
}
