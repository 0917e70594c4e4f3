#![allow(dead_code)]
use kest_derive::{Deref, DerefMut};

#[derive(Deref)]
struct Unit;

#[derive(DerefMut)]
struct EmptyBraces {}

#[derive(Deref)]
struct EmptyParens();

fn main() {}
