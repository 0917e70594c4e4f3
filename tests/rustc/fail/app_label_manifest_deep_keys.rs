//@ manifest-dir: fixtures/manifests/deep_keys
// A dotted key of 40,000 segments: valid TOML, but past the nesting that kest reads (the TOML
// reader recurses once per level, and far deeper keys would overflow the compiler's stack).
include!("../fixtures/broken_env.rs");

fn main() {}
