// Types and bounds, skipped token by token: the nodes keep them as written.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

bool is_fn_pointer_start(const Cursor& c) {
  return c.is_keyword("fn") || c.is_keyword("unsafe") || c.is_keyword("extern");
}

// `[const]`, the bracketed const-trait modifier.
bool is_const_bracket(const Cursor& c) {
  const Group* g = c.group(Delimiter::Bracket);
  return g && g->stream().size() == 1 && g->stream()[0].ident() &&
         g->stream()[0].ident()->is_keyword("const");
}

}  // namespace

bool Parser::skip_type(Cursor& c, bool allow_plus) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  if (c.eof()) return fail(c, "expected type");

  if (const Group* g = c.group()) {
    switch (g->delimiter()) {
      case Delimiter::Parenthesis: {
        // `()`, `(T)`, `(T,)`, `(A, B)`
        Cursor in = Cursor::into(*g);
        while (!in.eof()) {
          if (!skip_type(in, true)) return false;
          if (in.is_punct(',')) {
            in.bump();
          } else if (!in.eof()) {
            return fail(in, "expected `,` or `)`");
          }
        }
        c.bump();
        return skip_type_tail(c, allow_plus);
      }
      case Delimiter::Bracket: {
        // `[T]`, `[T; LEN]`: the length is whatever fills the rest of the brackets.
        Cursor in = Cursor::into(*g);
        if (!skip_type(in, true)) return false;
        if (in.is_punct(';')) {
          in.bump();
          if (in.eof()) return fail(in, "expected expression");
        } else if (!in.eof()) {
          return fail(in, "expected `;` or `]`");
        }
        c.bump();
        return true;
      }
      case Delimiter::None:
        // A `$t:ty` fragment, or a path fragment that may go on with `::`.
        c.bump();
        if (!skip_path_rest(c)) return false;
        return skip_type_tail(c, allow_plus);
      case Delimiter::Brace:
        break;
    }
    return fail(c, "expected type");
  }

  if (const Punct* p = c.punct()) {
    switch (p->as_char()) {
      case '&':
        c.bump();
        c.bump_lifetime();
        if (c.is_keyword("mut")) c.bump();
        return skip_type(c, false);
      case '*':
        c.bump();
        if (!c.is_keyword("const") && !c.is_keyword("mut"))
          return fail(c, "expected `const` or `mut`");
        c.bump();
        return skip_type(c, false);
      case '!':
        c.bump();
        return true;
      case '<':
        if (!skip_qself(c)) return false;
        if (!c.is_path_sep()) return fail(c, "expected `::`");
        c.bump(2);
        if (!c.ident()) return fail(c, "expected identifier");
        c.bump();
        if (!skip_segment_args(c) || !skip_path_rest(c)) return false;
        return skip_type_tail(c, allow_plus);
      case ':':
        if (!c.is_path_sep()) break;
        if (!skip_type_path(c)) return false;
        return skip_type_tail(c, allow_plus);
      default:
        break;
    }
    return fail(c, "expected type");
  }

  const Ident* ident = c.ident();
  if (!ident) return fail(c, "expected type");
  if (ident->is_keyword("impl")) {
    c.bump();
    std::size_t count = 0;
    if (!skip_bounds(c, allow_plus, &count)) return false;
    return count > 0 || fail(c, "expected trait or lifetime");
  }
  if (ident->is_keyword("dyn")) {
    // In the 2015 edition `dyn` may also name a type; it is the keyword before a bound.
    Cursor next = c;
    next.bump();
    if (!next.is_path_sep() && bound_start(next)) {
      c.bump();
      return skip_bounds(c, allow_plus);
    }
  }
  if (is_fn_pointer_start(c)) return skip_fn_pointer(c);
  if (ident->is_keyword("for") && c.is_punct('<', 1)) {
    if (!skip_binder(c)) return false;
    if (is_fn_pointer_start(c)) return skip_fn_pointer(c);
    // A bare trait object with a binder: `for<'a> Trait<'a> + Send`.
    if (!skip_bound(c)) return false;
    if (allow_plus && c.is_punct('+')) {
      c.bump();
      return skip_bounds(c, true);
    }
    return true;
  }
  if (!skip_type_path(c)) return false;
  return skip_type_tail(c, allow_plus);
}

bool Parser::skip_type_tail(Cursor& c, bool allow_plus) {
  // A macro in type position: `m!(...)`, `path::m![...]`, `m!{...}`.
  if (c.is_punct('!') && c.group(1) && c.group(1)->delimiter() != Delimiter::None) c.bump(2);
  // A bare trait object: `Trait + Send`.
  if (allow_plus && c.is_punct('+')) {
    c.bump();
    return skip_bounds(c, true);
  }
  return true;
}

