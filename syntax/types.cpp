// Types and bounds, skipped token by token: the nodes keep them as written.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

using K = Step::Kind;

// `unsafe` and `extern` are enough to choose this form; skip_fn_pointer then insists on the `fn`.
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

// Consumes nothing. This is what ends a bound list: `,`, `>`, `=`, a brace, `where` and the end of
// input all give false.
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
  // Any other identifier counts, so `for`, `use`, `const` and `async` are accepted here and sorted
  // out by skip_bound.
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

bool Parser::pass_simple_type(Cursor& c, bool allow_plus) {
  Cursor ahead = c;
  while (ahead.is_punct('&')) {
    ahead.bump();
    ahead.bump_lifetime();
    if (ahead.is_keyword("mut")) ahead.bump();
    allow_plus = false;
  }
  const Ident* ident = ahead.ident();
  if (!ident || ident->is_keyword("dyn") || ident->is_keyword("impl") ||
      is_fn_pointer_start(ahead) || ident->is_keyword("for")) {
    return false;
  }
  ahead.bump();
  if (pass_plain_segments(ahead) || ahead.is_punct('!') || (allow_plus && ahead.is_punct('+'))) {
    return false;
  }
  c = ahead;
  return true;
}

bool Parser::pass_simple_bound(Cursor& c) {
  if (c.is_lifetime()) {
    c.bump_lifetime();
    return true;
  }
  if (c.group(Delimiter::None)) {  // a fragment
    c.bump();
    return true;
  }
  // A trait's path without modifiers, a binder or arguments.
  const Ident* ident = c.ident();
  if (!ident || ident->is_keyword("for") || ident->is_keyword("use") ||
      ident->is_keyword("const") || ident->is_keyword("async")) {
    return false;
  }
  Cursor ahead = c;
  ahead.bump();
  if (pass_plain_segments(ahead)) return false;
  c = ahead;
  return true;
}

bool Parser::type_tail(const Step& s, Cursor& c, bool allow_plus) {
  // A macro in type position: `m!(...)`, `path::m![...]`, `m!{...}`.
  if (c.is_punct('!') && c.group(1) && c.group(1)->delimiter() != Delimiter::None) c.bump(2);
  // Then, as after a bound, a bare trait object's further bounds: `Trait + Send`.
  return bounds_next(s, c, allow_plus);
}

