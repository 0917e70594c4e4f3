// Printing nodes back to tokens, and the split of generics for an impl.

#include <variant>

#include "proc_macro/context.hpp"
#include "syntax/ast.hpp"

namespace kest::syntax {

namespace {

// For tokens that have no counterpart in the input.
Punct call_site(char ch) {
  return Punct(ch, Spacing::Alone, Span::call_site());
}

// A where clause exactly as parsed: the keyword even without predicates.
void where_as_written(const std::optional<WhereClause>& where_clause, TokenStream& out) {
  if (!where_clause) return;
  out.push(where_clause->where_token);
  where_clause->predicates.to_tokens(out);
}

// `= value` when there is a value (or an `=` was parsed).
void value_to_tokens(const std::optional<Punct>& eq, const TokenStream& value, TokenStream& out) {
  if (!eq && value.empty()) return;
  out.push(eq ? *eq : call_site('='));
  out.extend(value);
}

// The frame shared by impl and type generics: lifetimes first, each parameter with its own
// comma, a call-site comma where the reordering leaves a parameter without one before the next.
template <class PrintParam>
void reordered_to_tokens(const Generics& g, TokenStream& out, PrintParam print) {
  // Prints nothing for a written but empty `<>`, where Generics::to_tokens keeps the brackets.
  if (g.params.empty()) return;
  using Pair = Punctuated<GenericParam, Punct>::Pair;
  // Points into g.params and copies no parameter; the pointers last only for this call, during
  // which g does not change.
  std::vector<const Pair*> ordered;
  ordered.reserve(g.params.size());
  // Two passes keep the written order within each kind: `<T, 'a, U>` is printed in the order `'a`,
  // `T`, `U`.
  for (const Pair& p : g.params.pairs()) {
    if (p.value.is_lifetime()) ordered.push_back(&p);
  }
  for (const Pair& p : g.params.pairs()) {
    if (!p.value.is_lifetime()) ordered.push_back(&p);
  }
  out.push(g.lt ? *g.lt : call_site('<'));
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    print(ordered[i]->value, out);
    // For `<T, 'a>`, the comma belongs to `T`. `'a` now comes first and has none, so it gets a
    // call-site comma; `T` keeps its own, giving `<'a, T,>`.
    if (ordered[i]->punct) {
      out.push(*ordered[i]->punct);
    } else if (i + 1 < ordered.size()) {
      out.push(call_site(','));
    }
  }
  out.push(g.gt ? *g.gt : call_site('>'));
}

}  // namespace

void Fragment::wrap(TokenStream node, TokenStream& out) const {
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    TokenStream wrapped;
    wrapped.push(g->make(Delimiter::None, std::move(node)));
    node = std::move(wrapped);
  }
  out.extend(std::move(node));
}

void Lifetime::to_tokens(TokenStream& out) const {
  TokenStream tokens;
  tokens.push(apostrophe);
  tokens.push(ident);
  fragment.wrap(std::move(tokens), out);
}

void PathSegment::to_tokens(TokenStream& out) const {
  out.push(ident);
  out.extend(arguments);
}

// True only for a single plain name: `::serde`, `a::serde` and `serde<T>` all fail for the text
// `serde`.
bool Path::is_ident(std::string_view text) const {
  return !leading_colon && segments.size() == 1 && segments[0].arguments.empty() &&
         segments[0].ident.is(text);
}

void Path::push_segment(PathSegment segment) {
  segments.push(std::move(segment), PathSep::at(Span::call_site()));
}

void Path::to_tokens(TokenStream& out) const {
  if (leading_colon) leading_colon->to_tokens(out);
  segments.to_tokens(out);
}

// Yields a pointer into this attribute, so the attribute must outlive the result. Otherwise the
// error points at the first token that should not be there: the opening delimiter in
// `#[name(..)]`, the `=` in `#[name = v]`, or the attribute's own bracket when that token is not
// stored.
Parsed<const Path*> Attribute::require_bare() const {
  switch (form) {
    case MetaForm::Bare:
      return &path;
    case MetaForm::List:
      return unexpected(Diagnostic::at(list ? list->span_open() : brackets.span_open(),
                                       "unexpected token in attribute"));
    case MetaForm::NameValue:
      return unexpected(
          Diagnostic::at(eq ? eq->span() : brackets.span_open(), "unexpected token in attribute"));
  }
  // Reached only by a value outside the three cases above.
  return &path;
}

// Prints the stored bracket group as it stands. The path, form, list and eq members are not
// consulted, so changing them does not change the output.
void Attribute::to_tokens(TokenStream& out) const {
  out.push(pound);
  if (bang) out.push(*bang);
  out.push(brackets);
}

