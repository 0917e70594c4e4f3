#pragma once
// UTF-8 well-formedness, for text from outside (source text, the wire, file paths).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kest::proc_macro {

// The offset of the first byte that is not part of well-formed UTF-8 (overlong forms, surrogates
// and code points past U+10FFFF are ill-formed), or nothing.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

// `text` with each ill-formed sequence replaced by U+FFFD, as Rust's `String::from_utf8_lossy`
// does: one replacement for every maximal prefix of a well-formed sequence, so `\xff\xfe` gives
// two, `\xf0\x80\x80` three and the truncated `\xf0\x90\x80` one.
std::string to_utf8_lossy(std::string_view text);

}  // namespace kest::proc_macro
