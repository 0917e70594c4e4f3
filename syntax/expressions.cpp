// Expressions and patterns are kept as tokens; only their end has to be found. A comma ends an
// expression unless it is inside a group or inside the few places where commas stand outside
// one: generic arguments after `::<`, a qualified path `<T as Tr<A, B>>` at an operand, the type
// after `as`, and closure parameters `|a, b|`. Everywhere else `<` is a comparison.

#include <array>
#include <string_view>

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// Keywords after which an operand starts (so `<` opens a qualified path and `|` a closure).
bool expects_operand(const Ident& ident) {
  static constexpr std::array<std::string_view, 20> kKeywords = {
      "async", "become", "box",  "break", "const", "do",     "else",   "if",     "in",    "let",
      "loop",  "match",  "move", "mut",   "ref",   "return", "static", "unsafe", "while", "yield"};
  if (ident.is_raw()) return false;
  for (std::string_view k : kKeywords) {
    if (ident.name() == k) return true;
  }
  return false;
}

}  // namespace

bool Parser::skip_closure_params(Cursor& c) {
  // At `|`; `||` has no parameters.
  if (c.punct()->is_joint() && c.is_punct('|', 1)) {
    c.bump(2);
    return true;
  }
  c.bump();
  while (true) {
    if (c.is_punct('|')) break;
    skip_outer_attrs(c);
    const TokenTree* start = c.position();
    if (!skip_pattern(c)) return false;
    if (c.position() == start) return fail(c, "expected pattern");
    if (c.is_colon()) {
      c.bump();
      if (!skip_type(c, false)) return false;
    }
    if (c.is_punct(',')) {
      c.bump();
    } else if (!c.is_punct('|')) {
      return fail(c, "expected `,` or `|`");
    }
  }
  c.bump();
  return skip_return_type(c);
}

bool Parser::skip_expr(Cursor& c) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  const TokenTree* start = c.position();
  bool operand = true;  // whether an operand (rather than an operator) comes next
  while (!c.eof() && !c.is_punct(',')) {
    if (c.group() || c.literal()) {
      c.bump();
      operand = false;
      continue;
    }
    if (const Ident* ident = c.ident()) {
      if (ident->is_keyword("as")) {
        c.bump();
        if (!skip_type(c, false)) return false;
        operand = false;
        continue;
      }
      if (ident->is_keyword("for") && c.is_punct('<', 1)) {  // a closure binder
        if (!skip_binder(c)) return false;
        operand = true;
        continue;
      }
      c.bump();
      operand = expects_operand(*ident);
      continue;
    }
    const Punct& p = *c.punct();
    switch (p.as_char()) {
      case ':':
        if (c.is_path_sep()) {
          c.bump(2);
          if (c.is_punct('<')) {  // turbofish
            if (!skip_generic_args(c)) return false;
            operand = false;
          }
          continue;
        }
        break;
      case '<':
        if (operand) {  // `<T as Trait>::item`, `<T>::item`
          if (!skip_qself(c)) return false;
          operand = false;
          continue;
        }
        // `<`, `<=`, `<<`, `<<=`
        c.bump();
        if (p.is_joint() && c.is_punct('<')) {
          const bool joint = c.punct()->is_joint();
          c.bump();
          if (joint && c.is_punct('=')) c.bump();
        } else if (p.is_joint() && c.is_punct('=')) {
          c.bump();
        }
        operand = true;
        continue;
      case '|':
        if (operand) {
          if (!skip_closure_params(c)) return false;
          operand = true;
          continue;
        }
        // `|`, `||`, `|=`
        c.bump();
        if (p.is_joint() && (c.is_punct('|') || c.is_punct('='))) c.bump();
        operand = true;
        continue;
      case '\'':
        if (c.is_lifetime()) {  // a label: `break 'a value`, `'a: loop {}`
          c.bump_lifetime();
          operand = true;
          continue;
        }
        break;
      case '#':
        if (c.is_outer_attr()) {  // an attribute on the operand that follows
          c.bump(2);
          continue;
        }
        break;
      case '?':
        c.bump();
        operand = false;
        continue;
      default:
        break;
    }
    c.bump();
    operand = true;
  }
  if (c.position() == start) return fail(c, "expected expression");
  return true;
}

bool Parser::skip_pattern(Cursor& c) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  while (!c.eof() && !c.is_punct(',') && !c.is_punct('|') && !c.is_colon()) {
    if (c.is_path_sep()) {
      c.bump(2);
      if (c.is_punct('<') && !skip_generic_args(c)) return false;
      continue;
    }
    // In a pattern `<` only starts a qualified path: `<T as Trait>::CONST`.
    if (c.is_punct('<')) {
      if (!skip_qself(c)) return false;
      continue;
    }
    c.bump();
  }
  return true;
}

}  // namespace kest::syntax::detail
