#pragma once
// Macro diagnostics: one or more messages, each a text over a span range, and their rendering as
// compile-error tokens.

#include <string>
#include <vector>

#include "proc_macro/expected.hpp"
#include "proc_macro/token.hpp"

namespace kest::syntax {

using proc_macro::Span;
using proc_macro::TokenStream;

struct Message {
  std::string text;
  Span start;
  Span end;
};

class Diagnostic {
 public:
  // A diagnostic made at one span: that span is both start and end.
  static Diagnostic at(Span span, std::string text);
  // A diagnostic over a range of tokens: the first token's span to the last token's span (a group
  // counts as one token, with its whole span); both are the call site when the range is empty.
  static Diagnostic spanned(const TokenStream& tokens, std::string text);
  // Over a syntax node: its printed tokens.
  template <class Node>
  static Diagnostic spanned_node(const Node& node, std::string text) {
    TokenStream tokens;
    node.to_tokens(tokens);
    return spanned(tokens, std::move(text));
  }

  // Appends the messages of `other` after this one's.
  void combine(Diagnostic other);

  const std::vector<Message>& messages() const { return messages_; }

  // Per message, `::core::compile_error! { "text" }` with the path and `!` at the start span and
  // the braces and literal at the end span. The borrowing form and the consuming form give the
  // same tokens.
  TokenStream to_compile_error() const;
  TokenStream into_compile_error() &&;

 private:
  std::vector<Message> messages_;
};

template <class T>
using Parsed = Expected<T, Diagnostic>;

}  // namespace kest::syntax
