/*
 * Generates two inherent methods for an enum: one matches `self` to the variant's position, the
 * other uses that position to look up the variant's name in a static array. The builder callbacks
 * are nested, so the impl body pulls in the method bodies, and these pull in the match arms and
 * the array of names. Input that does not parse, or is not an enum, yields a compile error as the
 * output.
 */
#include "kest_derive/src/enum_variant_meta.hpp"

#include "syntax/ast.hpp"
#include "syntax/builder.hpp"
#include "syntax/diagnostic.hpp"

namespace kest_derive::enum_variant_meta {

using kest::proc_macro::Delimiter;
using kest::proc_macro::Literal;
using kest::proc_macro::Span;
using kest::proc_macro::TokenStream;
using kest::syntax::BodyKind;
using kest::syntax::Diagnostic;
using kest::syntax::TokenBuilder;

namespace {

void ref_self(TokenBuilder& b) {
  b.punct('&').ident("self");
}

}  // namespace

TokenStream derive_enum_variant_meta(TokenStream input) {
  auto target = kest::syntax::parse_derive_target(std::move(input));
  if (!target) return target.error().to_compile_error();
  if (target->kind != BodyKind::Enum) {
    return Diagnostic::at(Span::call_site(), "Only enums are supported").into_compile_error();
  }

  const auto split = kest::syntax::split_for_impl(target->generics);
  const auto& enum_ident = target->ident;
  const auto& variants = target->variants.pairs();

  // `Enum::Variant {..} => i,` for variant i, in declaration order.
  const auto arms = [&](TokenBuilder& b) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      b.tree(enum_ident).path_sep().tree(variants[i].value.ident);
      // The pattern `{..}` fits unit, tuple and struct variants alike, so the arm does not depend
      // on the variant's fields.
      b.group(Delimiter::Brace, [](TokenBuilder& rest) { rest.dot_dot(); });
      // The third variant gives `2usize`, which has the return type of `enum_variant_index`
      // without inference.
      b.fat_arrow().literal(Literal::usize_suffixed(i)).punct(',');
    }
  };
  // `"Variant",` for each variant, `r#` kept.
  const auto names = [&](TokenBuilder& b) {
    for (const auto& variant : variants) {
      b.literal(Literal::string(variant.value.ident.to_string())).punct(',');
    }
  };

  const auto index_body = [&](TokenBuilder& b) {
    b.ident("match");
    // `match self {}` on an enum without variants does not compile (`&Never` is not empty to
    // the exhaustiveness check); dereferencing makes the empty match valid.
    if (variants.empty()) b.punct('*');
    b.ident("self").group(Delimiter::Brace, arms);
  };

  // The array is indexed with the result of `enum_variant_index`, so `names` and `arms` must walk
  // the variants in the same order. Without variants the array is empty, and the index method has
  // no value to return.
  const auto name_body = [&](TokenBuilder& b) {
    b.ident("static").ident("variants").punct(':').punct('&');
    b.group(Delimiter::Bracket, [](TokenBuilder& t) { t.punct('&').ident("str"); });
    b.punct('=').punct('&').group(Delimiter::Bracket, names).punct(';');
    b.ident("let").ident("index").punct('=').ident("self").punct('.');
    b.ident("enum_variant_index").group(Delimiter::Parenthesis, TokenStream()).punct(';');
    b.ident("variants").group(Delimiter::Bracket, [](TokenBuilder& i) { i.ident("index"); });
  };

  const auto methods = [&](TokenBuilder& b) {
    b.ident("pub").ident("fn").ident("enum_variant_index").group(Delimiter::Parenthesis, ref_self);
    b.arrow().ident("usize").group(Delimiter::Brace, index_body);
    b.ident("pub").ident("fn").ident("enum_variant_name").group(Delimiter::Parenthesis, ref_self);
    b.arrow().punct('&').lifetime("static").ident("str").group(Delimiter::Brace, name_body);
  };

  TokenBuilder out;
  out.ident("impl").node(split.impl_generics).tree(enum_ident).node(split.type_generics);
  kest::syntax::where_to_tokens(split.where_clause, out.tokens());
  out.group(Delimiter::Brace, methods);
  return std::move(out).finish();
}

}  // namespace kest_derive::enum_variant_meta
