#pragma once
// The unit-test host: lexes Rust source with a real position per token and renders token streams
// with their spacing and spans, so one expected string checks tokens, spacing and spans at once.
//
// Rendering: every token is its text followed by `@` and its span; a span renders as `cs` for the
// call site, `L:C` (1-based line and column, columns counted in characters) for a lexed token, and
// `L:C-L:C` for the whole span of a lexed group (its opening to its closing delimiter). Tokens are
// separated by one blank, except that nothing separates a joint punctuation character from the
// token after it. A group renders as its opening delimiter with the opening span, a blank, its
// contents, a blank (only when it has contents) and its closing delimiter with the closing span:
// `(@1:5 a@1:6 )@1:7`, `{@cs }@cs`. A None-delimited group renders its delimiters as `⟦` and `⟧`.
//
//   TestHost host;
//   TokenStream in = host.lex("struct S(u8);");
//   EXPECT_EQ(host.render(in), "struct@1:1 S@1:8 (@1:9 u8@1:10 )@1:12 ;@1:13");
//
// While a TestHost is alive it is the calling thread's proc_macro::Host (debug_span renders
// `#0 bytes(B..E)` like rustc, with the byte offsets of the lexed text; env_var reads the
// variables set with set_env, and nothing else; debug_os_error renders as Rust's `io::Error`).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/context.hpp"
#include "proc_macro/lexer.hpp"
#include "proc_macro/token.hpp"

namespace kest::testing {

using proc_macro::Span;
using proc_macro::TokenStream;

class TestHost : public proc_macro::Host {
 public:
  TestHost();
  ~TestHost() override;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Lexes `source`; a lex error fails the calling test and gives an empty stream.
  TokenStream lex(std::string_view source);
  // The same, giving the lex error as a value.
  Expected<TokenStream, proc_macro::LexError> try_lex(std::string_view source);

  std::string render(const TokenStream& stream) const;
  std::string render_span(Span span) const;

  void set_env(std::string name, std::optional<std::string> value);

  std::string debug_span(Span span) const override;
  // Escapes as a string literal does (ASCII control characters, quotes, backslashes).
  std::string debug_str(std::string_view text) const override;
  std::optional<std::string> env_var(std::string_view name) const override;
  // Rust's rendering for the common codes (`Os { code, kind, message }` with strerror's text);
  // other codes get the kind `Uncategorized`.
  std::string debug_os_error(int code) const override;

 private:
  struct Location {
    std::size_t begin, end;         // byte offsets in the lexed text
    std::size_t line, column;       // of `begin`
    std::size_t end_line, end_col;  // of the last character, for group spans
    bool range;                     // a group's whole span
  };
  std::vector<Location> spans_;  // handle h is spans_[h - 1]
  std::map<std::string, std::optional<std::string>, std::less<>> env_;
  proc_macro::HostScope scope_;
  friend class TestSpanMaker;
};

}  // namespace kest::testing
