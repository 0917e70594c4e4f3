#pragma once
// UTF-8 well-formedness, for text from outside (source text, the wire).

#include <cstddef>
#include <optional>
#include <string_view>

namespace kest::proc_macro {

// The offset of the first byte that is not part of well-formed UTF-8 (overlong forms, surrogates
// and code points past U+10FFFF are ill-formed), or nothing.
std::optional<std::size_t> find_invalid_utf8(std::string_view text);

}  // namespace kest::proc_macro
