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

bool Parser::expr_step(const Step& s) {
  using K = Step::Kind;
  Cursor& c = at(s);
  switch (s.kind) {
    case K::Expr: {
      bool operand = s.flag;  // whether an operand (rather than an operator) comes next
      // Resumes this expression after a piece that takes steps of its own.
      const auto after = [&](K piece, bool operand_next) {
        then(s, K::Expr, operand_next, s.mark);
        return go(s, piece);
      };
      while (!c.eof() && !c.is_punct(',')) {
        if (c.group() || c.literal()) {
          c.bump();
          operand = false;
          continue;
        }
        if (const Ident* ident = c.ident()) {
          if (ident->is_keyword("as")) {
            c.bump();
            return after(K::Type, false);
          }
          if (ident->is_keyword("for") && c.is_punct('<', 1)) return after(K::Binder, true);
          c.bump();
          operand = expects_operand(*ident);
          continue;
        }
        const Punct& p = *c.punct();
        switch (p.as_char()) {
          case ':':
            if (c.is_path_sep()) {
              c.bump(2);
              if (c.is_punct('<')) return after(K::GenericArgs, false);  // turbofish
              continue;
            }
            break;
          case '<':
            if (operand) return after(K::Qself, false);  // `<T as Trait>::item`, `<T>::item`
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
            if (operand) return after(K::ClosureParams, true);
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
      if (c.position() == s.mark) return fail(c, "expected expression");
      return true;
    }
    case K::ClosureParams:
      // At `|`; `||` has no parameters.
      if (c.punct()->is_joint() && c.is_punct('|', 1)) {
        c.bump(2);
        return go(s, K::ReturnType);
      }
      c.bump();
      return go(s, K::ClosureItem);
    case K::ClosureItem:
      if (c.is_punct('|')) {
        c.bump();
        return go(s, K::ReturnType);
      }
      skip_outer_attrs(c);
      then(s, K::ClosureAfterPattern, false, c.position());
      return go(s, K::Pattern);
    case K::ClosureAfterPattern:
      if (c.position() == s.mark) return fail(c, "expected pattern");
      if (!c.is_colon()) return go(s, K::ClosureSep);
      c.bump();
      then(s, K::ClosureSep);
      return go(s, K::Type, false);
    case K::ClosureSep:
      return comma_or(s, '|', K::ClosureItem);
    case K::Pattern:
      while (!c.eof() && !c.is_punct(',') && !c.is_punct('|') && !c.is_colon()) {
        if (c.is_path_sep()) {
          c.bump(2);
          if (c.is_punct('<')) {
            then(s, K::Pattern);
            return go(s, K::GenericArgs);
          }
          continue;
        }
        // In a pattern `<` only starts a qualified path: `<T as Trait>::CONST`.
        if (c.is_punct('<')) {
          then(s, K::Pattern);
          return go(s, K::Qself);
        }
        c.bump();
      }
      return true;
    default:
      break;
  }
  return fail(c, "unexpected token");
}

}  // namespace kest::syntax::detail
