#pragma once
// Implementations of a label trait: `dyn_clone`, a `Self` bound that makes the value usable as a
// boxed trait object, and a compile error of its own for unions.

#include <string_view>

#include "proc_macro/token.hpp"
#include "syntax/ast.hpp"

namespace kest_macro_utils::label {

// For a struct or an enum:
//   const _: () = {
//       extern crate alloc;
//       impl<..> TRAIT_PATH for Name<..> where .., Self: 'static + Send + Sync + Clone + Eq
//           + Debug + Hash {
//           fn dyn_clone(&self) -> alloc::boxed::Box<dyn TRAIT_PATH> {
//               alloc::boxed::Box::new(::core::clone::Clone::clone(self))
//           }
//       }
//   };
// with every standard path absolute. For a union, `::core::compile_error!("Cannot derive
// TRAIT_NAME for unions.");` at the span of the union's first token.
kest::proc_macro::TokenStream derive_label(kest::syntax::DeriveTarget input,
                                           std::string_view trait_name,
                                           const kest::syntax::Path& trait_path);

}  // namespace kest_macro_utils::label
