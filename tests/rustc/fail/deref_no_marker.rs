#![allow(dead_code)]
use kest_derive::{Deref, DerefMut};

#[derive(Deref, DerefMut)]
struct Pair {
    a: u8,
    b: u8,
}

// A raw `r#deref` is the helper attribute to rustc, but not a marker.
#[derive(Deref)]
struct RawMarker(u8, #[r#deref] u16);

fn main() {}
