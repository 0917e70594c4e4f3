// Paths: as nodes (parse_path, attribute paths) and skipped inside types, with their generic
// arguments.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// Identifiers that start a type other than a path.
bool starts_non_path_type(const Ident& ident) {
  if (ident.is_raw()) return false;
  const std::string& n = ident.name();
  return n == "dyn" || n == "impl" || n == "fn" || n == "unsafe" || n == "extern" || n == "for";
}

}  // namespace

bool Parser::parse_path_segment(Cursor& c, PathSegment& out) {
  const Ident* ident = c.ident();
  if (!ident) return fail(c, "expected identifier");
  out.ident = *ident;
  c.bump();
  const TokenTree* start = c.position();
  if (!skip_segment_args(c)) return false;
  out.arguments = c.since(start);
  return true;
}

bool Parser::parse_path(Cursor& c, Path& out) {
  if (c.is_path_sep()) {
    out.leading_colon = PathSep{*c.punct(), *c.punct(1)};
    c.bump(2);
  }
  PathSegment first{Ident("_", Span()), {}};
  if (!parse_path_segment(c, first)) return false;
  out.segments.push_value(std::move(first));
  while (c.is_path_sep() && c.ident(2)) {
    out.segments.push_punct(PathSep{*c.punct(), *c.punct(1)});
    c.bump(2);
    PathSegment next{Ident("_", Span()), {}};
    if (!parse_path_segment(c, next)) return false;
    out.segments.push_value(std::move(next));
  }
  return true;
}

bool Parser::parse_mod_path(Cursor& c, Path& out) {
  const Group* fragment = c.group(Delimiter::None);
  if (!fragment) return parse_plain_mod_path(c, out);
  // A `$p:path` fragment: the path fills it.
  Cursor in = Cursor::into(look_through_invisible(*fragment));
  if (!parse_plain_mod_path(in, out) || !expect_end(in)) return false;
  c.bump();
  return true;
}

bool Parser::parse_plain_mod_path(Cursor& c, Path& out) {
  if (c.is_path_sep()) {
    out.leading_colon = PathSep{*c.punct(), *c.punct(1)};
    c.bump(2);
  }
  const Ident* ident = c.ident();
  if (!ident) return fail(c, "expected identifier");
  out.segments.push_value(PathSegment{*ident, {}});
  c.bump();
  while (c.is_path_sep()) {
    out.segments.push_punct(PathSep{*c.punct(), *c.punct(1)});
    c.bump(2);
    ident = c.ident();
    if (!ident) return fail(c, "expected identifier");
    out.segments.push_value(PathSegment{*ident, {}});
    c.bump();
  }
  return true;
}

bool Parser::skip_segment_args(Cursor& c) {
  if (c.is_punct('<')) return skip_generic_args(c);
  if (c.is_path_sep() && c.is_punct('<', 2)) {
    c.bump(2);
    return skip_generic_args(c);
  }
  const Group* paren = c.group(Delimiter::Parenthesis);
  if (!paren) return true;
  // `Fn(A, B) -> C`, or `method(..)` (return type notation).
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  Cursor in = Cursor::into(*paren);
  if (in.remaining() == 2 && in.is_punct('.') && in.punct()->is_joint() && in.is_punct('.', 1)) {
    in.bump(2);
  }
  while (!in.eof()) {
    if (!skip_type(in, true)) return false;
    if (in.is_punct(',')) {
      in.bump();
    } else if (!in.eof()) {
      return fail(in, "expected `,` or `)`");
    }
  }
  c.bump();
  return skip_return_type(c);
}

bool Parser::skip_generic_args(Cursor& c) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  c.bump();  // `<`
  while (true) {
    if (c.is_punct('>')) {
      c.bump();
      return true;
    }
    if (c.eof()) return fail(c, "expected `>`");
    if (!skip_generic_arg(c)) return false;
    if (c.is_punct(',')) {
      c.bump();
    } else if (!c.is_punct('>')) {
      return fail(c, "expected `,` or `>`");
    }
  }
}

bool Parser::skip_bare_const_arg(Cursor& c) {
  if (const std::size_t width = c.literal_width()) {
    c.bump(width);
    return true;
  }
  if (c.group(Delimiter::Brace)) {
    c.bump();
    return true;
  }
  return false;
}

bool Parser::skip_return_type(Cursor& c) {
  if (!c.is_arrow()) return true;
  c.bump(2);
  return skip_type(c, false);
}

bool Parser::skip_generic_arg(Cursor& c) {
  if (c.is_lifetime()) {
    c.bump_lifetime();
    return true;
  }
  if (skip_bare_const_arg(c)) return true;
  const Ident* ident = c.ident();
  if (!ident || starts_non_path_type(*ident)) return skip_type(c, true);

  // `Name`, `Name<..>`: an associated item binding (`Item = T`, `Item<'a> = T`), a constraint
  // (`Item: Bound`), or the first segment of a type path.
  c.bump();
  if (!skip_segment_args(c)) return false;
  if (c.is_punct('=')) {
    c.bump();
    return skip_bare_const_arg(c) || skip_type(c, true);
  }
  if (c.is_colon()) {
    c.bump();
    return skip_bounds(c, true);
  }
  if (!skip_path_rest(c)) return false;
  return skip_type_tail(c, true);
}

bool Parser::skip_path_rest(Cursor& c) {
  while (c.is_path_sep() && c.ident(2)) {
    c.bump(3);
    if (!skip_segment_args(c)) return false;
  }
  return true;
}

bool Parser::skip_type_path(Cursor& c) {
  if (c.group(Delimiter::None)) {  // a `$p:path` fragment
    c.bump();
    return skip_path_rest(c);
  }
  if (c.is_path_sep()) c.bump(2);
  if (!c.ident()) return fail(c, "expected identifier");
  c.bump();
  if (!skip_segment_args(c)) return false;
  return skip_path_rest(c);
}

}  // namespace kest::syntax::detail
