#pragma once
// Absolute paths of the standard traits that generated code names. A value of one of these types
// goes wherever the token builder takes a syntax node (`builder.node(FQClone{})`) and writes the
// trait's path there: a leading `::` and three segments, every token at the call site.

#include "proc_macro/token.hpp"

namespace kest_macro_utils::fq_std {

// `::core::clone::Clone`
struct FQClone {
  void to_tokens(kest::proc_macro::TokenStream& out) const;
};

// `::core::marker::Send`
struct FQSend {
  void to_tokens(kest::proc_macro::TokenStream& out) const;
};

// `::core::marker::Sync`
struct FQSync {
  void to_tokens(kest::proc_macro::TokenStream& out) const;
};

}  // namespace kest_macro_utils::fq_std