bool Parser::skip_fn_pointer(Cursor& c) {
  if (c.is_keyword("unsafe")) c.bump();
  if (c.is_keyword("extern")) {
    c.bump();
    if (c.literal() || c.group(Delimiter::None)) c.bump();  // the ABI, maybe a fragment
  }
  if (!c.is_keyword("fn")) return fail(c, "expected `fn`");
  c.bump();
  const Group* params = c.group(Delimiter::Parenthesis);
  if (!params) return fail(c, "expected `(`");
  Cursor in = Cursor::into(*params);
  while (!in.eof()) {
    skip_outer_attrs(in);
    if (in.ident() && in.is_colon(1)) in.bump(2);  // `name:` or `_:`
    if (in.is_ellipsis()) {
      in.bump(3);
    } else if (!skip_type(in, true)) {
      return false;
    }
    if (in.is_punct(',')) {
      in.bump();
    } else if (!in.eof()) {
      return fail(in, "expected `,` or `)`");
    }
  }
  c.bump();
  return skip_return_type(c);
}

bool Parser::bound_start(const Cursor& c) const {
  if (c.eof()) return false;
  if (c.is_lifetime() || c.is_path_sep() || is_const_bracket(c)) return true;
  if (const Punct* p = c.punct()) {
    char ch = p->as_char();
    return ch == '?' || ch == '~' || ch == '!';
  }
  if (const Group* g = c.group()) {
    return g->delimiter() == Delimiter::Parenthesis || g->delimiter() == Delimiter::None;
  }
  if (const Ident* i = c.ident()) return !i->is_keyword("where");
  return false;
}

bool Parser::skip_bounds(Cursor& c, bool allow_plus, std::size_t* count) {
  std::size_t n = 0;
  while (bound_start(c)) {
    if (!skip_bound(c)) return false;
    ++n;
    if (!allow_plus || !c.is_punct('+')) break;
    c.bump();
  }
  if (count) *count = n;
  return true;
}

bool Parser::skip_bound(Cursor& c) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  if (c.is_lifetime()) {
    c.bump_lifetime();
    return true;
  }
  if (const Group* g = c.group()) {
    if (g->delimiter() == Delimiter::None) {
      c.bump();
      return true;
    }
    if (g->delimiter() == Delimiter::Parenthesis) {
      // `(Trait)`, `(?Sized)`
      Cursor in = Cursor::into(*g);
      if (!skip_bounds(in, true)) return false;
      if (!expect_end(in)) return false;
      c.bump();
      return true;
    }
  }
  // Precise capturing: `use<'a, T>`.
  if (c.is_keyword("use") && c.is_punct('<', 1)) {
    c.bump();
    return skip_generic_args(c);
  }
  if (c.is_keyword("for") && c.is_punct('<', 1) && !skip_binder(c)) return false;
  // Modifiers: `~const`, `[const]`, `const`, `async`, `?`, `!`.
  while (true) {
    if (c.is_punct('~') && c.is_keyword("const", 1)) {
      c.bump(2);
    } else if (is_const_bracket(c) || c.is_punct('?') || c.is_punct('!') ||
               ((c.is_keyword("const") || c.is_keyword("async")) && !c.is_path_sep(1))) {
      c.bump();
    } else {
      break;
    }
  }
  if (c.is_keyword("for") && c.is_punct('<', 1) && !skip_binder(c)) return false;
  if (!c.ident() && !c.is_path_sep() && !c.group(Delimiter::None)) {
    return fail(c, "expected trait or lifetime");
  }
  return skip_type_path(c);
}

bool Parser::skip_lifetime_bounds(Cursor& c) {
  while (c.is_lifetime()) {
    c.bump_lifetime();
    if (!c.is_punct('+')) break;
    c.bump();
  }
  return true;
}

bool Parser::skip_binder(Cursor& c) {
  c.bump();  // `for`
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  c.bump();  // `<`
  while (!c.is_punct('>')) {
    skip_outer_attrs(c);
    if (c.is_lifetime()) {
      c.bump_lifetime();
      if (c.is_colon()) {
        c.bump();
        skip_lifetime_bounds(c);
      }
    } else if (c.is_keyword("const") && c.ident(1)) {
      c.bump(2);
      if (c.is_colon()) {
        c.bump();
        if (!skip_type(c, true)) return false;
      }
    } else if (c.ident()) {
      c.bump();
      if (c.is_colon()) {
        c.bump();
        if (!skip_bounds(c, true)) return false;
      }
    } else {
      return fail(c, "expected lifetime");
    }
    if (c.is_punct(',')) {
      c.bump();
    } else if (!c.is_punct('>')) {
      return fail(c, "expected `,` or `>`");
    }
  }
  c.bump();
  return true;
}

bool Parser::skip_qself(Cursor& c) {
  Nest nest(*this, c);
  if (!nest.ok()) return false;
  c.bump();  // `<`
  if (!skip_type(c, true)) return false;
  if (c.is_keyword("as")) {
    c.bump();
    if (!skip_type_path(c)) return false;
  }
  if (!c.is_punct('>')) return fail(c, "expected `>`");
  c.bump();
  return true;
}

}  // namespace kest::syntax::detail
