//@ crate-type: lib
use kest_derive::kest_main;

// `r#main` prints as `r#main`, which is not `main`.
#[kest_main]
fn r#main() {}
