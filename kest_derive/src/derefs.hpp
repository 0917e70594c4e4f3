#pragma once
// The `Deref` and `DerefMut` derives: one forwarding implementation of the standard trait.

#include <utility>

#include "proc_macro/expected.hpp"
#include "proc_macro/token.hpp"
#include "syntax/ast.hpp"
#include "syntax/diagnostic.hpp"

namespace kest_derive::derefs {

using kest::proc_macro::TokenStream;

TokenStream derive_deref(TokenStream input);
TokenStream derive_deref_mut(TokenStream input);

// The field a dereference derive forwards to: its accessor and its type, which points into the
// derive target.
using DerefField = std::pair<kest::syntax::Member, const kest::syntax::Type*>;

// Chooses the forwarded field: the only field, or the one marked `#[deref]`. `is_mut` only
// names the trait in the messages.
kest::Expected<DerefField, kest::syntax::Diagnostic> get_deref_field(
    const kest::syntax::DeriveTarget& input, bool is_mut);

// The accessor of a field: its identifier, or its position as an index at the call site.
kest::syntax::Member to_member(const kest::syntax::Field& field, std::size_t position);

}  // namespace kest_derive::derefs
