#pragma once
// The parser's internals, shared by the syntax/*.cpp files and not meant for the generators.
//
// A Cursor walks one token stream; a group is entered with a new cursor over its content, whose
// end is the group's closing delimiter. The Parser holds the first error and the nesting depth.
// Syntax that nodes keep only as tokens (types, bounds, expressions, patterns) is skipped: a
// skip function advances the cursor over exactly one such piece, and the caller copies the
// tokens it passed. Every function that may fail returns false after recording its diagnostic.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/diagnostic.hpp"

namespace kest::syntax::detail {

// How deep types, bounds, generic arguments and expressions may nest inside one another.
inline constexpr int kMaxNesting = 128;

class Cursor {
 public:
  // A cursor over `stream`; running out of tokens reports at `end`.
  Cursor(const TokenStream& stream, Span end)
      : cur_(stream.trees().data()), end_(stream.trees().data() + stream.size()), end_span_(end) {}
  // A cursor over the content of `group`, ending at its closing delimiter.
  static Cursor into(const Group& group) { return Cursor(group.stream(), group.span_close()); }

  bool eof() const { return cur_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - cur_); }
  const TokenTree* peek(std::size_t n = 0) const { return n < remaining() ? cur_ + n : nullptr; }
  const TokenTree* position() const { return cur_; }
  void bump(std::size_t n = 1) { cur_ += n < remaining() ? n : remaining(); }
  void bump_to_end() { cur_ = end_; }
  // The span of the current token, or the end span when there is none.
  Span span() const { return eof() ? end_span_ : cur_->span(); }

  const Punct* punct(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    return t ? t->punct() : nullptr;
  }
  const Ident* ident(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    return t ? t->ident() : nullptr;
  }
  const Literal* literal(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    return t ? t->literal() : nullptr;
  }
  const Group* group(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    return t ? t->group() : nullptr;
  }
  const Group* group(Delimiter delimiter, std::size_t n = 0) const {
    const Group* g = group(n);
    return g && g->delimiter() == delimiter ? g : nullptr;
  }

  bool is_punct(char ch, std::size_t n = 0) const {
    const Punct* p = punct(n);
    return p && p->as_char() == ch;
  }
  // A plain identifier spelled `keyword` (never a raw one).
  bool is_keyword(std::string_view keyword, std::size_t n = 0) const {
    const Ident* i = ident(n);
    return i && i->is_keyword(keyword);
  }
  // `::`: a joint `:` followed by a `:`.
  bool is_path_sep(std::size_t n = 0) const {
    const Punct* p = punct(n);
    return p && p->as_char() == ':' && p->is_joint() && is_punct(':', n + 1);
  }
  // A `:` that is not the start of `::`.
  bool is_colon(std::size_t n = 0) const { return is_punct(':', n) && !is_path_sep(n); }
  // The content of the invisible group at offset `n`, looked through nested ones, or null when
  // none stands there. A macro_rules fragment (`$x:lifetime`, `$x:path`, `$x:ty`, `$x:literal`,
  // ...) arrives so; wherever a node may stand, such a group holding exactly that node counts as
  // the node, and as one token.
  const TokenStream* fragment(std::size_t n = 0) const;
  // How many tokens the lifetime at offset `n` takes: 2 for `'name` (a joint `'` and an
  // identifier), 1 for a fragment holding one, 0 when there is none.
  std::size_t lifetime_width(std::size_t n = 0) const;
  bool is_lifetime(std::size_t n = 0) const { return lifetime_width(n) != 0; }
  void bump_lifetime() { bump(lifetime_width()); }
  // How many tokens the literal at offset `n` takes, `-` included: 1 for a literal or a fragment
  // holding one (a `$x:literal` may be negative), 2 for `-` and either; 0 when there is none.
  std::size_t literal_width(std::size_t n = 0) const;
  // `->`
  bool is_arrow(std::size_t n = 0) const {
    const Punct* p = punct(n);
    return p && p->as_char() == '-' && p->is_joint() && is_punct('>', n + 1);
  }
  // `...`
  bool is_ellipsis(std::size_t n = 0) const;
  // `#[...]` (outer attribute start).
  bool is_outer_attr(std::size_t n = 0) const {
    return is_punct('#', n) && group(Delimiter::Bracket, n + 1);
  }
  // `#![...]` (inner attribute start).
  bool is_inner_attr(std::size_t n = 0) const {
    return is_punct('#', n) && is_punct('!', n + 1) && group(Delimiter::Bracket, n + 2);
  }
  // How many values a comma-separated list from here has at most (for reserving).
  std::size_t count_commas() const;

  // The tokens from `from` (a position of this cursor) up to the current one.
  TokenStream since(const TokenTree* from) const;

 private:
  const TokenTree* cur_;
  const TokenTree* end_;
  Span end_span_;
};

// What is inside any number of invisible groups that alone fill `stream` or `group` (a fragment
// standing for a whole node, such as the content of `#[$m]`).
const TokenStream& look_through_invisible(const TokenStream& stream);
const Group& look_through_invisible(const Group& group);
// The content of the invisible group `group` and of those nested alone in it, recording each
// group's spans in `fragment` so that printing can put them back.
const TokenStream& unwrap_fragment(const Group& group, Fragment& fragment);

