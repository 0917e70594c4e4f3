//@ crate-type: lib
use kest_derive::kest_main;

// The name in the panic message is rendered as rustc renders an identifier: the combining accent
// after the x shows as an escape.
#[kest_main]
fn x́() {}
