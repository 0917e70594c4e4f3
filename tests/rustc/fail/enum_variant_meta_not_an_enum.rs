#![allow(dead_code)]
use kest_derive::EnumVariantMeta;

#[derive(EnumVariantMeta)]
struct Named {
    a: u8,
}

#[derive(EnumVariantMeta)]
struct Positional(u8);

#[derive(EnumVariantMeta)]
struct Unit;

#[derive(EnumVariantMeta)]
union Bits {
    a: u8,
}

fn main() {}