void attrs_to_tokens(const std::vector<Attribute>& attrs, TokenStream& out) {
  for (const Attribute& a : attrs) a.to_tokens(out);
}

// The full form, as used in a declaration: defaults are kept, and a parsed colon is printed even
// when no bounds follow it. ImplGenerics and TypeGenerics print reduced forms of the same
// parameter.
void GenericParam::to_tokens(TokenStream& out) const {
  if (const auto* l = std::get_if<LifetimeParam>(&param)) {
    attrs_to_tokens(l->attrs, out);
    l->lifetime.to_tokens(out);
    if (l->colon) out.push(*l->colon);
    out.extend(l->bounds);
  } else if (const auto* t = std::get_if<TypeParam>(&param)) {
    attrs_to_tokens(t->attrs, out);
    out.push(t->ident);
    if (t->colon) out.push(*t->colon);
    out.extend(t->bounds);
    if (t->eq) out.push(*t->eq);
    out.extend(t->default_type);
  } else {
    // The last alternative is fetched unchecked by the branches above; std::get throws if the
    // variant holds anything else.
    const auto& c = std::get<ConstParam>(param);
    attrs_to_tokens(c.attrs, out);
    out.push(c.const_token);
    out.push(c.ident);
    out.push(c.colon);
    c.ty.to_tokens(out);
    if (c.eq) out.push(*c.eq);
    out.extend(c.default_value);
  }
}

void WhereClause::push(WherePredicate predicate) {
  predicates.push(std::move(predicate), call_site(','));
}

void WhereClause::to_tokens(TokenStream& out) const {
  // A clause without predicates vanishes together with its keyword. where_as_written is the
  // counterpart that keeps a lone `where`, for printing an item back unchanged.
  if (predicates.empty()) return;
  out.push(where_token);
  predicates.to_tokens(out);
}

void Generics::to_tokens(TokenStream& out) const {
  // A parsed `<>` is kept because lt is set. Parameters added to an item that had no brackets get
  // call-site ones. The where clause is left to the caller, since its place depends on the kind of
  // item.
  if (!lt && params.empty()) return;
  out.push(lt ? *lt : call_site('<'));
  params.to_tokens(out);
  out.push(gt ? *gt : call_site('>'));
}

// Drops defaults, which Rust does not allow in an impl header: `<T: Clone = u8, const N: usize =
// 3>` becomes `<T: Clone, const N: usize>`.
void ImplGenerics::to_tokens(TokenStream& out) const {
  reordered_to_tokens(*generics, out, [](const GenericParam& param, TokenStream& o) {
    if (const auto* l = std::get_if<LifetimeParam>(&param.param)) {
      attrs_to_tokens(l->attrs, o);
      l->lifetime.to_tokens(o);
      // Decided by the bounds and not by the colon, so `T:` is reduced to `T`, and bounds stored
      // without a colon gain one.
      if (!l->bounds.empty()) {
        o.push(l->colon ? *l->colon : call_site(':'));
        o.extend(l->bounds);
      }
    } else if (const auto* t = std::get_if<TypeParam>(&param.param)) {
      attrs_to_tokens(t->attrs, o);
      o.push(t->ident);
      if (!t->bounds.empty()) {
        o.push(t->colon ? *t->colon : call_site(':'));
        o.extend(t->bounds);
      }
    } else {
      const auto& c = std::get<ConstParam>(param.param);
      attrs_to_tokens(c.attrs, o);
      o.push(c.const_token);
      o.push(c.ident);
      o.push(c.colon);
      c.ty.to_tokens(o);
    }
  });
}

// Names only, as they stand after the type's own name: `<'a, T: Clone, const N: usize>` becomes
// `<'a, T, N>`. Attributes, bounds and defaults are dropped.
void TypeGenerics::to_tokens(TokenStream& out) const {
  reordered_to_tokens(*generics, out, [](const GenericParam& param, TokenStream& o) {
    if (const auto* l = std::get_if<LifetimeParam>(&param.param)) {
      l->lifetime.to_tokens(o);
    } else if (const auto* t = std::get_if<TypeParam>(&param.param)) {
      o.push(t->ident);
    } else {
      o.push(std::get<ConstParam>(param.param).ident);
    }
  });
}

// Copies nothing: all three parts refer to `generics`, which must outlive them and stay unchanged
// while they are in use. The where pointer is null when there is no clause.
SplitGenerics split_for_impl(const Generics& generics) {
  return SplitGenerics{ImplGenerics{&generics}, TypeGenerics{&generics},
                       generics.where_clause ? &*generics.where_clause : nullptr};
}

void where_to_tokens(const WhereClause* where_clause, TokenStream& out) {
  // Takes the pointer from split_for_impl, so null is an ordinary case and prints nothing.
  if (where_clause) where_clause->to_tokens(out);
}

