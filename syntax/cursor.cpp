/*
 * Supplies the cursor's longer lookahead tests, the unwrapping of invisible groups that macro
 * fragments arrive in, and the parser's error slot. The tests only look ahead and report a match
 * or a width in tokens, leaving it to the caller to bump. The unwrapping loops follow a group only
 * while it is the sole token of its stream, and return references into the tokens they were given.
 * Errors go through `fail`, which keeps the first until `take_error` hands it out.
 */
#include "syntax/parser.hpp"

namespace kest::syntax::detail {

// The first two dots must be joint; the spacing of the third is not looked at.
bool Cursor::is_ellipsis(std::size_t n) const {
  const Punct* a = punct(n);
  const Punct* b = punct(n + 1);
  return a && b && a->as_char() == '.' && a->is_joint() && b->as_char() == '.' && b->is_joint() &&
         is_punct('.', n + 2);
}

// Commas inside groups are not seen, but those between angle brackets are, so this is an upper
// bound: `a: Map<K, V>, b: T` counts 2, and `parse_comma_list` reserves 3 places for 2 values.
std::size_t Cursor::count_commas() const {
  std::size_t n = 0;
  for (const TokenTree* t = cur_; t != end_; ++t) {
    if (const Punct* p = t->punct(); p && p->as_char() == ',') ++n;
  }
  return n;
}

// `from` must not lie past the current position, since the two form a range.
TokenStream Cursor::since(const TokenTree* from) const {
  return TokenStream(TokenStream::Trees(from, cur_));
}

namespace {

// The invisible group that is all of `stream`, if it is one.
const Group* only_invisible(const TokenStream& stream) {
  if (stream.size() != 1) return nullptr;
  const Group* g = stream[0].group();
  return g && g->delimiter() == Delimiter::None ? g : nullptr;
}

}  // namespace

const TokenStream& look_through_invisible(const TokenStream& stream) {
  const TokenStream* s = &stream;
  while (const Group* g = only_invisible(*s)) s = &g->stream();
  return *s;
}

const Group& look_through_invisible(const Group& group) {
  const Group* g = &group;
  while (const Group* inner = only_invisible(g->stream())) g = inner;
  return *g;
}

const TokenStream& unwrap_fragment(const Group& group, Fragment& fragment) {
  const Group* g = &group;
  // Spans are recorded from the outermost group inwards.
  fragment.groups.push_back(GroupSpans::of(*g));
  while (const Group* inner = only_invisible(g->stream())) {
    g = inner;
    fragment.groups.push_back(GroupSpans::of(*g));
  }
  return g->stream();
}

const TokenStream* Cursor::fragment(std::size_t n) const {
  const Group* g = group(Delimiter::None, n);
  return g ? &look_through_invisible(g->stream()) : nullptr;
}

namespace {

bool is_plain_lifetime(const Punct* p, const TokenTree* next) {
  return p && p->as_char() == '\'' && p->is_joint() && next && next->ident();
}

}  // namespace

// The width is 1 although the fragment holds two tokens, because the cursor passes the whole group
// as one.
std::size_t Cursor::fragment_lifetime_width(std::size_t n) const {
  const TokenStream* f = fragment(n);
  return f && f->size() == 2 && is_plain_lifetime(f->trees()[0].punct(), &f->trees()[1]) ? 1 : 0;
}

std::size_t Cursor::fragment_literal_width(std::size_t n) const {
  // A literal fragment holds a literal, maybe after a `-`.
  const auto holds_literal = [](const TokenStream* f, bool minus_allowed) {
    if (!f) return false;
    if (f->size() == 1) return f->trees()[0].literal() != nullptr;
    const Punct* minus = f->size() == 2 ? f->trees()[0].punct() : nullptr;
    return minus_allowed && minus && minus->as_char() == '-' && f->trees()[1].literal();
  };
  if (literal(n) || holds_literal(fragment(n), true)) return 1;
  // After an outer `-` the fragment may not bring its own: `-` and a fragment `1` give 2, while
  // `-` and a fragment `-1` give 0.
  if (is_punct('-', n) && (literal(n + 1) || holds_literal(fragment(n + 1), false))) return 2;
  return 0;
}

bool Parser::fail(Span span, std::string text) {
  if (!error_) error_ = Diagnostic::at(span, std::move(text));
  return false;
}

Diagnostic Parser::take_error() {
  // A failing parse always records its reason; this fallback only guards the invariant.
  Diagnostic d = error_ ? std::move(*error_) : Diagnostic::at(Span::call_site(), "parse failed");
  // Clearing the slot lets a later failure be recorded.
  error_.reset();
  return d;
}

bool Parser::expect_end(const Cursor& c) {
  if (c.eof()) return true;
  return fail(c, "unexpected token");
}

}  // namespace kest::syntax::detail
