#pragma once
// The entry functions of the macros, one per slot of the registration table.

#include "proc_macro/token.hpp"

// In their own namespace: `kest_derive::kest_main` is the namespace of the attribute's generator.
namespace kest_derive::entry {

using kest::proc_macro::TokenStream;

// Slot 0: derive `Deref`, helper attribute `deref`.
TokenStream derive_deref(TokenStream input);
// Slot 1: derive `DerefMut`, helper attribute `deref`.
TokenStream derive_deref_mut(TokenStream input);
// Slot 2: attribute `kest_main`; `args` are the attribute's own tokens, never read.
TokenStream kest_main(TokenStream args, TokenStream item);
// Slot 3: derive `EnumVariantMeta`.
TokenStream derive_enum_variant_meta(TokenStream input);
// Slot 4: derive `AppLabel`: the label trait under the crate path that the manifest of the crate
// being compiled gives for `kest_app`.
TokenStream derive_app_label(TokenStream input);

}  // namespace kest_derive::entry
