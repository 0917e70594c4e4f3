#![allow(dead_code)]
use kest_derive::{Deref, DerefMut};

#[derive(Deref)]
struct TwoFields {
    #[deref]
    a: u8,
    #[deref]
    b: u8,
}

#[derive(DerefMut)]
struct SameField(#[deref] #[deref] u8, u8);

#[derive(Deref)]
struct ThreeFields(#[deref] u8, #[deref] u8, #[deref] u8);

fn main() {}
