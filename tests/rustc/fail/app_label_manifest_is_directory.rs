//@ manifest-dir: fixtures/manifests/manifest_is_directory
// The Cargo.toml in CARGO_MANIFEST_DIR is a directory.
include!("../fixtures/broken_env.rs");

fn main() {}
