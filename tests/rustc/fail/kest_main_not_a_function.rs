//@ crate-type: lib
use kest_derive::kest_main;

#[kest_main]
struct Main;

#[kest_main]
fn main();
