#include "syntax/parser.hpp"

namespace kest::syntax::detail {

const Punct* Cursor::punct(std::size_t n) const {
  const TokenTree* t = peek(n);
  return t ? t->punct() : nullptr;
}

const Ident* Cursor::ident(std::size_t n) const {
  const TokenTree* t = peek(n);
  return t ? t->ident() : nullptr;
}

const Literal* Cursor::literal(std::size_t n) const {
  const TokenTree* t = peek(n);
  return t ? t->literal() : nullptr;
}

const Group* Cursor::group(std::size_t n) const {
  const TokenTree* t = peek(n);
  return t ? t->group() : nullptr;
}

const Group* Cursor::group(Delimiter delimiter, std::size_t n) const {
  const Group* g = group(n);
  return g && g->delimiter() == delimiter ? g : nullptr;
}

bool Cursor::is_punct(char ch, std::size_t n) const {
  const Punct* p = punct(n);
  return p && p->as_char() == ch;
}

bool Cursor::is_keyword(std::string_view keyword, std::size_t n) const {
  const Ident* i = ident(n);
  return i && i->is_keyword(keyword);
}

bool Cursor::is_path_sep(std::size_t n) const {
  const Punct* p = punct(n);
  return p && p->as_char() == ':' && p->is_joint() && is_punct(':', n + 1);
}

bool Cursor::is_colon(std::size_t n) const { return is_punct(':', n) && !is_path_sep(n); }

bool Cursor::is_lifetime(std::size_t n) const {
  const Punct* p = punct(n);
  return p && p->as_char() == '\'' && p->is_joint() && ident(n + 1);
}

bool Cursor::is_arrow(std::size_t n) const {
  const Punct* p = punct(n);
  return p && p->as_char() == '-' && p->is_joint() && is_punct('>', n + 1);
}

bool Cursor::is_ellipsis(std::size_t n) const {
  const Punct* a = punct(n);
  const Punct* b = punct(n + 1);
  return a && b && a->as_char() == '.' && a->is_joint() && b->as_char() == '.' && b->is_joint() &&
         is_punct('.', n + 2);
}

bool Cursor::is_outer_attr(std::size_t n) const {
  return is_punct('#', n) && group(Delimiter::Bracket, n + 1);
}

bool Cursor::is_inner_attr(std::size_t n) const {
  return is_punct('#', n) && is_punct('!', n + 1) && group(Delimiter::Bracket, n + 2);
}

TokenStream Cursor::since(const TokenTree* from) const {
  return TokenStream(TokenStream::Trees(from, cur_));
}

bool Parser::fail(Span span, std::string text) {
  if (!error_) error_ = Diagnostic::at(span, std::move(text));
  return false;
}

Diagnostic Parser::take_error() {
  // A failing parse always records its reason; this fallback only guards the invariant.
  Diagnostic d = error_ ? std::move(*error_) : Diagnostic::at(Span::call_site(), "parse failed");
  error_.reset();
  return d;
}

Parser::Nest::Nest(Parser& parser, const Cursor& c) : parser_(parser) {
  ok_ = ++parser_.depth_ <= kMaxNesting;
  if (!ok_) parser_.fail(c, "nesting too deep");
}

bool Parser::expect_end(const Cursor& c) {
  if (c.eof()) return true;
  return fail(c, "unexpected token");
}

}  // namespace kest::syntax::detail
