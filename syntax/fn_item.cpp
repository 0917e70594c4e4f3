// Function items with a body.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

namespace {

// Whether the parameter at the cursor is a receiver: `self`, `mut self`, `&self`, `&mut self`,
// `&'a self`, `&'a mut self` (the typed forms `self: T` and `mut self: T` start the same way).
bool is_receiver(const Cursor& c) {
  std::size_t n = 0;
  if (c.is_punct('&')) {
    n = 1;
    n += c.lifetime_width(n);
    if (c.is_keyword("mut", n)) ++n;
    return c.is_keyword("self", n) && !c.is_path_sep(n + 1);
  }
  if (c.is_keyword("mut")) n = 1;
  return c.is_keyword("self", n) && !c.is_path_sep(n + 1);
}

}  // namespace

bool Parser::parse_fn_item(Cursor& c, FnItem& out) {
  if (!parse_outer_attrs(c, out.attrs)) return false;
  parse_visibility(c, out.vis);

  Signature& sig = out.sig;
  const TokenTree* start = c.position();
  // `default` (in an impl, with specialization), `const`, `async`, `safe`, `unsafe`,
  // `extern "abi"`, in this order.
  if (c.is_keyword("default") && c.ident(1)) c.bump();
  if (c.is_keyword("const")) c.bump();
  if (c.is_keyword("async")) c.bump();
  if (c.is_keyword("safe")) c.bump();
  if (c.is_keyword("unsafe")) c.bump();
  if (c.is_keyword("extern")) {
    c.bump();
    if (c.literal() || c.group(Delimiter::None)) c.bump();  // the ABI, maybe a fragment
  }
  sig.qualifiers = c.since(start);

  if (!c.is_keyword("fn")) return fail(c, "expected `fn`");
  sig.fn_token = *c.ident();
  c.bump();
  const Ident* name = c.ident();
  if (!name) return fail(c, "expected identifier");
  sig.ident = *name;
  c.bump();
  if (c.is_punct('<') && !parse_generics(c, sig.generics)) return false;

  const Group* params = c.group(Delimiter::Parenthesis);
  if (!params) return fail(c, "expected `(`");
  sig.paren = GroupSpans::of(*params);
  const auto arg = [this](Cursor& in, FnArg& a) { return parse_fn_arg(in, a); };
  if (!parse_comma_list(*params, sig.inputs, arg)) return false;
  c.bump();

  if (c.is_arrow()) {
    start = c.position();
    c.bump(2);
    if (!skip_type(c, true)) return false;
    sig.output = c.since(start);
  }
  if (c.is_keyword("where")) {
    sig.generics.where_clause.emplace();
    if (!parse_where_clause(c, *sig.generics.where_clause)) return false;
  }
  const Group* body = c.group(Delimiter::Brace);
  if (const Group* g = c.group(Delimiter::None)) {  // a `$body:block` fragment
    const TokenStream& inner = unwrap_fragment(*g, out.block.fragment);
    if (inner.size() == 1) body = inner[0].group();
    if (body && body->delimiter() != Delimiter::Brace) body = nullptr;
  }
  if (!body) return fail(c, "expected `{`");
  if (!parse_block(*body, out.block)) return false;
  c.bump();
  return expect_end(c);
}

bool Parser::parse_fn_arg(Cursor& c, FnArg& out) {
  if (!parse_outer_attrs(c, out.attrs)) return false;
  const TokenTree* start = c.position();
  if (is_receiver(c)) {
    out.is_receiver = true;
    const bool by_reference = c.is_punct('&');
    while (!c.is_keyword("self")) c.bump();
    c.bump();
    if (!by_reference && c.is_colon()) {  // `self: Type`, `mut self: Type`
      c.bump();
      if (!skip_type(c, true)) return false;
    }
  } else if (c.is_ellipsis()) {  // C variadic
    c.bump(3);
  } else {
    if (!skip_pattern(c)) return false;
    if (c.position() == start) return fail(c, "expected pattern");
    if (!c.is_colon()) return fail(c, "expected `:`");
    c.bump();
    if (c.is_ellipsis()) {
      c.bump(3);
    } else if (!skip_type(c, true)) {
      return false;
    }
  }
  out.tokens = c.since(start);
  return true;
}

bool Parser::parse_block(const Group& group, Block& out) {
  out.brace = GroupSpans::of(group);
  Cursor in = Cursor::into(group);
  if (!parse_inner_attrs(in, out.inner_attrs)) return false;
  const TokenTree* start = in.position();
  in.bump_to_end();
  out.stmts = in.since(start);
  return true;
}

}  // namespace kest::syntax::detail
