#pragma once
// The token builder that generators write their output with. Everything it writes from fixed
// text carries the call-site span unless a span is given.

#include <string_view>
#include <type_traits>
#include <utility>

#include "proc_macro/token.hpp"
#include "syntax/ast.hpp"

namespace kest::syntax {

class TokenBuilder {
 public:
  // Most groups that generators write are short: room for them from the start.
  TokenBuilder() { out_.reserve(24); }

  TokenBuilder& ident(std::string_view name, Span span = {});
  TokenBuilder& raw_ident(std::string_view name, Span span = {});
  TokenBuilder& punct(char ch, Spacing spacing = Spacing::Alone, Span span = {});
  TokenBuilder& path_sep(Span span = {});                         // `::`: joint `:`, alone `:`
  TokenBuilder& arrow(Span span = {});                            // `->`: joint `-`, alone `>`
  TokenBuilder& fat_arrow(Span span = {});                        // `=>`: joint `=`, alone `>`
  TokenBuilder& dot_dot(Span span = {});                          // `..`: joint `.`, alone `.`
  TokenBuilder& lifetime(std::string_view name, Span span = {});  // joint `'`, identifier
  TokenBuilder& group(Delimiter delimiter, TokenStream inner, Span span = {});
  // A group around what `fill` writes into a builder of its own:
  //   out.group(Delimiter::Parenthesis, [](TokenBuilder& b) { b.punct('&').ident("self"); });
  template <class Fill, class = std::enable_if_t<std::is_invocable_v<Fill&, TokenBuilder&>>>
  TokenBuilder& group(Delimiter delimiter, Fill&& fill, Span span = {}) {
    TokenBuilder inner;
    fill(inner);
    return group(delimiter, std::move(inner).finish(), span);
  }
  TokenBuilder& literal(Literal literal);
  TokenBuilder& tree(TokenTree tree);
  TokenBuilder& stream(const TokenStream& tokens);
  TokenBuilder& stream(TokenStream&& tokens);
  // Lexes a fixed text (every token at the call site) and appends its tokens. A fixed text that
  // does not lex is a fault of the library and panics.
  TokenBuilder& lex(std::string_view text);
  template <class Node>
  TokenBuilder& node(const Node& n) {
    n.to_tokens(out_);
    return *this;
  }

  TokenStream& tokens() { return out_; }
  TokenStream finish() && { return std::move(out_); }

 private:
  TokenStream out_;
};

}  // namespace kest::syntax
