// Derive targets: structs, enums and unions with their fields and variants.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

// Reads the parts in source order: attributes, visibility, keyword, name, generics, then a body
// that depends on the keyword. Since `out` is filled along the way, it is only partly written when
// this returns false.
bool Parser::parse_derive_target(Cursor& c, DeriveTarget& out) {
  if (!parse_outer_attrs(c, out.attrs)) return false;
  parse_visibility(c, out.vis);

  const Ident* keyword = c.ident();
  if (keyword && keyword->is_keyword("struct")) {
    out.kind = BodyKind::Struct;
  } else if (keyword && keyword->is_keyword("enum")) {
    // `union` is an ordinary identifier in Rust except in this position, so it counts as the
    // keyword only when a name follows.
    out.kind = BodyKind::Enum;
  } else if (keyword && keyword->is_keyword("union") && c.ident(1)) {
    out.kind = BodyKind::Union;
  } else {
    return fail(c, "expected `struct`, `enum` or `union`");
  }
  out.keyword = *keyword;
  c.bump();

  const Ident* name = c.ident();
  if (!name) return fail(c, "expected identifier");
  out.ident = *name;
  c.bump();

  if (c.is_punct('<') && !parse_generics(c, out.generics)) return false;

  // Succeeds without a `where` and leaves the clause unset. A bare `where` with no predicates
  // still sets it, so the keyword is not lost.
  const auto where_clause = [&]() {
    if (!c.is_keyword("where")) return true;
    out.generics.where_clause.emplace();
    return parse_where_clause(c, *out.generics.where_clause);
  };

  switch (out.kind) {
    case BodyKind::Struct: {
      // A tuple struct has its `where` after the parentheses and must end in `;`, as in `struct
      // W<T>(T) where T: Copy;`. The other forms have it before the body.
      if (const Group* paren = c.group(Delimiter::Parenthesis)) {
        if (!parse_fields(*paren, FieldsKind::Unnamed, out.fields)) return false;
        // The fields were read through a cursor of their own, so this one still stands at the
        // group and passes it as a single token.
        c.bump();
        if (c.is_keyword("where") && !where_clause()) return false;
        if (!c.is_punct(';')) return fail(c, "expected `;`");
        out.semi = *c.punct();
        c.bump();
        break;
      }
      // Noted before the clause is consumed, because the error below must not offer `(` once a
      // `where` has been read.
      const bool has_where = c.is_keyword("where");
      if (!where_clause()) return false;
      if (const Group* brace = c.group(Delimiter::Brace)) {
        if (!parse_fields(*brace, FieldsKind::Named, out.fields)) return false;
        c.bump();
      } else if (c.is_punct(';')) {
        out.fields.kind = FieldsKind::Unit;
        out.semi = *c.punct();
        c.bump();
      } else {
        return fail(c, has_where ? "expected `{` or `;`" : "expected `{`, `(` or `;`");
      }
      break;
    }
    case BodyKind::Enum: {
      if (!where_clause()) return false;
      const Group* brace = c.group(Delimiter::Brace);
      if (!brace) return fail(c, "expected `{`");
      out.variants_group = GroupSpans::of(*brace);
      // Adapts the member function to the `one(cursor, value)` form that parse_comma_list calls
      // for each variant.
      const auto variant = [this](Cursor& in, Variant& v) { return parse_variant(in, v); };
      if (!parse_comma_list(*brace, out.variants, variant)) return false;
      c.bump();
      break;
    }
    case BodyKind::Union: {
      if (!where_clause()) return false;
      const Group* brace = c.group(Delimiter::Brace);
      if (!brace) return fail(c, "expected `{`");
      if (!parse_fields(*brace, FieldsKind::Named, out.fields)) return false;
      c.bump();
      break;
    }
  }
  // Anything after the item is an error: `struct A; struct B;` fails at the second `struct`.
  return expect_end(c);
}

bool Parser::parse_fields(const Group& group, FieldsKind kind, Fields& out) {
  out.kind = kind;
  out.group = GroupSpans::of(group);
  return parse_comma_list(group, out.fields,
                          [&](Cursor& in, Field& field) { return parse_field(in, kind, field); });
}

// Named fields need a name and a `:` before the type; for unnamed ones `ident` and `colon` are not
// touched. With `x: u8 = 1` the type tokens are `u8` and the default is `1`.
bool Parser::parse_field(Cursor& c, FieldsKind kind, Field& out) {
  if (!parse_outer_attrs(c, out.attrs)) return false;
  parse_visibility(c, out.vis);
  if (kind == FieldsKind::Named) {
    const Ident* ident = c.ident();
    if (!ident) return fail(c, "expected identifier");
    out.ident = *ident;
    c.bump();
    if (!c.is_colon()) return fail(c, "expected `:`");
    out.colon = *c.punct();
    c.bump();
  }
  const TokenTree* start = c.position();
  if (!skip_type(c, true)) return false;
  out.ty.tokens = c.since(start);
  if (c.is_punct('=')) {  // a default field value
    out.eq = *c.punct();
    c.bump();
    start = c.position();
    // Stops at the comma that ends the field. Commas inside a group do not count, so `f(1, 2)` is
    // taken whole.
    if (!skip_expr(c)) return false;
    out.default_value = c.since(start);
  }
  return true;
}

bool Parser::parse_variant(Cursor& c, Variant& out) {
  if (!parse_outer_attrs(c, out.attrs)) return false;
  parse_visibility(c, out.vis);
  const Ident* ident = c.ident();
  if (!ident) return fail(c, "expected identifier");
  out.ident = *ident;
  c.bump();
  // A variant with neither group is valid, and `out.fields` then stays as it was passed in.
  if (const Group* brace = c.group(Delimiter::Brace)) {
    if (!parse_fields(*brace, FieldsKind::Named, out.fields)) return false;
    c.bump();
  } else if (const Group* paren = c.group(Delimiter::Parenthesis)) {
    if (!parse_fields(*paren, FieldsKind::Unnamed, out.fields)) return false;
    c.bump();
  }
  // Tested after the body, so a discriminant is accepted on variants with fields too, as in `A(u8)
  // = 1`.
  if (c.is_punct('=')) {  // a discriminant
    out.eq = *c.punct();
    c.bump();
    const TokenTree* start = c.position();
    if (!skip_expr(c)) return false;
    out.discriminant = c.since(start);
  }
  return true;
}

}  // namespace kest::syntax::detail
