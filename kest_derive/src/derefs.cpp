/*
 * Generates the forwarding impl of both traits through one function, derive(), steered by a Twin.
 * The input is parsed, get_deref_field() picks the field, and a TokenBuilder writes the impl
 * around it. A failure in either of the first two steps is returned as compile error tokens in
 * place of the impl. The chosen field's type is a pointer into the parsed target, so the target
 * has to live until the output is built.
 */
#include "kest_derive/src/derefs.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "proc_macro/format.hpp"
#include "syntax/builder.hpp"

namespace kest_derive::derefs {

using kest::format;
using kest::unexpected;
using kest::proc_macro::Delimiter;
using kest::proc_macro::Span;
using kest::syntax::Attribute;
using kest::syntax::BodyKind;
using kest::syntax::DeriveTarget;
using kest::syntax::Diagnostic;
using kest::syntax::Field;
using kest::syntax::Member;
using kest::syntax::TokenBuilder;

namespace {

// The helper attribute that marks the forwarded field.
constexpr std::string_view kDerefAttr = "deref";

// The two derives differ only in these names and in `mut`.
struct Twin {
  bool is_mut;
  std::string_view trait;
  std::string_view method;
};
constexpr Twin kDeref{false, "Deref", "deref"};
constexpr Twin kDerefMut{true, "DerefMut", "deref_mut"};

// For a struct S with a field a and a marked field b of type String, the Deref output is impl
// ::core::ops::Deref for S { type Target = String; fn deref(&self) -> &Self::Target { &self.b } }.
TokenStream derive(TokenStream input, const Twin& twin) {
  auto target = kest::syntax::parse_derive_target(std::move(input));
  if (!target) return target.error().to_compile_error();

  auto field = get_deref_field(*target, twin.is_mut);
  if (!field) return std::move(field).error().into_compile_error();
  // Named, not a structured binding: the lambdas below capture them.
  const kest::syntax::Member& member = field->first;
  const kest::syntax::Type* field_type = field->second;

  const auto split = kest::syntax::split_for_impl(target->generics);

  // `&self` or `&mut self`, the receiver and the start of the method body.
  const auto ref_self = [&](TokenBuilder& b) {
    b.punct('&');
    if (twin.is_mut) b.ident("mut");
    b.ident("self");
  };
  const auto body = [&](TokenBuilder& b) {
    // DerefMut inherits Target from its supertrait Deref, so only the Deref impl may declare it.
    if (!twin.is_mut) b.ident("type").ident("Target").punct('=').node(*field_type).punct(';');
    b.ident("fn").ident(twin.method).group(Delimiter::Parenthesis, ref_self);
    b.arrow().punct('&');
    if (twin.is_mut) b.ident("mut");
    b.ident("Self").path_sep().ident("Target");
    b.group(Delimiter::Brace, [&](TokenBuilder& access) {
      // The receiver's tokens also open the body expression: &mut self followed by .b borrows the
      // field mutably.
      ref_self(access);
      access.punct('.').node(member);
    });
  };

  TokenBuilder out;
  out.ident("impl").node(split.impl_generics);
  // The leading :: makes the path start at the core crate, whatever the deriving module itself
  // calls core.
  out.path_sep().ident("core").path_sep().ident("ops").path_sep().ident(twin.trait);
  out.ident("for").tree(target->ident).node(split.type_generics);
  kest::syntax::where_to_tokens(split.where_clause, out.tokens());
  out.group(Delimiter::Brace, body);
  return std::move(out).finish();
}

}  // namespace

TokenStream derive_deref(TokenStream input) {
  return derive(std::move(input), kDeref);
}

TokenStream derive_deref_mut(TokenStream input) {
  return derive(std::move(input), kDerefMut);
}

Member to_member(const Field& field, std::size_t position) {
  // A tuple field has no identifier and is reached by position: the second field of S(u8, Vec<T>)
  // becomes 1, giving self.1.
  if (field.ident) return Member{*field.ident};
  return Member{kest::syntax::index_from_position(position)};
}

kest::Expected<DerefField, Diagnostic> get_deref_field(const DeriveTarget& input, bool is_mut) {
  const std::string_view trait = is_mut ? kDerefMut.trait : kDeref.trait;
  const std::string marker = format("`#[{}]`", {kDerefAttr});
  const Span call_site = Span::call_site();

  if (input.kind != BodyKind::Struct) {
    return unexpected(
        Diagnostic::at(call_site, format("{} can only be derived on structs", {trait})));
  }
  const auto& fields = input.fields;
  if (fields.empty()) {
    return unexpected(
        Diagnostic::at(call_site, format("{} cannot be derived on field-less structs", {trait})));
  }
  // With one field there is nothing to choose: its attributes are not looked at.
  if (fields.size() == 1) return DerefField{to_member(fields[0], 0), &fields[0].ty};

  // The scan goes on after a marker is found, so that a later malformed or second marker is
  // still reported.
  std::optional<DerefField> chosen;
  for (std::size_t position = 0; position < fields.size(); ++position) {
    const Field& field = fields[position];
    for (const Attribute& attr : field.attrs) {
      // Attributes of other macros, or doc comments, are passed over without a check.
      if (!attr.path.is_ident(kDerefAttr)) continue;
      auto bare = attr.require_bare();
      if (!bare) return unexpected(std::move(bare).error());
      // Also true when one field carries the marker twice, since the choice is kept across
      // attributes as well as fields.
      if (chosen) {
        return unexpected(Diagnostic::spanned_node(
            attr, format("{} attribute can only be used on a single field", {marker})));
      }
      chosen.emplace(to_member(field, position), &field.ty);
    }
  }
  if (chosen) return std::move(*chosen);
  return unexpected(Diagnostic::at(
      call_site,
      format("deriving {} on multi-field structs requires one field to have the {} attribute",
             {trait, marker})));
}

}  // namespace kest_derive::derefs
