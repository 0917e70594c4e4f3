use kest_derive::kest_main;

#[kest_main]
fn start() {}

fn main() {}
