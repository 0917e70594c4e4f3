// The TOML reader's implementation, compiled once for the whole core. The crate's build compiles
// this file alone, unoptimised and as C++17 (kest_derive/build.rs): keep it to the reader.
#define TOML_IMPLEMENTATION
#include "kest_macro_utils/src/toml.hpp"
