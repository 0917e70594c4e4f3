#pragma once
// The parser's internals, shared by the syntax/*.cpp files and not meant for the generators.
//
// A Cursor walks one token stream; a group is entered with a new cursor over its content, whose
// end is the group's closing delimiter. The Parser holds the first error. Syntax that nodes keep
// only as tokens (types, bounds, expressions, patterns) is skipped: a skip function advances the
// cursor over exactly one such piece, and the caller copies the tokens it passed. Every function
// that may fail returns false after recording its diagnostic.
//
// Nothing here recurses with the input: the skip functions run on a stack of steps (see Step),
// and the other functions nest a fixed number of levels at most (an item, its fields, a field).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/diagnostic.hpp"

namespace kest::syntax::detail {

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
  std::size_t lifetime_width(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    if (!t) return 0;
    if (const Punct* p = t->punct()) {
      return p->as_char() == '\'' && p->is_joint() && ident(n + 1) ? 2 : 0;
    }
    return t->group() && t->group()->delimiter() == Delimiter::None ? fragment_lifetime_width(n)
                                                                    : 0;
  }
  bool is_lifetime(std::size_t n = 0) const { return lifetime_width(n) != 0; }
  void bump_lifetime() { bump(lifetime_width()); }
  // How many tokens the literal at offset `n` takes, `-` included: 1 for a literal or a fragment
  // holding one (a `$x:literal` may be negative), 2 for `-` and either; 0 when there is none.
  std::size_t literal_width(std::size_t n = 0) const {
    const TokenTree* t = peek(n);
    if (!t) return 0;
    if (t->literal()) return 1;
    if (const Punct* p = t->punct(); !p || p->as_char() != '-') {
      return t->group() && t->group()->delimiter() == Delimiter::None ? fragment_literal_width(n)
                                                                      : 0;
    }
    return literal(n + 1) || group(Delimiter::None, n + 1) ? fragment_literal_width(n) : 0;
  }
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
  // The two widths when a fragment stands at `n` (or, for a literal, after a `-` there).
  std::size_t fragment_lifetime_width(std::size_t n) const;
  std::size_t fragment_literal_width(std::size_t n) const;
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

// A piece of syntax that a skip still has to pass, or the rest of one that it is passing. The skip
// functions keep these on a stack instead of calling one another, so that nesting in the input
// (`Option<Option<...>>`, `((...))`, `&&T`, `fn() -> fn() -> T`) never deepens the call stack: a
// step passes what it can, pushes what comes after it, and names what comes first (`go`), which
// runs at once.
struct Step {
  enum class Kind : std::uint8_t {
    // types and bounds (types.cpp); `flag`: whether `+` may join bounds (`dyn A + B`)
    Type,
    TypeTail,      // after a type path: a macro's `!(...)`, `+ bounds`
    TypeListItem,  // in `(...)` of types: a type, or the end
    TypeListSep,   // in `(...)` of types: `,` and more, or the end
    ArrayRest,     // in `[T ...]`: `; length`, or the end
    QselfPath,     // after `<T as Tr>` in a type: `::name`, its arguments, more segments
    FnPointer,     // `unsafe extern "abi" fn(...) -> T`
    FnParam,       // in a function pointer's `(...)`: a parameter, or the end
    FnParamSep,
    ReturnType,  // `-> Type`, or nothing
    ForType,     // after `for<...>` in a type: a function pointer or a trait object
    Bounds,      // bounds joined by `+` (with `flag`), maybe none
    ImplBounds,  // the same, at least one
    BoundsNext,  // after a bound: `+` and more
    Bound,
    ParenBoundEnd,   // in `(...)` around bounds: the end
    BoundModifiers,  // `~const`, `?`, `async`, ..., then `for<...>` and the trait's path
    BoundPath,
    Binder,  // `for<...>`
    BinderItem,
    BinderSep,
    Qself,  // `<T as Trait>` or `<T>`
    QselfAs,
    QselfEnd,
    // paths (paths.cpp)
    SegmentArgs,  // after a segment's name: `<...>`, `::<...>`, `(A, B) -> C`, or nothing
    GenericArgs,  // at `<`
    GenericArgsItem,
    GenericArgsSep,
    GenericArg,
    GenericArgRest,  // after a leading name and its arguments: `= value`, `: bounds`, a type's rest
    PathRest,        // `::segment` parts
    TypePath,
    // expressions and patterns (expressions.cpp)
    Expr,  // `flag`: whether an operand comes next; `mark`: where the expression began
    ClosureParams,
    ClosureItem,
    ClosureAfterPattern,  // `mark`: where the pattern began
    ClosureSep,
    Pattern,
    None,  // no step: what a step leaves when nothing is to follow it at once
  };
  Kind kind;
  bool flag = false;
  std::uint32_t cursor = 0;  // which of the skip's cursors the step reads
  const TokenTree* mark = nullptr;
};

class Parser {
 public:
  // Records `text` at `span` unless an error is already recorded; returns false for `return`.
  bool fail(Span span, std::string text);
  bool fail(const Cursor& c, std::string text) { return fail(c.span(), std::move(text)); }
  bool failed() const { return error_.has_value(); }
  Diagnostic take_error();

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
  bool skip_segment_args(Cursor& c) { return skip(c, Step::Kind::SegmentArgs); }
  // A type path: optional `::`, segments with arguments.
  bool skip_type_path(Cursor& c) { return skip(c, Step::Kind::TypePath); }

