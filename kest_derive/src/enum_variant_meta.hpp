#pragma once
// The `EnumVariantMeta` derive: `enum_variant_index` and `enum_variant_name` for an enum.

#include "proc_macro/token.hpp"

namespace kest_derive::enum_variant_meta {

kest::proc_macro::TokenStream derive_enum_variant_meta(kest::proc_macro::TokenStream input);

}  // namespace kest_derive::enum_variant_meta
