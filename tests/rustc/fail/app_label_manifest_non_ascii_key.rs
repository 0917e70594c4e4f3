//@ manifest-dir: fixtures/manifests/non_ascii_key
// A bare key that is not ASCII ("é = 1"): not valid TOML for Cargo, and a character on which the
// TOML reader must never be run outside a string.
include!("../fixtures/broken_env.rs");

fn main() {}
