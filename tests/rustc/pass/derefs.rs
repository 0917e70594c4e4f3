// Deref and DerefMut on every struct shape they accept, checked at run time.
#![allow(dead_code, non_camel_case_types)]

use kest_derive::{Deref, DerefMut};
use std::fmt::Debug;

#[derive(Deref, DerefMut)]
struct Positional(u32);

#[derive(Deref, DerefMut)]
struct Named {
    inner: String,
}

#[derive(Deref, DerefMut)]
struct MarkedPositional(u8, #[deref] Vec<u8>, u16);

#[derive(Deref, DerefMut)]
struct MarkedNamed {
    /// Documentation and other attributes on the fields are no markers.
    #[allow(unused)]
    first: u8,
    #[deref]
    second: String,
    third: (),
}

// Generics of every kind, with bounds and defaults.
#[derive(Deref, DerefMut)]
struct Generic<'a, 'b: 'a, T: Clone + Debug = u8, const N: usize = 3>
where
    T: PartialEq,
{
    name: &'a str,
    other: &'b str,
    #[deref]
    items: [T; N],
}

#[derive(Deref, DerefMut)]
struct TupleWhere<T>(Option<T>)
where
    T: Copy,;

#[derive(Deref, DerefMut)]
struct EmptyWhere<T>
where
{
    value: T,
}

#[derive(Deref, DerefMut)]
struct Raw {
    r#type: u8,
    #[deref]
    r#match: String,
}

#[derive(Deref, DerefMut)]
struct Grüße {
    größe: f32,
}

#[derive(Deref, DerefMut)]
pub(crate) struct Boxed<T: ?Sized + 'static>(Box<T>);

trait Shout {
    fn shout(&self) -> String;
}
impl Shout for str {
    fn shout(&self) -> String {
        self.to_uppercase()
    }
}

macro_rules! newtype {
    ($name:ident, $t:ty) => {
        #[derive(Deref, DerefMut)]
        struct $name($t);
    };
}
newtype!(FromMacro, Vec<i64>);

fn main() {
    let mut p = Positional(41);
    *p += 1;
    assert_eq!(*p, 42);
    assert_eq!(p.count_ones(), 3);

    let mut n = Named { inner: "ab".into() };
    n.push('c');
    assert_eq!(n.len(), 3);
    assert_eq!(&*n, "abc");

    let mut m = MarkedPositional(1, vec![2], 3);
    m.push(4);
    assert_eq!(*m, vec![2, 4]);
    assert_eq!((m.0, m.2), (1, 3));

    let mut mn = MarkedNamed { first: 1, second: "x".into(), third: () };
    mn.push_str("yz");
    assert_eq!(&**mn, "xyz");

    let (a, b) = (String::from("a"), String::from("b"));
    let mut g: Generic<'_, '_, u8, 2> = Generic { name: &a, other: &b, items: [7u8, 8] };
    g[0] = 9;
    assert_eq!(*g, [9, 8]);
    let g3: Generic<char> = Generic { name: "", other: "", items: ['x'; 3] };
    assert_eq!(g3.len(), 3);

    let mut t = TupleWhere(Some(5));
    *t = None;
    assert!(t.is_none());

    let mut e = EmptyWhere { value: 1.5f64 };
    *e *= 2.0;
    assert_eq!(*e, 3.0);

    let mut r = Raw { r#type: 1, r#match: "m".into() };
    r.push('!');
    assert_eq!(&*r, "m!");

    let mut gr = Grüße { größe: 1.0 };
    *gr += 0.5;
    assert_eq!(*gr, 1.5);

    let mut bx: Boxed<str> = Boxed("hi".into());
    assert_eq!(bx.shout(), "HI");
    let _: &mut Box<str> = &mut *bx;

    let mut fm = FromMacro(vec![]);
    fm.push(-1);
    assert_eq!(*fm, [-1]);
    println!("derefs: ok");
}
