/*
 * Appends tokens to the single stream `out_`, and every method here returns the builder, so calls
 * chain and their order is the order of the tokens. Operators of two characters are written as two
 * puncts, the first joint and the second alone. Ready-made trees and streams are added as they
 * are, while `lex` has to turn its text into tokens first and panics if that fails.
 */
#include "syntax/builder.hpp"

#include <string>

#include "proc_macro/context.hpp"
#include "proc_macro/lexer.hpp"

namespace kest::syntax {

TokenBuilder& TokenBuilder::ident(std::string_view name, Span span) {
  out_.push(Ident(std::string(name), span));
  return *this;
}

TokenBuilder& TokenBuilder::raw_ident(std::string_view name, Span span) {
  out_.push(Ident::new_raw(std::string(name), span));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char ch, Spacing spacing, Span span) {
  out_.push(Punct(ch, spacing, span));
  return *this;
}

// The first `:` has to be joint for the pair to read as one `::`. Cursor::is_path_sep tests for
// exactly that and would take an alone `:` for a plain colon.
TokenBuilder& TokenBuilder::path_sep(Span span) {
  out_.push(Punct(':', Spacing::Joint, span));
  out_.push(Punct(':', Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::arrow(Span span) {
  out_.push(Punct('-', Spacing::Joint, span));
  out_.push(Punct('>', Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::fat_arrow(Span span) {
  out_.push(Punct('=', Spacing::Joint, span));
  out_.push(Punct('>', Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::dot_dot(Span span) {
  out_.push(Punct('.', Spacing::Joint, span));
  out_.push(Punct('.', Spacing::Alone, span));
  return *this;
}

TokenBuilder& TokenBuilder::lifetime(std::string_view name, Span span) {
  out_.push(Punct('\'', Spacing::Joint, span));
  out_.push(Ident(std::string(name), span));
  return *this;
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner, Span span) {
  out_.push(Group(delimiter, std::move(inner), span));
  return *this;
}

TokenBuilder& TokenBuilder::literal(Literal literal) {
  out_.push(std::move(literal));
  return *this;
}

TokenBuilder& TokenBuilder::tree(TokenTree tree) {
  out_.push(std::move(tree));
  return *this;
}

TokenBuilder& TokenBuilder::stream(const TokenStream& tokens) {
  out_.extend(tokens);
  return *this;
}

TokenBuilder& TokenBuilder::stream(TokenStream&& tokens) {
  out_.extend(std::move(tokens));
  return *this;
}

TokenBuilder& TokenBuilder::lex(std::string_view text) {
  auto tokens = proc_macro::lex(text);
  // This check has to come before `value()` below, which needs a successful result.
  if (!tokens) {
    proc_macro::panic("fixed text `" + std::string(text) +
                      "` does not lex: " + tokens.error().message);
  }
  out_.extend(std::move(tokens).value());
  return *this;
}

}  // namespace kest::syntax
