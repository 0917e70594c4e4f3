// Paths: as nodes (parse_path, attribute paths) and skipped inside types, with their generic
// arguments.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// `<...>`, `::<...>` or `(...)` after a segment's name.
bool starts_segment_args(const Cursor& c) {
  return c.is_punct('<') || (c.is_path_sep() && c.is_punct('<', 2)) ||
         c.group(Delimiter::Parenthesis) != nullptr;
}

// Identifiers that start a type other than a path.
bool starts_non_path_type(const Ident& ident) {
  // A raw identifier is a name and never a keyword, so `r#dyn` goes on as a path.
  if (ident.is_raw()) return false;
  const std::string& n = ident.name();
  return n == "dyn" || n == "impl" || n == "fn" || n == "unsafe" || n == "extern" || n == "for";
}

}  // namespace

// The arguments are not parsed into nodes: skip_segment_args moves the cursor over them and
// since(start) collects what it passed. `Vec<T>` gives the ident `Vec` and the arguments `<T>`;
// without arguments the stream is empty.
bool Parser::parse_path_segment(Cursor& c, PathSegment& out) {
  const Ident* ident = c.ident();
  if (!ident) return fail(c, "expected identifier");
  out.ident = *ident;
  c.bump();
  // Must be taken after the name is consumed, or the name would appear in the arguments too.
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
  // The `_` only fills the ident the segment needs; parse_path_segment overwrites it before the
  // segment is stored.
  PathSegment first{Ident("_", Span()), {}};
  if (!parse_path_segment(c, first)) return false;
  out.segments.push_value(std::move(first));
  // `::` is two tokens, so offset 2 is the token after it. A `::` with no identifier behind it is
  // left unread for the caller.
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

bool Parser::pass_plain_segments(Cursor& c) {
  while (!starts_segment_args(c)) {
    if (!c.is_path_sep() || !c.ident(2)) return false;
    c.bump(3);
  }
  return true;
}

bool Parser::pass_simple_generic_arg(Cursor& c) {
  if (c.is_lifetime()) {
    c.bump_lifetime();
    return true;
  }
  if (skip_bare_const_arg(c)) return true;
  // A path without arguments that the argument's `,` or `>` follows.
  const Ident* ident = c.ident();
  if (!ident || starts_non_path_type(*ident)) return false;
  Cursor ahead = c;
  ahead.bump();
  if (pass_plain_segments(ahead) || (!ahead.is_punct(',') && !ahead.is_punct('>'))) return false;
  c = ahead;
  return true;
}

bool Parser::generic_arg_rest(const Step& s, Cursor& c) {
  using K = Step::Kind;
  if (c.is_punct('=')) {
    c.bump();
    return skip_bare_const_arg(c) || go(s, K::Type, true);
  }
  if (c.is_colon()) {
    c.bump();
    return go(s, K::Bounds, true);
  }
  // The rest of a type path and the type's tail.
  if (c.is_path_sep() && c.ident(2)) {
    c.bump(3);
    if (pass_plain_segments(c)) {
      then(s, K::TypeTail, true);
      then(s, K::PathRest);
      return go(s, K::SegmentArgs);
    }
  }
  return type_tail(s, c, true);
}

bool Parser::path_step(const Step& s) {
  using K = Step::Kind;
  Cursor& c = at(s);
  switch (s.kind) {
    case K::SegmentArgs: {
      if (c.is_punct('<')) {
        return go(s, K::GenericArgs);
      }
      if (c.is_path_sep() && c.is_punct('<', 2)) {
        c.bump(2);
        return go(s, K::GenericArgs);
      }
      const Group* paren = c.group(Delimiter::Parenthesis);
      if (!paren) return true;
      // `Fn(A, B) -> C`, or `method(..)` (return type notation).
      c.bump();
      then(s, K::ReturnType);
      const std::uint32_t in = enter(*paren);
      Cursor& args = cursors_[in];
      if (args.remaining() == 2 && args.is_punct('.') && args.punct()->is_joint() &&
          args.is_punct('.', 1)) {
        args.bump(2);
      }
      return go_inside(in, K::TypeListItem);
    }
    case K::GenericArgs:
      c.bump();  // `<`
      return go(s, K::GenericArgsItem);
    case K::GenericArgsItem:
      // Simple arguments pass here; any other takes the steps from GenericArg on.
      while (true) {
        if (c.is_punct('>')) {
          c.bump();
          return true;
        }
        if (c.eof()) return fail(c, "expected `>`");
        if (!pass_simple_generic_arg(c)) break;
        if (c.is_punct(',')) {
          c.bump();
        } else if (!c.is_punct('>')) {
          return fail(c, "expected `,` or `>`");
        }
      }
      then(s, K::GenericArgsSep);
      return go(s, K::GenericArg);
    case K::GenericArgsSep:
      return comma_or(s, '>', K::GenericArgsItem);
    case K::GenericArg: {
      if (c.is_lifetime()) {
        c.bump_lifetime();
        return true;
      }
      if (skip_bare_const_arg(c)) return true;
      const Ident* ident = c.ident();
      if (!ident || starts_non_path_type(*ident)) {
        return go(s, K::Type, true);
      }
      // `Name`, `Name<..>`: an associated item binding (`Item = T`, `Item<'a> = T`), a
      // constraint (`Item: Bound`), or the first segment of a type path.
      c.bump();
      if (!starts_segment_args(c)) return generic_arg_rest(s, c);
      then(s, K::GenericArgRest);
      return go(s, K::SegmentArgs);
    }
    case K::GenericArgRest:
      return generic_arg_rest(s, c);
    case K::PathRest:
      if (!c.is_path_sep() || !c.ident(2)) return true;
      c.bump(3);
      if (!pass_plain_segments(c)) return true;
      then(s, K::PathRest);
      return go(s, K::SegmentArgs);
    case K::TypePath:
      if (c.group(Delimiter::None)) {  // a `$p:path` fragment
        c.bump();
        return go(s, K::PathRest);
      }
      if (c.is_path_sep()) c.bump(2);
      if (!c.ident()) return fail(c, "expected identifier");
      c.bump();
      if (!pass_plain_segments(c)) return true;
      then(s, K::PathRest);
      return go(s, K::SegmentArgs);
    default:
      break;
  }
  return fail(c, "unexpected token");
}

}  // namespace kest::syntax::detail
