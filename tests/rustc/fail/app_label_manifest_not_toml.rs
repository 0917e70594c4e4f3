//@ manifest-dir: fixtures/manifests/not_toml
// The manifest is not valid TOML.
include!("../fixtures/broken_env.rs");

fn main() {}