bool Parser::bounds_next(const Step& s, Cursor& c, bool allow_plus) {
  if (allow_plus && c.is_punct('+')) {
    c.bump();
    return go(s, Step::Kind::Bounds, true);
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
            return go_inside(enter(*g), K::TypeListItem);
          case Delimiter::Bracket: {  // `[T]`, `[T; LEN]`
            c.bump();
            const std::uint32_t in = enter(*g);
            inside(in, K::ArrayRest);
            return go_inside(in, K::Type, true);
          }
          case Delimiter::None:  // a `$t:ty` fragment, or a path fragment that may go on with `::`
            c.bump();
            then(s, K::TypeTail, allow_plus);
            return go(s, K::PathRest);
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
            return go(s, K::Type, false);
          case '*':
            c.bump();
            if (!c.is_keyword("const") && !c.is_keyword("mut")) {
              return fail(c, "expected `const` or `mut`");
            }
            c.bump();
            return go(s, K::Type, false);
          case '!':
            c.bump();
            return true;
          case '<':
            then(s, K::TypeTail, allow_plus);
            then(s, K::QselfPath);
            return go(s, K::Qself);
          case ':':
            if (!c.is_path_sep()) break;
            then(s, K::TypeTail, allow_plus);
            return go(s, K::TypePath);
          default:
            break;
        }
        return fail(c, "expected type");
      }
      const Ident* ident = c.ident();
      if (!ident) return fail(c, "expected type");
      if (ident->is_keyword("impl")) {
        c.bump();
        return go(s, K::ImplBounds, allow_plus);
      }
      if (ident->is_keyword("dyn")) {
        // In the 2015 edition `dyn` may also name a type; it is the keyword before a bound.
        Cursor next = c;
        next.bump();
        if (!next.is_path_sep() && bound_start(next)) {
          c.bump();
          return go(s, K::Bounds, allow_plus);
        }
      }
      if (is_fn_pointer_start(c)) {
        return go(s, K::FnPointer);
      }
      if (ident->is_keyword("for") && c.is_punct('<', 1)) {
        then(s, K::ForType, allow_plus);
        return go(s, K::Binder);
      }
      // A path, its plain segments passed here.
      c.bump();
      if (!pass_plain_segments(c)) return type_tail(s, c, allow_plus);
      then(s, K::TypeTail, allow_plus);
      then(s, K::PathRest);
      return go(s, K::SegmentArgs);
    }
    case K::TypeTail:
      return type_tail(s, c, allow_plus);
    case K::BoundsNext:
      return bounds_next(s, c, allow_plus);
    case K::TypeListItem:
      if (c.eof()) {
        leave();
        return true;
      }
      then(s, K::TypeListSep);
      return go(s, K::Type, true);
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
      return go(s, K::SegmentArgs);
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
      return go_inside(enter(*params), K::FnParam);
    }
    case K::FnParam:
      if (c.eof()) {
        leave();
        return true;
      }
      skip_outer_attrs(c);
      if (c.ident() && c.is_colon(1)) c.bump(2);  // `name:` or `_:`
      if (c.is_ellipsis()) {
        c.bump(3);
        return go(s, K::FnParamSep);
      }
      then(s, K::FnParamSep);
      return go(s, K::Type, true);
    case K::FnParamSep:
      return comma_or_end(s, K::FnParam);
    case K::ReturnType:
      if (c.is_arrow()) {
        c.bump(2);
        return go(s, K::Type, false);
      }
      return true;
    case K::ForType:
      if (is_fn_pointer_start(c)) {
        return go(s, K::FnPointer);
      }
      // A bare trait object with a binder: `for<'a> Trait<'a> + Send`.
      then(s, K::BoundsNext, allow_plus);
      return go(s, K::Bound);
    case K::Bounds:
    case K::ImplBounds: {
      // Simple bounds pass here; any other takes the steps from Bound on.
      bool required = s.kind == K::ImplBounds;
      while (true) {
        if (!bound_start(c)) return !required || fail(c, "expected trait or lifetime");
        if (!pass_simple_bound(c)) break;
        required = false;
        if (!allow_plus || !c.is_punct('+')) return true;
        c.bump();
      }
      then(s, K::BoundsNext, allow_plus);
      return go(s, K::Bound);
    }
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
        return go_inside(in, K::Bounds, true);
      }
      // Precise capturing: `use<'a, T>`.
      if (c.is_keyword("use") && c.is_punct('<', 1)) {
        c.bump();
        return go(s, K::GenericArgs);
      }
      if (c.is_keyword("for") && c.is_punct('<', 1)) {
        then(s, K::BoundModifiers);
        return go(s, K::Binder);
      }
      return go(s, K::BoundModifiers);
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
      if (c.is_keyword("for") && c.is_punct('<', 1)) {
        then(s, K::BoundPath);
        return go(s, K::Binder);
      }
      return go(s, K::BoundPath);
    case K::BoundPath:
      if (!c.ident() && !c.is_path_sep() && !c.group(Delimiter::None)) {
        return fail(c, "expected trait or lifetime");
      }
      return go(s, K::TypePath);
    case K::Binder:
      c.bump(2);  // `for` `<`
      return go(s, K::BinderItem);
    case K::BinderItem:
      if (c.is_punct('>')) {
        c.bump();
        return true;
      }
      skip_outer_attrs(c);
      if (c.is_lifetime()) {
        c.bump_lifetime();
        if (c.is_colon()) {
          c.bump();
          skip_lifetime_bounds(c);
        }
        return go(s, K::BinderSep);
      }
      if (!c.ident()) return fail(c, "expected lifetime");
      // `const N: Type` or `T: Bounds`
      if (c.is_keyword("const") && c.ident(1)) {
        c.bump(2);
        if (!c.is_colon()) return go(s, K::BinderSep);
        c.bump();
        then(s, K::BinderSep);
        return go(s, K::Type, true);
      }
      c.bump();
      if (!c.is_colon()) return go(s, K::BinderSep);
      c.bump();
      then(s, K::BinderSep);
      return go(s, K::Bounds, true);
    case K::BinderSep:
      return comma_or(s, '>', K::BinderItem);
    case K::Qself:
      c.bump();  // `<`
      then(s, K::QselfAs);
      return go(s, K::Type, true);
    case K::QselfAs:
      if (!c.is_keyword("as")) return go(s, K::QselfEnd);
      c.bump();
      then(s, K::QselfEnd);
      return go(s, K::TypePath);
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
