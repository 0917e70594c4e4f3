// Attributes (`#[path]`, `#[path(...)]`, `#[path = value]`, inner `#![...]`) and visibility.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// The content of `#[...]`, a meta fragment (`#[$m]`) looked through.
Cursor attribute_content(const Group& brackets) {
  return Cursor::into(look_through_invisible(brackets));
}

// A None-delimited group holding a visibility (possibly empty), as a `$vis` fragment arrives.
bool is_visibility_fragment(const Group& group) {
  // The fragment must be used up by the visibility. `pub` followed by a parenthesis that is no
  // restriction leaves that group unread, so the final `eof` test is false.
  Cursor c = Cursor::into(look_through_invisible(group));
  if (c.eof()) return true;
  if (!c.is_keyword("pub")) return false;
  c.bump();
  if (const Group* paren = c.group(Delimiter::Parenthesis);
      paren && is_restriction(paren->stream())) {
    c.bump();
  }
  return c.eof();
}

}  // namespace

bool is_restriction(const TokenStream& tokens) {
  // The blank end span never reaches a diagnostic: this function reports only true or false.
  Cursor c(tokens, Span());
  if (c.is_keyword("crate") || c.is_keyword("self") || c.is_keyword("super")) {
    // The keyword must stand alone. In `pub (crate::T)` the parentheses hold four tokens, so they
    // are a tuple field's type and no restriction.
    return c.remaining() == 1;
  }
  if (!c.is_keyword("in")) return false;
  c.bump();
  // A parser of its own keeps a failed path here from being recorded as the caller's first error.
  Parser parser;
  Path path;
  return parser.parse_mod_path(c, path) && c.eof();
}

// The cursor must stand at `#`, which is read unchecked; the loops below test for it with
// `is_outer_attr` or `is_inner_attr`.
bool Parser::parse_attribute(Cursor& c, Attribute& out) {
  out.pound = *c.punct();
  c.bump();
  if (c.is_punct('!')) {
    out.bang = *c.punct();
    c.bump();
  }
  const Group* brackets = c.group(Delimiter::Bracket);
  if (!brackets) return fail(c, "expected `[`");
  // The brackets are kept as written, while the path and what follows are read from inside any
  // invisible groups.
  out.brackets = *brackets;
  c.bump();

  Cursor in = attribute_content(*brackets);
  if (!parse_mod_path(in, out.path)) return false;
  if (in.eof()) {
    out.form = MetaForm::Bare;
    return true;
  }
  if (const Group* list = in.group()) {
    out.form = MetaForm::List;
    out.list = *list;
    in.bump();
    return expect_end(in);
  }
  if (in.is_punct('=')) {
    out.form = MetaForm::NameValue;
    out.eq = *in.punct();
    in.bump();
    if (in.eof()) return fail(in, "expected expression");
    // The value is not parsed here: everything up to the closing bracket is copied, and only an
    // empty value is an error.
    const TokenTree* start = in.position();
    in.bump_to_end();
    out.value = in.since(start);
    return true;
  }
  return fail(in, "unexpected token");
}

bool Parser::parse_outer_attrs(Cursor& c, std::vector<Attribute>& out) {
  while (c.is_outer_attr()) {
    out.emplace_back();
    if (!parse_attribute(c, out.back())) return false;
  }
  return true;
}

bool Parser::parse_inner_attrs(Cursor& c, std::vector<Attribute>& out) {
  while (c.is_inner_attr()) {
    out.emplace_back();
    if (!parse_attribute(c, out.back())) return false;
  }
  return true;
}

void Parser::skip_outer_attrs(Cursor& c) {
  while (c.is_outer_attr()) c.bump(2);
}

// This cannot fail. Without a visibility the cursor stays put and `out.tokens` is empty; a
// fragment is passed and kept as one token, its invisible group included.
void Parser::parse_visibility(Cursor& c, Visibility& out) {
  const TokenTree* start = c.position();
  if (const Group* g = c.group(Delimiter::None); g && is_visibility_fragment(*g)) {
    c.bump();
  } else if (c.is_keyword("pub")) {
    c.bump();
    // `pub (u8, u8)` in a tuple struct is `pub` and a tuple type.
    if (const Group* paren = c.group(Delimiter::Parenthesis);
        paren && is_restriction(paren->stream())) {
      c.bump();
    }
  }
  out.tokens = c.since(start);
}

}  // namespace kest::syntax::detail
