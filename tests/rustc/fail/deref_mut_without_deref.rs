#![allow(dead_code)]
use kest_derive::DerefMut;

// DerefMut names `Self::Target`, which only the Deref implementation provides.
#[derive(DerefMut)]
struct Alone(u8);

fn main() {}
