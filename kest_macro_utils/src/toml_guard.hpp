#pragma once
// A look at TOML text before the reader sees it, refusing what must not reach the reader:
// - any non-ASCII character outside strings and comments (never valid TOML; the reader misbehaves
//   on some of them, and in its TOML 1.1 mode it would take them in bare keys, which Cargo
//   refuses);
// - a "+" in a bare key and a hexadecimal float (accepted by the reader's TOML 1.1 mode, refused by
//   Cargo);
// - nesting deeper than `kMaxNesting` (the reader recurses once per level).
// A UTF-8 byte-order mark at the very start is allowed. Everything else is left to the reader.

#include <cstddef>
#include <string_view>

namespace kest_macro_utils::toml_guard {

// How deep a key may lie: every segment of the table header above it, every segment of its own
// dotted key, and every array or inline table around it count one level ("[[...]]" one more).
// Deep keys are valid TOML; this is a limit of ours, far above any manifest.
inline constexpr std::size_t kMaxNesting = 128;

// True when `text` may go to the reader.
bool admits(std::string_view text);

}  // namespace kest_macro_utils::toml_guard
