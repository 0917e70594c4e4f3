/*
 * Collects messages with their spans and turns them into tokens that make the Rust compiler report
 * them. Diagnostics start with one message, grow through `combine`, and are rendered in order, one
 * macro call per message. An empty diagnostic renders to an empty stream.
 */
#include "syntax/diagnostic.hpp"

#include <utility>

namespace kest::syntax {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;

Diagnostic Diagnostic::at(Span span, std::string text) {
  Diagnostic d;
  d.messages_.push_back(Message{std::move(text), span, span});
  return d;
}

Diagnostic Diagnostic::spanned(const TokenStream& tokens, std::string text) {
  Diagnostic d;
  // The empty case is split off because `tokens.size() - 1` would wrap around at size 0.
  if (tokens.empty()) {
    d.messages_.push_back(Message{std::move(text), Span::call_site(), Span::call_site()});
  } else {
    d.messages_.push_back(
        Message{std::move(text), tokens[0].span(), tokens[tokens.size() - 1].span()});
  }
  return d;
}

void Diagnostic::combine(Diagnostic other) {
  // `other` is a copy owned by this call, so its texts can be moved out, even when a diagnostic is
  // combined with itself.
  for (Message& m : other.messages_) messages_.push_back(std::move(m));
}

namespace {

// `::core::compile_error! { "text" }`
void append_compile_error(TokenStream& out, std::string_view text, Span start, Span end) {
  out.push(Punct(':', Spacing::Joint, start));
  out.push(Punct(':', Spacing::Alone, start));
  out.push(Ident("core", start));
  out.push(Punct(':', Spacing::Joint, start));
  out.push(Punct(':', Spacing::Alone, start));
  out.push(Ident("compile_error", start));
  out.push(Punct('!', Spacing::Alone, start));
  TokenStream content;
  content.push(Literal::string(text, end));
  out.push(Group(Delimiter::Brace, std::move(content), end));
}

}  // namespace

TokenStream Diagnostic::to_compile_error() const {
  TokenStream out;
  // Each message gives 8 top-level tokens: four `:`, two identifiers, the `!` and the brace group.
  // The literal sits inside the group and is not counted.
  out.reserve(messages_.size() * 8);
  for (const Message& m : messages_) append_compile_error(out, m.text, m.start, m.end);
  return out;
}

TokenStream Diagnostic::into_compile_error() && {
  TokenStream out = std::as_const(*this).to_compile_error();
  messages_.clear();
  return out;
}

}  // namespace kest::syntax
