#pragma once
// A lexer for Rust source text: identifiers (raw and non-ASCII), lifetimes, every literal form,
// punctuation with its spacing, nested groups, comments, and doc comments turned into `#[doc]`
// attributes as rustc turns them. Errors are values.

#include <cstddef>
#include <string>
#include <string_view>

#include "proc_macro/expected.hpp"
#include "proc_macro/token.hpp"

namespace kest::proc_macro {

// Gives the span of a piece of the text, by byte offsets [begin, end). The lexer asks for the span
// of every token; for a group it asks for the opening delimiter, the closing delimiter and the
// whole group (from the opening delimiter's begin to the closing delimiter's end).
class SpanMaker {
 public:
  virtual ~SpanMaker() = default;
  virtual Span make(std::size_t begin, std::size_t end) = 0;
};

struct LexError {
  std::string message;
  std::size_t offset = 0;  // byte offset in the text where the error was found
};

// Lexes `text` whole. Without a SpanMaker every token carries the call-site span, as the
// compiler's lexer gives it to tokens made from text during a macro call.
Expected<TokenStream, LexError> lex(std::string_view text, SpanMaker* spans = nullptr);

}  // namespace kest::proc_macro