class Parser {
 public:
  // Records `text` at `span` unless an error is already recorded; returns false for `return`.
  bool fail(Span span, std::string text);
  bool fail(const Cursor& c, std::string text) { return fail(c.span(), std::move(text)); }
  bool failed() const { return error_.has_value(); }
  Diagnostic take_error();

  // One level of nesting for as long as it lives; `ok()` is false past the limit.
  class Nest {
   public:
    Nest(Parser& parser, const Cursor& c);
    ~Nest() { --parser_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    bool ok() const { return ok_; }

   private:
    Parser& parser_;
    bool ok_;
  };

  // Fails with "unexpected token" unless the cursor is at its end.
  bool expect_end(const Cursor& c);

  // --- attributes and visibility (attributes.cpp)
  bool parse_attribute(Cursor& c, Attribute& out);
  bool parse_outer_attrs(Cursor& c, std::vector<Attribute>& out);
  bool parse_inner_attrs(Cursor& c, std::vector<Attribute>& out);
  // Skips outer attributes without keeping them (inside expressions, patterns, fn pointers).
  void skip_outer_attrs(Cursor& c);
  void parse_visibility(Cursor& c, Visibility& out);

  // --- paths (paths.cpp)
  // A path as a node: optional leading `::`, segments with their generic arguments.
  bool parse_path(Cursor& c, Path& out);
  bool parse_path_segment(Cursor& c, PathSegment& out);
  // A path whose segments take no arguments (attribute paths, `pub(in path)`); any identifier is
  // a segment. A `$p:path` fragment holding such a path stands for it.
  bool parse_mod_path(Cursor& c, Path& out);
  // The arguments after a segment's identifier in a type path: `<...>`, `::<...>`, or
  // `(A, B) -> C`; nothing is fine.
  bool skip_segment_args(Cursor& c);
  // `<` generic arguments `>`.
  bool skip_generic_args(Cursor& c);
  // After a first segment: further `::segment` parts.
  bool skip_path_rest(Cursor& c);
  // A type path: optional `::`, segments with arguments.
  bool skip_type_path(Cursor& c);

  // --- types and bounds (types.cpp)
  bool skip_type(Cursor& c, bool allow_plus);
  // Bounds joined by `+` (a trailing `+` allowed); with `allow_plus` false, one bound at most.
  // Zero bounds are fine; `count` receives how many there were.
  bool skip_bounds(Cursor& c, bool allow_plus, std::size_t* count = nullptr);
  bool skip_lifetime_bounds(Cursor& c);
  // `for<...>`
  bool skip_binder(Cursor& c);
  // `<Type as Trait>` or `<Type>`, the start of a qualified path.
  bool skip_qself(Cursor& c);

  // --- expressions and patterns (expressions.cpp)
  // An expression up to the next top-level `,` or the end; empty is an error.
  bool skip_expr(Cursor& c);
  // A pattern up to a top-level `,`, `|`, a `:` that is not part of `::`, or the end.
  bool skip_pattern(Cursor& c);

  // --- generics (generics.cpp)
  bool parse_generics(Cursor& c, Generics& out);
  bool parse_where_clause(Cursor& c, WhereClause& out);
  bool parse_where_predicate(Cursor& c, WherePredicate& out);

  // --- items (items.cpp, fn_item.cpp)
  bool parse_derive_target(Cursor& c, DeriveTarget& out);
  bool parse_fn_item(Cursor& c, FnItem& out);

  // A comma-separated list filling the content of `group`, a trailing comma allowed; each value
  // is parsed in place (nodes are large enough for a move to show) by `one(cursor, value)`.
  template <class T, class One>
  bool parse_comma_list(const Group& group, Punctuated<T, Punct>& out, One one) {
    Cursor in = Cursor::into(group);
    out.pairs().reserve(in.count_commas() + 1);
    while (!in.eof()) {
      if (!one(in, out.pairs().emplace_back().value)) return false;
      if (in.is_punct(',')) {
        out.push_punct(*in.punct());
        in.bump();
      } else if (!in.eof()) {
        return fail(in, "expected `,`");
      }
    }
    return true;
  }

 private:
  bool bound_start(const Cursor& c) const;
  bool skip_bound(Cursor& c);
  bool skip_fn_pointer(Cursor& c);
  bool skip_type_tail(Cursor& c, bool allow_plus);
  bool skip_generic_arg(Cursor& c);
  bool parse_plain_mod_path(Cursor& c, Path& out);
  bool skip_closure_params(Cursor& c);
  // A const argument written bare: a literal, a negated literal (either maybe a fragment) or a
  // block. False (and nothing consumed) when none stands at `c`.
  bool skip_bare_const_arg(Cursor& c);
  // `-> Type` when it stands at `c`; nothing is fine.
  bool skip_return_type(Cursor& c);
  bool parse_generic_param(Cursor& c, GenericParam& out);
  bool parse_fields(const Group& group, FieldsKind kind, Fields& out);
  bool parse_field(Cursor& c, FieldsKind kind, Field& out);
  bool parse_variant(Cursor& c, Variant& out);
  bool parse_fn_arg(Cursor& c, FnArg& out);
  bool parse_block(const Group& group, Block& out);

  std::optional<Diagnostic> error_;
  int depth_ = 0;
};

// Whether `tokens` are `crate`, `self`, `super` or `in path`: the content of a visibility's
// parentheses.
bool is_restriction(const TokenStream& tokens);

}  // namespace kest::syntax::detail
