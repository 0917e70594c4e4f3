#![allow(dead_code)]
use kest_derive::{Deref, DerefMut};

#[derive(Deref)]
enum Choice {
    A(u8),
}

#[derive(DerefMut)]
union Bits {
    whole: u32,
    half: u16,
}

fn main() {}
