// Every kind of token crosses the bridge and comes back as it was: raw and non-ASCII
// identifiers, `$crate`, lifetimes, joint punctuation, literals of every form, and the invisible
// groups of `macro_rules!` fragments. The derived `Target` is the field type's tokens, so the
// array lengths below check the literals' values; `kest_main` writes the function out again, so
// its body checks the rest.
#![allow(dead_code)]

use kest_derive::{kest_main, Deref, DerefMut};

pub struct Inner(pub u16);

// Attributes with literals of every form sit in the input of the derives, which must read past
// them.
#[derive(Deref, DerefMut)]
#[doc = r##"raw "# doc"##]
#[doc = "escapes \" \\ \n \u{1F600} é"]
#[cfg_attr(all(), allow(unused_variables))]
struct Exotic {
    #[allow(unused)]
    r#type: u8,
    #[deref]
    r#fn: [u8; (1 << 3) + 0x_10 - 0o7 + 0b1 + b'\'' as usize - '\u{27}' as usize + "é".len()
        + r#"raw"#.len() + b"\xff\x00".len() + c"c".count_bytes() + 1.5e1f64 as usize
        + (-3i32 + 5) as usize],
}

#[derive(Deref)]
struct Borrowed<'a, 'b: 'a>(&'a dyn Fn(&'b str) -> Option<&'b str>);

macro_rules! newtype_of {
    ($name:ident, $t:ty) => {
        #[derive(Deref, DerefMut)]
        struct $name($crate::Inner, #[deref] $t);
    };
}
newtype_of!(Pair, Vec<Option<u8>>);

fn first(s: &str) -> Option<&str> {
    s.get(..1)
}

// `$e` arrives as an invisible group: `$e * 2` must stay `(3 + 4) * 2` after `kest_main`.
macro_rules! entry {
    ($e:expr, $t:ty) => {
        #[kest_main]
        fn main() {
            let doubled: $t = $e * 2;
            assert_eq!(doubled, 14);
            checks();
        }
    };
}
entry!(3 + 4, u32);

fn checks() {
    let mut exotic = Exotic { r#type: 0, r#fn: [7; 43] };
    exotic[0] = 1;
    let target: &[u8; 43] = &exotic;
    assert_eq!((target.len(), target[0], target[42]), (43, 1, 7));

    let f = first;
    let borrowed = Borrowed(&f);
    assert_eq!(borrowed("kest"), Some("k"));

    let mut pair = Pair(Inner(1), vec![None]);
    pair.push(Some(2));
    assert_eq!((*pair).len(), 2);
    assert_eq!(pair.0 .0, 1);
}
