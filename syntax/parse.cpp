// The parse entry points: each parses its whole input.

#include "syntax/parser.hpp"

namespace kest::syntax {

namespace {

// Runs `parse` on a fresh parser and returns either the filled node or the recorded error. The
// cursor points into `input`, which must stay alive during the call.
template <class Node, class Parse>
Parsed<Node> parse_whole(const TokenStream& input, Node node, Parse parse) {
  detail::Parser parser;
  detail::Cursor c(input, Span::call_site());
  // The end is checked only after `parse` succeeds, so leftover tokens are reported only when
  // nothing failed earlier.
  if (!parse(parser, c, node) || !parser.expect_end(c)) return unexpected(parser.take_error());
  return node;
}

}  // namespace

Parsed<DeriveTarget> parse_derive_target(TokenStream input) {
  return parse_whole(input, DeriveTarget{},
                     [](detail::Parser& p, detail::Cursor& c, DeriveTarget& out) {
                       return p.parse_derive_target(c, out);
                     });
}

Parsed<FnItem> parse_fn_item(TokenStream input) {
  return parse_whole(input, FnItem{}, [](detail::Parser& p, detail::Cursor& c, FnItem& out) {
    return p.parse_fn_item(c, out);
  });
}

// A path passed on from a `$p:path` fragment is unwrapped first, as the cursor would otherwise see
// one group instead of the segments.
Parsed<Path> parse_path(const TokenStream& input) {
  return parse_whole(
      detail::look_through_invisible(input), Path{},
      [](detail::Parser& p, detail::Cursor& c, Path& out) { return p.parse_path(c, out); });
}

Parsed<PathSegment> parse_path_segment(const TokenStream& input) {
  // `_` is only the identifier that the node starts with before parsing.
  return parse_whole(detail::look_through_invisible(input), PathSegment{Ident("_", Span()), {}},
                     [](detail::Parser& p, detail::Cursor& c, PathSegment& out) {
                       return p.parse_path_segment(c, out);
                     });
}

// Takes exactly one predicate: `T: Copy,` fails at the comma, which only parse_where_clause
// consumes.
Parsed<WherePredicate> parse_where_predicate(const TokenStream& input) {
  return parse_whole(input, WherePredicate{},
                     [](detail::Parser& p, detail::Cursor& c, WherePredicate& out) {
                       return p.parse_where_predicate(c, out);
                     });
}

}  // namespace kest::syntax
