#pragma once
// A look at TOML text before the reader sees it, refusing what must not reach the reader:
// - any non-ASCII character outside strings and comments (never valid TOML; in its TOML 1.1 mode
//   the reader would take them in bare keys, which Cargo refuses);
// - a "+" in a bare key and a hexadecimal float (accepted by the reader's TOML 1.1 mode, refused by
//   Cargo);
// - nesting deeper than `kMaxNesting` (the reader recurses once per level).
// A UTF-8 byte-order mark at the very start is allowed. Everything else is left to the reader.
// The reader sees no non-ASCII character at all: its test for non-ASCII blanks is undefined
// behaviour for most characters (it reaches an unreachable branch), and it makes that test even on
// valid text (after the line-ending backslash of a multi-line string). It sees a copy of the text
// of the same document in ASCII alone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kest_macro_utils::toml_guard {

// How deep a key may lie: every segment of the table header above it, every segment of its own
// dotted key, and every array or inline table around it count one level ("[[...]]" one more).
// Deep keys are valid TOML; this is a limit of ours, far above any manifest.
inline constexpr std::size_t kMaxNesting = 128;

// The copy of `text` for the reader, or nothing when it must not go to the reader: non-ASCII
// characters in strings escaped (a literal string that holds one written as the basic string of
// the same value), those in comments blanks, a byte-order mark dropped.
std::optional<std::string> reader_text(std::string_view text);

}  // namespace kest_macro_utils::toml_guard
