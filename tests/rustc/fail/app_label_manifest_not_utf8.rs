//@ manifest-dir: fixtures/manifests/not_utf8
// The manifest is not UTF-8 text.
include!("../fixtures/broken_env.rs");

fn main() {}
