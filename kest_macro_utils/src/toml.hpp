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

// The reader's configuration first, to take back one of its settings below.
#include <toml++/impl/preprocessor.h>

// The reader states some conditions on its input as "assert, else assume" (TOML_ASSERT_ASSUME).
// Malformed text breaks some of them (a header "[=", a value "[}"): asserted, they abort a debug
// build; assumed, they are undefined behaviour wherever the compiler takes assumptions (clang).
// With the check gone, as g++ builds it for release, the reader refuses such text as invalid.
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)

#include <toml++/toml.h>