void Field::to_tokens(TokenStream& out) const {
  attrs_to_tokens(attrs, out);
  vis.to_tokens(out);
  // A tuple field has no name, and then no colon is printed either.
  if (ident) {
    out.push(*ident);
    out.push(colon ? *colon : call_site(':'));
  }
  ty.to_tokens(out);
  value_to_tokens(eq, default_value, out);
}

void Fields::to_tokens(TokenStream& out) const {
  // Unit prints no group at all, while an empty named or unnamed list still prints `{}` or `()`.
  if (kind == FieldsKind::Unit) return;
  TokenStream inner;
  fields.to_tokens(inner);
  out.push(group.make(kind == FieldsKind::Named ? Delimiter::Brace : Delimiter::Parenthesis,
                      std::move(inner)));
}

void Variant::to_tokens(TokenStream& out) const {
  attrs_to_tokens(attrs, out);
  vis.to_tokens(out);
  out.push(ident);
  fields.to_tokens(out);
  // The discriminant follows the fields, as in `A(u8) = 3`.
  value_to_tokens(eq, discriminant, out);
}

// Gives the span of the item's first token and not one that covers the item: the first attribute's
// `#`, else the first visibility token, else the keyword.
Span DeriveTarget::whole_span() const {
  if (!attrs.empty()) return attrs.front().pound.span();
  if (!vis.tokens.empty()) return vis.tokens[0].span();
  return keyword.span();
}

void DeriveTarget::to_tokens(TokenStream& out) const {
  attrs_to_tokens(attrs, out);
  vis.to_tokens(out);
  out.push(keyword);
  out.push(ident);
  generics.to_tokens(out);
  switch (kind) {
    case BodyKind::Struct:
      // The place of the where clause depends on the fields: before the braces in `struct S<T>
      // where T: X {}`, but after the parentheses in `struct S<T>(T) where T: X;`.
      switch (fields.kind) {
        case FieldsKind::Named:
          where_as_written(generics.where_clause, out);
          fields.to_tokens(out);
          // A braced struct ends here; the other two forms go on to the semicolon.
          return;
        case FieldsKind::Unnamed:
          // The only place a tuple struct can have its where clause.
          fields.to_tokens(out);
          where_as_written(generics.where_clause, out);
          break;
        case FieldsKind::Unit:
          where_as_written(generics.where_clause, out);
          break;
      }
      out.push(semi ? *semi : call_site(';'));
      return;
    case BodyKind::Enum: {
      where_as_written(generics.where_clause, out);
      // The group is rebuilt from the variant nodes, so changes made to them show in the output.
      TokenStream inner;
      variants.to_tokens(inner);
      out.push(variants_group.make(Delimiter::Brace, std::move(inner)));
      return;
    }
    case BodyKind::Union:
      where_as_written(generics.where_clause, out);
      fields.to_tokens(out);
      return;
  }
}

void FnArg::to_tokens(TokenStream& out) const {
  attrs_to_tokens(attrs, out);
  out.extend(tokens);
}

void Signature::to_tokens(TokenStream& out) const {
  out.extend(qualifiers);
  out.push(fn_token);
  out.push(ident);
  generics.to_tokens(out);
  TokenStream params;
  inputs.to_tokens(params);
  out.push(paren.make(Delimiter::Parenthesis, std::move(params)));
  out.extend(output);
  // Generics::to_tokens leaves the clause out because it must follow the return type: `fn f<T>()
  // -> R where T: X`.
  where_as_written(generics.where_clause, out);
}

void Block::to_tokens(TokenStream& out) const {
  TokenStream inner;
  attrs_to_tokens(inner_attrs, inner);
  inner.extend(stmts);
  TokenStream body;
  body.push(brace.make(Delimiter::Brace, std::move(inner)));
  fragment.wrap(std::move(body), out);
}

void FnItem::to_tokens(TokenStream& out) const {
  attrs_to_tokens(attrs, out);
  vis.to_tokens(out);
  sig.to_tokens(out);
  block.to_tokens(out);
}

Index index_from_position(std::size_t position) {
  // Checked before the narrowing cast, which would otherwise wrap: 4294967296 would become 0. The
  // largest accepted position is 4294967294.
  if (position >= 4294967295u) {
    proc_macro::panic("assertion failed: position < u32::MAX as usize");
  }
  return Index{static_cast<std::uint32_t>(position), Span::call_site()};
}

void Member::to_tokens(TokenStream& out) const {
  std::visit(
      [&out](const auto& m) {
        // An Ident is itself a token and is pushed directly; the other alternative prints itself.
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Ident>) {
          out.push(m);
        } else {
          m.to_tokens(out);
        }
      },
      member);
}

}  // namespace kest::syntax
