// Types and bounds, skipped token by token: the nodes keep them as written.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

using K = Step::Kind;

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

bool Parser::skip_lifetime_bounds(Cursor& c) {
  while (c.is_lifetime()) {
    c.bump_lifetime();
    if (!c.is_punct('+')) break;
    c.bump();
  }
  return true;
}

bool Parser::type_step(const Step& s) {
  Cursor& c = at(s);
  const bool allow_plus = s.flag;
  switch (s.kind) {
    case K::Type: {
      if (c.eof()) return fail(c, "expected type");
      if (const Group* g = c.group()) {
        switch (g->delimiter()) {
          case Delimiter::Parenthesis:  // `()`, `(T)`, `(T,)`, `(A, B)`
            c.bump();
            then(s, K::TypeTail, allow_plus);
            inside(enter(*g), K::TypeListItem);
            return true;
          case Delimiter::Bracket: {  // `[T]`, `[T; LEN]`
            c.bump();
            const std::uint32_t in = enter(*g);
            inside(in, K::ArrayRest);
            inside(in, K::Type, true);
            return true;
          }
          case Delimiter::None:  // a `$t:ty` fragment, or a path fragment that may go on with `::`
            c.bump();
            then(s, K::TypeTail, allow_plus);
            then(s, K::PathRest);
            return true;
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
            then(s, K::Type, false);
            return true;
          case '*':
            c.bump();
            if (!c.is_keyword("const") && !c.is_keyword("mut")) {
              return fail(c, "expected `const` or `mut`");
            }
            c.bump();
            then(s, K::Type, false);
            return true;
          case '!':
            c.bump();
            return true;
          case '<':
            then(s, K::TypeTail, allow_plus);
            then(s, K::QselfPath);
            then(s, K::Qself);
            return true;
          case ':':
            if (!c.is_path_sep()) break;
            then(s, K::TypeTail, allow_plus);
            then(s, K::TypePath);
            return true;
          default:
            break;
        }
        return fail(c, "expected type");
      }
      const Ident* ident = c.ident();
      if (!ident) return fail(c, "expected type");
      if (ident->is_keyword("impl")) {
        c.bump();
        then(s, K::ImplBounds, allow_plus);
        return true;
      }
      if (ident->is_keyword("dyn")) {
        // In the 2015 edition `dyn` may also name a type; it is the keyword before a bound.
        Cursor next = c;
        next.bump();
        if (!next.is_path_sep() && bound_start(next)) {
          c.bump();
          then(s, K::Bounds, allow_plus);
          return true;
        }
      }
      if (is_fn_pointer_start(c)) {
        then(s, K::FnPointer);
        return true;
      }
      if (ident->is_keyword("for") && c.is_punct('<', 1)) {
        then(s, K::ForType, allow_plus);
        then(s, K::Binder);
        return true;
      }
      then(s, K::TypeTail, allow_plus);
      then(s, K::TypePath);
      return true;
    }
    case K::TypeTail:
      // A macro in type position: `m!(...)`, `path::m![...]`, `m!{...}`.
      if (c.is_punct('!') && c.group(1) && c.group(1)->delimiter() != Delimiter::None) c.bump(2);
      // Then, as after a bound, a bare trait object's further bounds: `Trait + Send`.
      [[fallthrough]];
    case K::BoundsNext:
      if (allow_plus && c.is_punct('+')) {
        c.bump();
        then(s, K::Bounds, true);
      }
      return true;
    case K::TypeListItem:
      if (c.eof()) {
        leave();
        return true;
      }
      then(s, K::TypeListSep);
      then(s, K::Type, true);
      return true;
    case K::TypeListSep:
      return comma_or_end(s, K::TypeListItem);
    case K::ArrayRest:
      // The length is whatever fills the rest of the brackets.
      if (c.is_punct(';')) {
        c.bump();
        if (c.eof()) return fail(c, "expected expression");
      } else if (!c.eof()) {
        return fail(c, "expected `;` or `]`");
      }
      leave();
      return true;
    case K::QselfPath:
      if (!c.is_path_sep()) return fail(c, "expected `::`");
      c.bump(2);
      if (!c.ident()) return fail(c, "expected identifier");
      c.bump();
      then(s, K::PathRest);
      then(s, K::SegmentArgs);
      return true;
    case K::FnPointer: {
      if (c.is_keyword("unsafe")) c.bump();
      if (c.is_keyword("extern")) {
        c.bump();
        if (c.literal() || c.group(Delimiter::None)) c.bump();  // the ABI, maybe a fragment
      }
      if (!c.is_keyword("fn")) return fail(c, "expected `fn`");
      c.bump();
      const Group* params = c.group(Delimiter::Parenthesis);
      if (!params) return fail(c, "expected `(`");
      c.bump();
      then(s, K::ReturnType);
      inside(enter(*params), K::FnParam);
      return true;
    }
    case K::FnParam:
      if (c.eof()) {
        leave();
        return true;
      }
      skip_outer_attrs(c);
      if (c.ident() && c.is_colon(1)) c.bump(2);  // `name:` or `_:`
      then(s, K::FnParamSep);
      if (c.is_ellipsis()) {
        c.bump(3);
      } else {
        then(s, K::Type, true);
      }
      return true;
    case K::FnParamSep:
      return comma_or_end(s, K::FnParam);
    case K::ReturnType:
      if (c.is_arrow()) {
        c.bump(2);
        then(s, K::Type, false);
      }
      return true;
    case K::ForType:
      if (is_fn_pointer_start(c)) {
        then(s, K::FnPointer);
        return true;
      }
      // A bare trait object with a binder: `for<'a> Trait<'a> + Send`.
      then(s, K::BoundsNext, allow_plus);
      then(s, K::Bound);
      return true;
    case K::Bounds:
    case K::ImplBounds:
      if (!bound_start(c)) {
        return s.kind == K::Bounds || fail(c, "expected trait or lifetime");
      }
      then(s, K::BoundsNext, allow_plus);
      then(s, K::Bound);
      return true;
    case K::Bound:
      if (c.is_lifetime()) {
        c.bump_lifetime();
        return true;
      }
      if (c.group(Delimiter::None)) {
        c.bump();
        return true;
      }
      if (const Group* paren = c.group(Delimiter::Parenthesis)) {  // `(Trait)`, `(?Sized)`
        c.bump();
        const std::uint32_t in = enter(*paren);
        inside(in, K::ParenBoundEnd);
        inside(in, K::Bounds, true);
        return true;
      }
      // Precise capturing: `use<'a, T>`.
      if (c.is_keyword("use") && c.is_punct('<', 1)) {
        c.bump();
        then(s, K::GenericArgs);
        return true;
      }
      then(s, K::BoundModifiers);
      if (c.is_keyword("for") && c.is_punct('<', 1)) then(s, K::Binder);
      return true;
    case K::ParenBoundEnd:
      if (!expect_end(c)) return false;
      leave();
      return true;
    case K::BoundModifiers:
      // `~const`, `[const]`, `const`, `async`, `?`, `!`.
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
      then(s, K::BoundPath);
      if (c.is_keyword("for") && c.is_punct('<', 1)) then(s, K::Binder);
      return true;
    case K::BoundPath:
      if (!c.ident() && !c.is_path_sep() && !c.group(Delimiter::None)) {
        return fail(c, "expected trait or lifetime");
      }
      then(s, K::TypePath);
      return true;
    case K::Binder:
      c.bump(2);  // `for` `<`
      then(s, K::BinderItem);
      return true;
    case K::BinderItem:
      if (c.is_punct('>')) {
        c.bump();
        return true;
      }
      skip_outer_attrs(c);
      then(s, K::BinderSep);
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
          then(s, K::Type, true);
        }
      } else if (c.ident()) {
        c.bump();
        if (c.is_colon()) {
          c.bump();
          then(s, K::Bounds, true);
        }
      } else {
        return fail(c, "expected lifetime");
      }
      return true;
    case K::BinderSep:
      return comma_or(s, '>', K::BinderItem);
    case K::Qself:
      c.bump();  // `<`
      then(s, K::QselfAs);
      then(s, K::Type, true);
      return true;
    case K::QselfAs:
      then(s, K::QselfEnd);
      if (c.is_keyword("as")) {
        c.bump();
        then(s, K::TypePath);
      }
      return true;
    case K::QselfEnd:
      if (!c.is_punct('>')) return fail(c, "expected `>`");
      c.bump();
      return true;
    default:
      break;
  }
  return fail(c, "unexpected token");
}

}  // namespace kest::syntax::detail
