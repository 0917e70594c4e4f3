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
//! registration table and the entry functions, and `bridge` the conversion of token trees to and
//! from the encoding that crosses into the core (one C call per expansion).

use proc_macro::TokenStream;

mod bridge;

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
