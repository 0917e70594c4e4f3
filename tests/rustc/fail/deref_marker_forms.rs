#![allow(dead_code)]
use kest_derive::{Deref, DerefMut};

#[derive(Deref)]
struct List {
    #[deref(inner)]
    a: u8,
    b: u8,
}

#[derive(DerefMut)]
struct NameValue(#[deref] u8, #[deref = "b"] u8);

#[derive(Deref)]
struct EmptyList(#[deref()] u8, #[deref] u8);

fn main() {}
