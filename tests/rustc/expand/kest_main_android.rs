//@ rustc-args: --target aarch64-linux-android
// Expanded for an Android target: the added entry function stays.
#![feature(no_core)]
#![no_core]

use kest_derive::kest_main;

#[kest_main]
fn main() {}
