//@ manifest-dir: fixtures/manifests/lists_kest_app
//@ extern: kest_app
// Items written by macro_rules: every fragment but `ident` and `tt` reaches a macro inside an
// invisible group. Each macro below takes one kind of fragment and puts it in each position of
// the macros' items where rustc accepts it, through Deref, DerefMut, EnumVariantMeta, kest_main
// and AppLabel; its `check` runs what the expansions generated.
#![allow(dead_code, unused_mut)]

use kest_app::AppLabel;
use kest_derive::{kest_main, AppLabel, Deref, DerefMut, EnumVariantMeta};

/// `dyn_clone` boxes an equal value: the box prints as the original does.
fn labelled(label: &dyn AppLabel, printed: &str) {
    assert_eq!(format!("{:?}", label.dyn_clone()), printed);
}

pub struct Len<const N: isize>;
pub trait Tr {
    type Out;
}
impl Tr for u8 {
    type Out = u16;
}
pub const THREE: isize = 3;
pub const TWO: usize = 2;

macro_rules! lifetime_rows {
    ($lt:lifetime) => {
        mod lifetime {
            use std::borrow::Cow;
            use super::*;

            // A parameter, a bound of another, references, a bound of a type parameter.
            #[derive(Deref, DerefMut)]
            pub struct Params<$lt, 'b: $lt, T: $lt + Copy>(#[deref] pub &$lt mut T, pub &'b u8);
            // A trait object's bound, a lifetime argument.
            #[derive(Deref)]
            pub struct Objects<$lt>(pub Box<dyn Fn(&u8) + $lt>, #[deref] pub Cow<$lt, str>);
            // Binders in a type, a bound and a predicate.
            #[derive(Deref)]
            pub struct Binders<F: for<$lt> Fn(&$lt u8), G>(
                #[deref] pub for<$lt> fn(&$lt u8) -> &$lt u8,
                pub F,
                pub G,
            )
            where
                for<$lt> G: Fn(&$lt u8);
            // Predicates with the lifetime on either side.
            #[derive(Deref)]
            pub struct Predicates<$lt, 'b, T>(pub &$lt &'b T)
            where
                $lt: 'b,
                'b: $lt,
                T: $lt;
            // A type parameter's default.
            #[derive(Deref)]
            pub struct Defaults<$lt, T = &$lt u8>(#[deref] pub T, pub &$lt ());
            #[derive(EnumVariantMeta)]
            pub enum Enum<$lt> {
                A(&$lt u8),
                B { b: Cow<$lt, str> },
            }
            #[kest_main]
            pub fn main<$lt, T: $lt>(x: &$lt T) -> &$lt T
            where
                T: $lt,
            {
                x
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            pub struct Label<$lt, T: $lt>(pub &$lt T)
            where
                T: $lt;
            pub struct Receiver(pub u8);
            impl Receiver {
                #[kest_main]
                pub fn main<$lt>(&$lt self) -> &$lt u8 {
                    &self.0
                }
            }

            pub fn check() {
                let (mut x, y) = (1u8, 2u8);
                let mut p = Params(&mut x, &y);
                **p = 5;
                assert_eq!(**p, 5);
                fn id(x: &u8) -> &u8 {
                    x
                }
                assert_eq!(*Objects(Box::new(|_| {}), Cow::Borrowed("b")), "b");
                let b = Binders(id, |_: &u8| {}, |_: &u8| {});
                assert_eq!(*(*b)(&7), 7);
                let z = &3u8;
                assert_eq!(***Predicates(&z), 3);
                assert_eq!(**Defaults(&4u8, &()), 4);
                assert_eq!(Enum::B { b: Cow::Borrowed("") }.enum_variant_name(), "B");
                assert_eq!(Enum::A(&0).enum_variant_index(), 0);
                assert_eq!(*main(&6u8), 6);
                assert_eq!(*Receiver(8).main(), 8);
                labelled(&Label::<'static, u8>(&5), "Label(5)");
            }
        }
    };
}
lifetime_rows!('a);

macro_rules! path_rows {
    ($ty:path, $bound:path, $tr:path, $marker:path, $allow:path, $doc:path, $module:path,
     $konst:path, $len:path) => {
        mod path {
            use super::*;

            // A field's type, a generic argument, a qualified path's trait, a marker.
            #[derive(Deref, DerefMut)]
            pub struct Types(pub Vec<$ty>, #[$marker] pub $ty, pub <u8 as $tr>::Out);
            // Bounds, a trait object, a predicate; attribute paths in list and name-value form.
            #[derive(Deref)]
            #[$allow(dead_code)]
            #[$doc = "doc"]
            pub struct Bounds<T: $bound>(
                #[$allow(unused)] pub Box<dyn $bound>,
                #[deref] pub [T; $len],
            )
            where
                T: $bound;
            pub mod inner {
                #[derive(kest_derive::Deref)]
                pub(in $module) struct Restricted {
                    pub(in $module) a: u8,
                }
                pub fn make() -> u8 {
                    *Restricted { a: 9 }
                }
            }
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                #[$allow(unused)]
                A = $konst,
                B,
            }
            #[kest_main]
            pub fn main(x: $ty) -> $ty {
                x
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            #[$allow(dead_code)]
            pub struct Label<T: $bound>(pub $ty, pub T)
            where
                T: $bound;

            pub fn check() {
                let mut t = Types(vec![], String::from("a"), 1);
                t.push('b');
                assert_eq!(*t, "ab");
                assert_eq!(Bounds::<u8>(Box::new(1u8), [2, 3]).len(), 2);
                assert_eq!(inner::make(), 9);
                assert_eq!(Enum::A as isize, 3);
                assert_eq!(Enum::B.enum_variant_index(), 1);
                assert_eq!(main(String::from("x")), "x");
                labelled(&Label(String::from("a"), 1u8), r#"Label("a", 1)"#);
            }
        }
    };
}
path_rows!(
    std::string::String,
    std::fmt::Debug,
    crate::Tr,
    deref,
    allow,
    doc,
    crate::path,
    crate::THREE,
    crate::TWO
);

macro_rules! type_rows {
    ($t:ty, $n:ty, $b:ty) => {
        mod ty {
            use super::*;

            // A named field, a reference, a tuple, an array, a function pointer, a qualified
            // self type.
            #[derive(Deref, DerefMut)]
            pub struct Types<'a> {
                pub r: &'a $t,
                #[deref]
                pub shapes: ([$t; 2], $t),
                pub f: fn($t) -> $t,
                pub q: <$t as Tr>::Out,
            }
            // A predicate's type, a parameter's default, a const parameter's type.
            #[derive(Deref)]
            pub struct Generics<T = $t, const N: $n = 2>(pub [T; N])
            where
                $b: Copy;
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                V($t),
                W { w: $t },
            }
            #[kest_main]
            pub fn main(x: $t) -> <$t as Tr>::Out {
                x.into()
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            pub enum Label<T = $t> {
                A(T),
                B { b: [$t; 2] },
            }

            pub fn check() {
                let mut t = Types {
                    r: &1,
                    shapes: ([2, 3], 4),
                    f: |x| x,
                    q: 5,
                };
                t.1 = 6;
                assert_eq!(*t, ([2, 3], 6));
                assert_eq!(*Generics::<u8>([7, 8]), [7, 8]);
                assert_eq!(Enum::W { w: 0 }.enum_variant_name(), "W");
                assert_eq!(main(9), 9u16);
                labelled(&Label::<u8>::B { b: [1, 2] }, "B { b: [1, 2] }");
            }
        }
    };
}
type_rows!(u8, usize, Option<u8>);

macro_rules! expr_rows {
    ($sum:expr, $three:expr, $doc:expr) => {
        mod expr {
            use super::*;

            // An array length, a const argument (braced and bare), a const parameter's default,
            // an attribute's value.
            #[derive(Deref, DerefMut)]
            #[doc = $doc]
            pub struct Lengths<const N: isize = $three>(
                #[deref] pub [u8; $sum],
                pub Len<{ $sum }>,
                pub Len<$three>,
                pub Len<N>,
            );
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                A = $sum,
                B,
            }
            #[kest_main]
            pub fn main() -> isize {
                $sum
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            #[doc = $doc]
            pub struct Label<const N: isize = $three>(pub [u8; $sum]);

            pub fn check() {
                let mut l = Lengths::<3>([0; 3], Len, Len, Len);
                l[1] = 2;
                assert_eq!(*l, [0, 2, 0]);
                assert_eq!(Enum::B as isize, 4);
                assert_eq!(Enum::B.enum_variant_index(), 1);
                assert_eq!(main(), 3);
                labelled(&Label::<3>([1; 3]), "Label([1, 1, 1])");
            }
        }
    };
}
expr_rows!(1 + 2, 3, "doc");

macro_rules! ident_rows {
    ($name:ident, $field:ident, $variant:ident, $param:ident, $marker:ident, $main:ident) => {
        mod ident {
            use super::*;

            #[derive(Deref, DerefMut)]
            pub struct $name<$param> {
                #[$marker]
                pub $field: $param,
                pub other: u8,
            }
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                $variant,
            }
            #[kest_main]
            pub fn $main() -> u8 {
                1
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            pub enum Label<$param> {
                $variant($param),
            }

            pub fn check() {
                let mut n = $name {
                    $field: 1u8,
                    other: 2,
                };
                *n += 1;
                assert_eq!(*n, 2);
                assert_eq!(Enum::$variant.enum_variant_name(), stringify!($variant));
                assert_eq!($main(), 1);
                labelled(&Label::$variant(2u8), "Variant(2)");
            }
        }
    };
}
ident_rows!(Named, value, Variant, T, deref, main);

macro_rules! literal_rows {
    ($three:literal, $minus:literal, $doc:literal, $abi:literal) => {
        mod literal {
            use super::*;

            // Array lengths, const arguments and defaults, maybe negative or after a `-`; an
            // attribute's value; an ABI.
            #[derive(Deref, DerefMut)]
            #[doc = $doc]
            pub struct Lengths<const N: isize = $three, const M: isize = -$three>(
                #[deref] pub [u8; $three],
                pub Len<$three>,
                pub Len<-$three>,
                pub Len<$minus>,
                pub extern $abi fn() -> u8,
            );
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                A = $three,
                B = -$three,
                C = $minus,
            }
            #[kest_main]
            pub extern $abi fn main() -> u8 {
                $three
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            #[doc = $doc]
            pub struct Label<const N: isize = -$three>(pub [u8; $three]);

            pub fn check() {
                let mut l = Lengths::<3, -3>([0; 3], Len, Len, Len, main);
                l[2] = 1;
                assert_eq!(*l, [0, 0, 1]);
                assert_eq!((l.4)(), 3);
                assert_eq!((Enum::B as isize, Enum::C as isize), (-3, -4));
                assert_eq!(Enum::C.enum_variant_name(), "C");
                labelled(&Label::<-3>([0; 3]), "Label([0, 0, 0])");
            }
        }
    };
}
literal_rows!(3, -4, "doc", "C");

macro_rules! meta_rows {
    ($marker:meta, $allow:meta, $inline:meta) => {
        mod meta {
            use super::*;

            // On the item, a field (the marker itself), a generic parameter.
            #[derive(Deref, DerefMut)]
            #[$allow]
            pub struct Attributes<#[$allow] T>(pub u8, #[$marker] pub T);
            #[derive(EnumVariantMeta)]
            #[$allow]
            pub enum Enum {
                #[$allow]
                A,
            }
            #[kest_main]
            #[$inline]
            pub fn main(#[$allow] x: u8) -> u8 {
                #![$allow]
                x
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            #[$allow]
            pub struct Label<#[$allow] T>(#[$allow] pub T);

            pub fn check() {
                let mut a = Attributes(1, 2u8);
                *a += 1;
                assert_eq!(*a, 3);
                assert_eq!(Enum::A.enum_variant_name(), "A");
                assert_eq!(main(4), 4);
                labelled(&Label(4u8), "Label(4)");
            }
        }
    };
}
meta_rows!(deref, allow(unused), inline);

macro_rules! vis_rows {
    ($public:vis, $crate_only:vis, $inherited:vis,) => {
        mod vis {
            use super::*;

            #[derive(Deref, DerefMut)]
            $public struct Fields {
                $crate_only a: u8,
                #[deref]
                $public b: u8,
                $inherited c: u8,
            }
            #[derive(Deref)]
            $inherited struct Tuple($public u8);
            #[derive(EnumVariantMeta)]
            $public enum Enum {
                A,
            }
            #[kest_main]
            $public fn main() -> u8 {
                5
            }
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            $crate_only struct Label($public u8, $inherited u8);

            pub fn check() {
                let mut f = Fields { a: 1, b: 2, c: 3 };
                *f = 4;
                assert_eq!((*f, *Tuple(6)), (4, 6));
                assert_eq!(Enum::A.enum_variant_index(), 0);
                assert_eq!(main(), 5);
                labelled(&Label(1, 2), "Label(1, 2)");
            }
        }
    };
}
vis_rows!(pub, pub(crate), ,);

macro_rules! block_rows {
    ($three:block, $body:block) => {
        mod block {
            use super::*;

            // An array length, a const argument, a const parameter's default.
            #[derive(Deref, DerefMut)]
            pub struct Blocks<const N: isize = $three>(#[deref] pub [u8; $three], pub Len<$three>);
            #[derive(EnumVariantMeta)]
            pub enum Enum {
                A = $three,
            }
            #[kest_main]
            pub fn main() -> u8 $body
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            pub struct Label<const N: isize = $three>(pub [u8; $three]);
            pub mod bounded {
                use super::*;

                // The body right after a where clause.
                #[kest_main]
                pub fn main<T: Default>() -> u8 where T: Copy $body
            }

            pub fn check() {
                let mut b = Blocks::<3>([0; 3], Len);
                b[0] = 1;
                assert_eq!(*b, [1, 0, 0]);
                assert_eq!(Enum::A as isize, 3);
                assert_eq!(main() + bounded::main::<u8>(), 14);
                labelled(&Label::<3>([7; 3]), "Label([7, 7, 7])");
            }
        }
    };
}
block_rows!({ 3 }, { 7 });

macro_rules! pattern_rows {
    ($pair:pat, $binding:pat_param, $body:block) => {
        mod pattern {
            use super::*;

            #[kest_main]
            pub fn main($pair: (u8, u8), $binding: u8) -> u8 $body

            pub fn check() {
                assert_eq!(main((1, 2), 3), 6);
            }
        }
    };
}
// The body names the bindings, so it comes from the call too.
pattern_rows!((a, b), mut x, {
    x += a + b;
    x
});

macro_rules! item_rows {
    ($($item:item)*) => {
        mod item {
            use super::*;
            $($item)*

            pub fn check() {
                let mut s = Wrapped(1);
                *s += 1;
                assert_eq!(*s, 2);
                assert_eq!(Enum::A.enum_variant_name(), "A");
                assert_eq!(main(), 3);
                labelled(&Label(6), "Label(6)");
            }
        }
    };
}
item_rows! {
    #[derive(Deref, DerefMut)]
    pub struct Wrapped(u8);
    #[derive(EnumVariantMeta)]
    pub enum Enum { A }
    #[kest_main]
    pub fn main() -> u8 { 3 }
    #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
    pub struct Label(u8);
}

fn main() {
    lifetime::check();
    path::check();
    ty::check();
    expr::check();
    ident::check();
    literal::check();
    meta::check();
    vis::check();
    block::check();
    pattern::check();
    item::check();
}
