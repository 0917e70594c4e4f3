#pragma once
// The TOML reader, with the settings that every file including it must share. Its implementation
// is compiled once, in toml.cpp; the build defines TOML_HEADER_ONLY=0 and
// TOML_ENABLE_UNRELEASED_FEATURES=1 for every user of this library (the latter reads the TOML 1.1
// forms that Cargo accepts, and is not part of the reader's ABI namespace, so a mismatch between
// two files would link silently: it is checked here).

#if !defined(TOML_HEADER_ONLY) || TOML_HEADER_ONLY != 0 || \
    !defined(TOML_ENABLE_UNRELEASED_FEATURES) || TOML_ENABLE_UNRELEASED_FEATURES != 1
#error "include kest_macro_utils/src/toml.hpp only with the kest_macro_utils library's definitions"
#endif

// The reader asserts its own state in many places, and malformed text reaches some of them (it
// asserts what its callers checked, and not every caller checks). A failed assertion would abort
// a build without NDEBUG, and with NDEBUG clang lets the optimiser assume it, which is undefined
// behaviour on such text; the reader's own error handling follows each of them. So every build
// leaves them unchecked, as a release build with g++ does, and the tests see what ships.
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")
