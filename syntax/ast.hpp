#pragma once
// Syntax nodes of the items that the macros read, and their printing back to tokens. Every node
// keeps the tokens it was parsed from (with their input spans), so printing an unchanged node
// gives back exactly its input tokens. Tokens that printing adds carry the call-site span.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "proc_macro/token.hpp"
#include "syntax/diagnostic.hpp"

namespace kest::syntax {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

// `::`, written as a joint `:` and an alone `:`.
struct PathSep {
  Punct first{':', Spacing::Joint};
  Punct second{':', Spacing::Alone};
  static PathSep at(Span span = {}) {
    return {Punct(':', Spacing::Joint, span), Punct(':', Spacing::Alone, span)};
  }
  void to_tokens(TokenStream& out) const {
    out.push(first);
    out.push(second);
  }
};

// The spans of a group whose content a node holds in parsed form.
struct GroupSpans {
  Span span;
  Span open;
  Span close;
  static GroupSpans of(const Group& g) { return {g.span(), g.span_open(), g.span_close()}; }
  Group make(Delimiter delimiter, TokenStream stream) const {
    return Group(delimiter, std::move(stream), span, open, close);
  }
};

// The invisible groups around a node that came through macro_rules as a fragment, outermost
// first; empty for a node written in place.
struct Fragment {
  std::vector<GroupSpans> groups;
  // Appends `node` to `out`, inside the groups.
  void wrap(TokenStream node, TokenStream& out) const;
};

// A list of values separated by punctuation (`,` or `::`), with an optional trailing separator.
template <class T, class P>
class Punctuated {
 public:
  struct Pair {
    T value;
    std::optional<P> punct;
  };

  bool empty() const { return pairs_.empty(); }
  std::size_t size() const { return pairs_.size(); }
  const std::vector<Pair>& pairs() const { return pairs_; }
  std::vector<Pair>& pairs() { return pairs_; }
  const T& operator[](std::size_t i) const { return pairs_[i].value; }
  T& operator[](std::size_t i) { return pairs_[i].value; }
  bool trailing_punct() const { return !pairs_.empty() && pairs_.back().punct.has_value(); }

  // Appends a value after a separator (or as the first value).
  void push_value(T value) { pairs_.push_back(Pair{std::move(value), std::nullopt}); }
  // Ends the last value with a separator.
  void push_punct(P punct) { pairs_.back().punct = std::move(punct); }
  // Appends `value`, first inserting `separator` when the list is neither empty nor ends in a
  // separator.
  void push(T value, P separator) {
    if (!pairs_.empty() && !pairs_.back().punct) pairs_.back().punct = std::move(separator);
    push_value(std::move(value));
  }

  void to_tokens(TokenStream& out) const {
    for (const Pair& p : pairs_) {
      p.value.to_tokens(out);
      if (!p.punct) continue;
      if constexpr (std::is_same_v<P, Punct>) {
        out.push(*p.punct);
      } else {
        p.punct->to_tokens(out);
      }
    }
  }

 private:
  std::vector<Pair> pairs_;
};

struct PathSegment {
  Ident ident;
  // The generic arguments as written (`<T>`, `::<T>` or `(A) -> B`); empty when there are none.
  TokenStream arguments;
  void to_tokens(TokenStream& out) const;
};

struct Path {
  std::optional<PathSep> leading_colon;
  Punctuated<PathSegment, PathSep> segments;

  // True when the path has no leading `::` and exactly one segment without generic arguments,
  // whose identifier prints as `text` (a raw identifier prints with `r#`).
  bool is_ident(std::string_view text) const;
  // Appends a segment, inserting `::` at the call site first unless the path has no segments or
  // already ends in a separator.
  void push_segment(PathSegment segment);
  void to_tokens(TokenStream& out) const;
};

enum class AttrStyle : std::uint8_t { Outer, Inner };
enum class MetaForm : std::uint8_t { Bare, List, NameValue };

struct Attribute {
  Punct pound{'#', Spacing::Alone};
  std::optional<Punct> bang;               // present on inner attributes `#![...]`
  Group brackets{Delimiter::Bracket, {}};  // the `[...]` group exactly as written
  Path path;                               // the path at the head of the brackets' content
  MetaForm form = MetaForm::Bare;
  std::optional<Group> list;  // list form: the delimited group after the path
  std::optional<Punct> eq;    // name-value form: the `=`
  TokenStream value;          // name-value form: the tokens after the `=`

