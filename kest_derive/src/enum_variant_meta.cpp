#include "kest_derive/src/enum_variant_meta.hpp"

#include "syntax/ast.hpp"
#include "syntax/builder.hpp"
#include "syntax/diagnostic.hpp"

namespace kest_derive::enum_variant_meta {

using kest::proc_macro::Delimiter;
using kest::proc_macro::Ident;
using kest::proc_macro::Literal;
using kest::proc_macro::Span;
using kest::proc_macro::TokenStream;
using kest::syntax::BodyKind;
using kest::syntax::Diagnostic;
using kest::syntax::TokenBuilder;

TokenStream derive_enum_variant_meta(TokenStream input) {
  auto target = kest::syntax::parse_derive_target(std::move(input));
  if (!target) return target.error().to_compile_error();
  if (target->kind != BodyKind::Enum) {
    return Diagnostic::at(Span::call_site(), "Only enums are supported").into_compile_error();
  }

  const auto split = kest::syntax::split_for_impl(target->generics);
  const Ident& enum_ident = target->ident;
  const auto& variants = target->variants.pairs();

  // Variant i gets the arm with index i and the i-th name, in declaration order.
  TokenBuilder arms;
  TokenBuilder name_literals;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const Ident& variant = variants[i].value.ident;
    TokenBuilder rest;
    rest.dot_dot();
    arms.tree(enum_ident).path_sep().tree(variant);
    arms.group(Delimiter::Brace, std::move(rest).finish());
    arms.fat_arrow().literal(Literal::usize_suffixed(i)).punct(',');
    name_literals.literal(Literal::string(variant.to_string())).punct(',');
  }

  TokenBuilder index_body;
  index_body.ident("match");
  // `match self {}` on an enum without variants does not compile (`&Never` is not empty to the
  // exhaustiveness check); dereferencing makes the empty match valid.
  if (variants.empty()) index_body.punct('*');
  index_body.ident("self").group(Delimiter::Brace, std::move(arms).finish());

  const auto ref_self = [] {
    TokenBuilder b;
    b.punct('&').ident("self");
    return std::move(b).finish();
  };
  TokenBuilder str_slice;
  str_slice.punct('&').ident("str");
  TokenBuilder subscript;
  subscript.ident("index");

  TokenBuilder name_body;
  name_body.ident("static").ident("variants").punct(':').punct('&');
  name_body.group(Delimiter::Bracket, std::move(str_slice).finish());
  name_body.punct('=').punct('&').group(Delimiter::Bracket, std::move(name_literals).finish());
  name_body.punct(';');
  name_body.ident("let").ident("index").punct('=').ident("self").punct('.');
  name_body.ident("enum_variant_index").group(Delimiter::Parenthesis, {}).punct(';');
  name_body.ident("variants").group(Delimiter::Bracket, std::move(subscript).finish());

  TokenBuilder body;
  body.ident("pub").ident("fn").ident("enum_variant_index");
  body.group(Delimiter::Parenthesis, ref_self());
  body.arrow().ident("usize").group(Delimiter::Brace, std::move(index_body).finish());
  body.ident("pub").ident("fn").ident("enum_variant_name");
  body.group(Delimiter::Parenthesis, ref_self());
  body.arrow().punct('&').lifetime("static").ident("str");
  body.group(Delimiter::Brace, std::move(name_body).finish());

  TokenBuilder out;
  out.ident("impl").node(split.impl_generics).tree(enum_ident).node(split.type_generics);
  kest::syntax::where_to_tokens(split.where_clause, out.tokens());
  out.group(Delimiter::Brace, std::move(body).finish());
  return std::move(out).finish();
}

}  // namespace kest_derive::enum_variant_meta
