// Without CARGO_MANIFEST_DIR every AppLabel derive fails, a union's too (with the
// panic, not the union error).
include!("../fixtures/broken_env.rs");

fn main() {}