  AttrStyle style() const { return bang ? AttrStyle::Inner : AttrStyle::Outer; }
  // The path of a bare-form attribute; for a list form the diagnostic "unexpected token in
  // attribute" at the list's opening delimiter, for a name-value form the same at the `=`.
  Parsed<const Path*> require_bare() const;
  // `#`, the `!` of an inner attribute, and the brackets.
  void to_tokens(TokenStream& out) const;
};

void attrs_to_tokens(const std::vector<Attribute>& attrs, TokenStream& out);

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or nothing.
struct Visibility {
  TokenStream tokens;
  bool is_inherited() const { return tokens.empty(); }
  void to_tokens(TokenStream& out) const { out.extend(tokens); }
};

struct Type {
  TokenStream tokens;
  void to_tokens(TokenStream& out) const { out.extend(tokens); }
};

// `'name`: a joint `'` and an identifier.
struct Lifetime {
  Punct apostrophe{'\'', Spacing::Joint};
  Ident ident{"static", Span()};
  Fragment fragment;  // a `$x:lifetime` fragment's invisible groups
  void to_tokens(TokenStream& out) const;
};

struct LifetimeParam {
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  std::optional<Punct> colon;
  TokenStream bounds;  // `'b + 'c`, as written
};

struct TypeParam {
  std::vector<Attribute> attrs;
  Ident ident{"T", Span()};
  std::optional<Punct> colon;
  TokenStream bounds;  // as written, possibly empty after a colon
  std::optional<Punct> eq;
  TokenStream default_type;
};

struct ConstParam {
  std::vector<Attribute> attrs;
  Ident const_token{"const", Span()};
  Ident ident{"N", Span()};
  Punct colon{':', Spacing::Alone};
  Type ty;
  std::optional<Punct> eq;
  TokenStream default_value;
};

struct GenericParam {
  std::variant<LifetimeParam, TypeParam, ConstParam> param;
  bool is_lifetime() const { return std::holds_alternative<LifetimeParam>(param); }
  // The whole parameter as written, default included.
  void to_tokens(TokenStream& out) const;
};

struct WherePredicate {
  TokenStream tokens;
  void to_tokens(TokenStream& out) const { out.extend(tokens); }
};

struct WhereClause {
  Ident where_token{"where", Span()};
  Punctuated<WherePredicate, Punct> predicates;

  // A `where` keyword at the call site and no predicates.
  static WhereClause fresh() { return WhereClause{}; }
  // Appends a predicate, first a `,` at the call site when the list is neither empty nor ends in
  // a comma.
  void push(WherePredicate predicate);
  // Nothing when there are no predicates; else `where` and the predicates with their commas.
  void to_tokens(TokenStream& out) const;
};

struct Generics {
  std::optional<Punct> lt;
  Punctuated<GenericParam, Punct> params;
  std::optional<Punct> gt;
  std::optional<WhereClause> where_clause;

  // The parameter list as written, `<...>` (no where clause).
  void to_tokens(TokenStream& out) const;
};

// The parameters as an impl declares them: `<...>` with lifetimes first, bounds kept and
// defaults dropped; nothing when there are no parameters.
struct ImplGenerics {
  const Generics* generics;
  void to_tokens(TokenStream& out) const;
};

// The parameters as arguments of the type: `<...>` with names only, lifetimes first; nothing
// when there are no parameters.
struct TypeGenerics {
  const Generics* generics;
  void to_tokens(TokenStream& out) const;
};

struct SplitGenerics {
  ImplGenerics impl_generics;
  TypeGenerics type_generics;
  const WhereClause* where_clause;  // null when there is none
};

SplitGenerics split_for_impl(const Generics& generics);
// Prints a where clause when there is one (and it has predicates).
void where_to_tokens(const WhereClause* where_clause, TokenStream& out);

struct Field {
  std::vector<Attribute> attrs;
  Visibility vis;
  std::optional<Ident> ident;  // absent for a positional field
  std::optional<Punct> colon;
  Type ty;
  std::optional<Punct> eq;  // `= value`, a default field value
  TokenStream default_value;
  void to_tokens(TokenStream& out) const;
};

enum class FieldsKind : std::uint8_t { Named, Unnamed, Unit };

struct Fields {
  FieldsKind kind = FieldsKind::Unit;
  GroupSpans group;  // the `{...}` or `(...)` group, for named and positional fields
  Punctuated<Field, Punct> fields;

