#pragma once
// A look at TOML text before the reader sees it, refusing what must not reach the reader:
// - any non-ASCII character outside strings and comments (never valid TOML; the reader's
//   whitespace test is undefined for some of them, and in its TOML 1.1 mode it would take them in
//   bare keys, which Cargo refuses), and inside a multi-line basic string where only invalid TOML
//   has one (just after a backslash, or ending the blanks after one);
// - a time of one character after a date and a space (never valid; the reader reads past it);
// - a "+" in a bare key and a hexadecimal float (accepted by the reader's TOML 1.1 mode, refused by
//   Cargo);
// - nesting deeper than `kMaxNesting` (the reader recurses once per level).
// A UTF-8 byte-order mark at the very start is allowed. Everything else is left to the reader.
//
// The reader applies the same whitespace test to the first character after the whitespace that a
// line-ending backslash trims, where valid TOML may have any character; a non-ASCII character
// there goes to the reader as its "\u" escape, which reads as the same string.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kest_macro_utils::toml_guard {

// How deep a key may lie: every segment of the table header above it, every segment of its own
// dotted key, and every array or inline table around it count one level ("[[...]]" one more).
// Deep keys are valid TOML; this is a limit of ours, far above any manifest.
inline constexpr std::size_t kMaxNesting = 128;

// The text to give the reader for `text`: `text` itself, or a copy kept in `storage` with the
// escapes described above; nothing when `text` must not reach the reader.
std::optional<std::string_view> reader_text(std::string_view text, std::string& storage);

}  // namespace kest_macro_utils::toml_guard
