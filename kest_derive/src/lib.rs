//! The derive and attribute macros of kest.
//!
//! ```ignore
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
/// ```ignore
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
#[proc_macro_derive(Deref, attributes(deref))]
pub fn derive_deref(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Slot::Deref, [input])
}

/// Implements `::core::ops::DerefMut` for a struct by forwarding to one of its fields.
///
/// The field is chosen as for [`Deref`](derive@Deref), which the struct must implement too (the
/// implementation returns `&mut Self::Target`), usually by deriving both.
///
/// ```ignore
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
/// ```ignore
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
/// ```ignore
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