  // --- types and bounds (types.cpp)
  bool skip_type(Cursor& c, bool allow_plus) {
    return pass_simple_type(c, allow_plus) || skip(c, Step::Kind::Type, allow_plus);
  }
  // Bounds joined by `+` (a trailing `+` allowed); with `allow_plus` false, one bound at most.
  // Zero bounds are fine.
  bool skip_bounds(Cursor& c, bool allow_plus) { return skip(c, Step::Kind::Bounds, allow_plus); }
  bool skip_lifetime_bounds(Cursor& c);
  // `for<...>`
  bool skip_binder(Cursor& c) { return skip(c, Step::Kind::Binder); }

  // --- expressions and patterns (expressions.cpp)
  // An expression up to the next top-level `,` or the end; empty is an error.
  bool skip_expr(Cursor& c) { return skip(c, Step::Kind::Expr, true); }
  // A pattern up to a top-level `,`, `|`, a `:` that is not part of `::`, or the end.
  bool skip_pattern(Cursor& c) { return skip(c, Step::Kind::Pattern); }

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
  // --- the skip functions' stack (skip.cpp)
  // Runs steps from one of `kind` at `c` until none is left, then moves `c` past what they passed.
  bool skip(Cursor& c, Step::Kind kind, bool flag = false);
  // Each passes what step `s` stands for, pushes the steps that follow and names (`go`) the one
  // that runs next; false on a failure.
  bool type_step(const Step& s);
  bool path_step(const Step& s);
  bool expr_step(const Step& s);
  Cursor& at(const Step& s) { return cursors_[s.cursor]; }
  // Pushes a step on the cursor of `s`, to run once those above it are done.
  void then(const Step& s, Step::Kind kind, bool flag = false, const TokenTree* mark = nullptr) {
    push(Step{kind, flag, s.cursor, mark});
  }
  // Names the step on the cursor of `s` that runs next, at once; true, for `return`.
  bool go(const Step& s, Step::Kind kind, bool flag = false, const TokenTree* mark = nullptr) {
    next_ = stored(Step{kind, flag, s.cursor, mark});
    return true;
  }
  bool go_inside(std::uint32_t cursor, Step::Kind kind, bool flag = false) {
    next_ = stored(Step{kind, flag, cursor, nullptr});
    return true;
  }
  // A cursor over the content of `group` (references to cursors are invalid after it); the step
  // that finds the content's end calls `leave`.
  std::uint32_t enter(const Group& group);
  void inside(std::uint32_t cursor, Step::Kind kind, bool flag = false) {
    push(Step{kind, flag, cursor, nullptr});
  }
  // The stack of steps keeps its room from one skip to the next; only growing it is a call. A
  // step is stored as two words and read back as two (a step is mostly read right after it was
  // written, and a wide read of narrower writes would wait for them).
  struct StoredStep {
    std::uint64_t head;  // kind, flag and cursor
    const TokenTree* mark;
  };
  static StoredStep stored(const Step& step) {
    return StoredStep{static_cast<std::uint64_t>(step.kind) |
                          static_cast<std::uint64_t>(step.flag) << 8 |
                          static_cast<std::uint64_t>(step.cursor) << 32,
                      step.mark};
  }
  static Step loaded(const StoredStep& stored) {
    const std::uint64_t head = stored.head;
    const TokenTree* mark = stored.mark;
    return Step{static_cast<Step::Kind>(head & 0xff), ((head >> 8) & 1) != 0,
                static_cast<std::uint32_t>(head >> 32), mark};
  }
  void push(const Step& step) {
    if (step_count_ == steps_.size()) grow_steps();
    steps_[step_count_++] = stored(step);
  }
  Step pop() { return loaded(steps_[--step_count_]); }
  void grow_steps();
  void leave() { cursors_.pop_back(); }
  // Pieces of the steps, which also let the common shapes pass without steps of their own.
  // After a type: a macro's `!(...)`, then `+` and more bounds (with `allow_plus`).
  bool type_tail(const Step& s, Cursor& c, bool allow_plus);
  bool bounds_next(const Step& s, Cursor& c, bool allow_plus);
  // After a generic argument's leading name: `= value`, `: bounds`, or the rest of a type.
  bool generic_arg_rest(const Step& s, Cursor& c);
  // After a path segment's name: further `::name` segments while none takes arguments; true
  // when it stops at a segment's arguments (`<`, `::<`, `(`), which take steps.
  static bool pass_plain_segments(Cursor& c);
  // A path without arguments, maybe behind references (`u8`, `&'a str`), that nothing continues;
  // false (and nothing passed) for any other type.
  static bool pass_simple_type(Cursor& c, bool allow_plus);
  // A lifetime, a bare constant or a path without arguments, followed by `,` or `>`; false (and
  // nothing passed) for any other argument.
  bool pass_simple_generic_arg(Cursor& c);
  // A lifetime, a fragment or a trait's path without modifiers or arguments; false (and nothing
  // passed) for any other bound.
  static bool pass_simple_bound(Cursor& c);
  // After an item of a list that `close` ends: `,` and then `next`, or `close` (which `next`
  // reads).
  bool comma_or(const Step& s, char close, Step::Kind next);
  // After an item of a list that fills a group: `,` and then `next`, or the group's end.
  bool comma_or_end(const Step& s, Step::Kind next);

  bool bound_start(const Cursor& c) const;
  bool parse_plain_mod_path(Cursor& c, Path& out);
  // A const argument written bare: a literal, a negated literal (either maybe a fragment) or a
  // block. False (and nothing consumed) when none stands at `c`.
  bool skip_bare_const_arg(Cursor& c);
  bool parse_generic_param(Cursor& c, GenericParam& out);
  bool parse_fields(const Group& group, FieldsKind kind, Fields& out);
  bool parse_field(Cursor& c, FieldsKind kind, Field& out);
  bool parse_variant(Cursor& c, Variant& out);
  bool parse_fn_arg(Cursor& c, FnArg& out);
  bool parse_block(const Group& group, Block& out);

  std::optional<Diagnostic> error_;
  std::vector<StoredStep> steps_;  // the first step_count_ are the stack
  std::size_t step_count_ = 0;
  StoredStep next_{};  // what a step names to run at once (kind None: nothing)
  std::vector<Cursor> cursors_;
};

// Whether `tokens` are `crate`, `self`, `super` or `in path`: the content of a visibility's
// parentheses.
bool is_restriction(const TokenStream& tokens);

}  // namespace kest::syntax::detail
