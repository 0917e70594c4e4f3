//@ manifest-dir: fixtures/manifests/no_manifest
// CARGO_MANIFEST_DIR names a directory without a Cargo.toml.
include!("../fixtures/broken_env.rs");

fn main() {}
