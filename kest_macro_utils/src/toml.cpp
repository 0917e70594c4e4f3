// The TOML reader's implementation, compiled once for the whole core.
#define TOML_IMPLEMENTATION
#include "kest_macro_utils/src/toml.hpp"
