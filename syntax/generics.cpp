// Generic parameter lists and where clauses.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// The lifetime at `c`, which stands there, moving past it.
Lifetime take_lifetime(Cursor& c) {
  Lifetime out;
  // `in` reads the apostrophe and name, from inside the fragment if there is one, while `c` stays
  // in the outer stream.
  Cursor in = c;
  if (const Group* g = c.group(Delimiter::None)) {
    in = Cursor(unwrap_fragment(*g, out.fragment), g->span_close());
  }
  out.apostrophe = *in.punct();
  out.ident = *in.ident(1);
  // `c` has not moved yet, so the width is measured at the lifetime itself: 2 tokens for `'a`, 1
  // for a fragment.
  c.bump_lifetime();
  return out;
}

}  // namespace

// The cursor must stand at `<`, which is read unchecked.
bool Parser::parse_generics(Cursor& c, Generics& out) {
  out.lt = *c.punct();
  c.bump();
  while (true) {
    // Testing for `>` before each parameter accepts both `<>` and a trailing comma, as in `<T,>`.
    if (c.is_punct('>')) {
      out.gt = *c.punct();
      c.bump();
      return true;
    }
    if (c.eof()) return fail(c, "expected `>`");
    // The empty type parameter is a placeholder; `parse_generic_param` replaces it with the kind
    // it finds.
    GenericParam param{TypeParam{}};
    if (!parse_generic_param(c, param)) return false;
    out.params.push_value(std::move(param));
    if (c.is_punct(',')) {
      out.params.push_punct(*c.punct());
      c.bump();
    } else if (!c.is_punct('>')) {
      return fail(c, "expected `,` or `>`");
    }
  }
}

bool Parser::parse_generic_param(Cursor& c, GenericParam& out) {
  // Attributes come before the token that tells the kind of parameter, so they are gathered first
  // and moved into the node once that is known.
  std::vector<Attribute> attrs;
  if (!parse_outer_attrs(c, attrs)) return false;

  if (c.is_lifetime()) {
    LifetimeParam p;
    p.attrs = std::move(attrs);
    p.lifetime = take_lifetime(c);
    if (c.is_colon()) {
      p.colon = *c.punct();
      c.bump();
      const TokenTree* start = c.position();
      skip_lifetime_bounds(c);
      // In `'a: 'b + 'c` this holds `'b + 'c`, without the colon, which has its own field.
      p.bounds = c.since(start);
    }
    out.param = std::move(p);
    return true;
  }

  if (c.is_keyword("const") && c.ident(1)) {
    ConstParam p;
    p.attrs = std::move(attrs);
    p.const_token = *c.ident();
    p.ident = *c.ident(1);
    c.bump(2);
    if (!c.is_colon()) return fail(c, "expected `:`");
    p.colon = *c.punct();
    c.bump();
    const TokenTree* start = c.position();
    if (!skip_type(c, true)) return false;
    p.ty.tokens = c.since(start);
    if (c.is_punct('=')) {
      p.eq = *c.punct();
      c.bump();
      start = c.position();
      // A literal, a negated literal, a block, or a path to a constant (maybe a fragment).
      if (!skip_bare_const_arg(c)) {
        // Nothing has been consumed at this point, so a token that cannot start a path is reported
        // as a missing expression at its own span.
        if (!c.ident() && !c.is_path_sep() && !c.group(Delimiter::None)) {
          return fail(c, "expected expression");
        }
        if (!skip_type_path(c)) return false;
      }
      p.default_value = c.since(start);
    }
    out.param = std::move(p);
    return true;
  }

  if (const Ident* ident = c.ident()) {
    TypeParam p;
    p.attrs = std::move(attrs);
    p.ident = *ident;
    c.bump();
    if (c.is_colon()) {
      p.colon = *c.punct();
      c.bump();
      const TokenTree* start = c.position();
      // The bounds come before the default: for `T: A + B = C`, `bounds` gets `A + B` and
      // `default_type` gets `C`.
      if (!skip_bounds(c, true)) return false;
      p.bounds = c.since(start);
    }
    if (c.is_punct('=')) {
      p.eq = *c.punct();
      c.bump();
      const TokenTree* start = c.position();
      if (!skip_type(c, true)) return false;
      p.default_type = c.since(start);
    }
    out.param = std::move(p);
    return true;
  }
  return fail(c, "expected generic parameter");
}

// The cursor must stand at `where`. An empty clause is accepted and leaves `predicates` empty.
bool Parser::parse_where_clause(Cursor& c, WhereClause& out) {
  out.where_token = *c.ident();
  c.bump();
  // The clause ends before the body (`{...}`, or a `$body:block` fragment in invisible
  // delimiters as the last token: no predicate is a single token), a `;`, or the end.
  while (!c.eof() && !c.group(Delimiter::Brace) && !c.is_punct(';') &&
         !(c.group(Delimiter::None) && c.remaining() == 1)) {
    WherePredicate predicate;
    if (!parse_where_predicate(c, predicate)) return false;
    out.predicates.push_value(std::move(predicate));
    // Without a comma the clause is over, and whatever comes next is left to the caller;
    // `parse_fn_item` then looks for the body there. After a trailing comma the loop condition
    // ends the clause instead.
    if (!c.is_punct(',')) break;
    out.predicates.push_punct(*c.punct());
    c.bump();
  }
  return true;
}

bool Parser::parse_where_predicate(Cursor& c, WherePredicate& out) {
  // Taken before any `for<...>`, so the binder is part of the predicate's tokens.
  const TokenTree* start = c.position();
  if (c.is_lifetime()) {
    c.bump_lifetime();
    if (!c.is_colon()) return fail(c, "expected `:`");
    c.bump();
    skip_lifetime_bounds(c);
  } else {
    // A binder here belongs to the whole predicate, as in `for<'a> F: Fn(&'a T)`, so it is passed
    // before the bounded type.
    if (c.is_keyword("for") && c.is_punct('<', 1) && !skip_binder(c)) return false;
    if (!skip_type(c, true)) return false;
    if (!c.is_colon()) return fail(c, "expected `:`");
    c.bump();
    // Zero bounds are fine, so `T:` is a complete predicate.
    if (!skip_bounds(c, true)) return false;
  }
  out.tokens = c.since(start);
  return true;
}

}  // namespace kest::syntax::detail