  bool empty() const { return fields.empty(); }
  std::size_t size() const { return fields.size(); }
  const Field& operator[](std::size_t i) const { return fields[i]; }
  // The group with the fields, or nothing for a unit body.
  void to_tokens(TokenStream& out) const;
};

struct Variant {
  std::vector<Attribute> attrs;
  Visibility vis;
  Ident ident{"V", Span()};
  Fields fields;
  std::optional<Punct> eq;
  TokenStream discriminant;  // the expression after `=`
  void to_tokens(TokenStream& out) const;
};

enum class BodyKind : std::uint8_t { Struct, Enum, Union };

struct DeriveTarget {
  std::vector<Attribute> attrs;
  Visibility vis;
  Ident keyword{"struct", Span()};  // `struct`, `enum` or `union`
  Ident ident{"S", Span()};
  Generics generics;
  BodyKind kind = BodyKind::Struct;
  Fields fields;  // struct and union bodies
  GroupSpans variants_group;
  Punctuated<Variant, Punct> variants;  // enum body
  std::optional<Punct> semi;            // the `;` of a unit or tuple struct

  // The span of the first token the target prints: the `#` of its first attribute, else the
  // first token of its visibility, else its keyword (spans cannot be joined).
  Span whole_span() const;
  void to_tokens(TokenStream& out) const;
};

struct FnArg {
  std::vector<Attribute> attrs;
  bool is_receiver = false;  // `self`, `&self`, `&'a mut self`, `mut self`, `self: Type`
  TokenStream tokens;        // the parameter after its attributes, as written
  void to_tokens(TokenStream& out) const;
};

struct Signature {
  TokenStream qualifiers;  // `const`, `async`, `unsafe`, `safe`, `extern "abi"`, as written
  Ident fn_token{"fn", Span()};
  Ident ident{"f", Span()};
  Generics generics;  // its where clause is printed after the result type
  GroupSpans paren;
  Punctuated<FnArg, Punct> inputs;
  TokenStream output;  // `-> Type` as written; empty for the unit result
  void to_tokens(TokenStream& out) const;
};

struct Block {
  GroupSpans brace;
  std::vector<Attribute> inner_attrs;
  TokenStream stmts;  // the statements, as written
  Fragment fragment;  // a `$body:block` fragment's invisible groups around the braces
  // A brace group holding the inner attributes and then the statements.
  void to_tokens(TokenStream& out) const;
};

struct FnItem {
  std::vector<Attribute> attrs;
  Visibility vis;
  Signature sig;
  Block block;
  void to_tokens(TokenStream& out) const;
};

// A positional field's index, written as an unsuffixed integer literal.
struct Index {
  std::uint32_t index = 0;
  Span span;
  void to_tokens(TokenStream& out) const { out.push(Literal::unsuffixed(index, span)); }
};

// The parser's field index for a zero-based position, at the call site. Positions from
// 4294967295 up do not fit and end the call with a panic.
Index index_from_position(std::size_t position);

// What follows `self.` in a field access: an identifier or a positional index.
struct Member {
  std::variant<Ident, Index> member;
  void to_tokens(TokenStream& out) const;
};

// Parses the whole input; tokens left over are an error.
Parsed<DeriveTarget> parse_derive_target(TokenStream input);
Parsed<FnItem> parse_fn_item(TokenStream input);
Parsed<Path> parse_path(const TokenStream& input);
Parsed<PathSegment> parse_path_segment(const TokenStream& input);
Parsed<WherePredicate> parse_where_predicate(const TokenStream& input);

// `parse<Node>(tokens)`: the parse of a whole stream as one node of the given kind.
template <class Node>
Parsed<Node> parse(const TokenStream& input);
template <>
inline Parsed<Path> parse<Path>(const TokenStream& input) {
  return parse_path(input);
}
template <>
inline Parsed<PathSegment> parse<PathSegment>(const TokenStream& input) {
  return parse_path_segment(input);
}
template <>
inline Parsed<WherePredicate> parse<WherePredicate>(const TokenStream& input) {
  return parse_where_predicate(input);
}

}  // namespace kest::syntax
