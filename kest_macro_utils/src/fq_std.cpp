/*
 * Writes the absolute paths of three standard traits as tokens, each `to_tokens` passing its
 * module and name to `core_path`, which appends to the caller's stream.
 */
#include "kest_macro_utils/src/fq_std.hpp"

#include <string>
#include <string_view>

namespace kest_macro_utils::fq_std {

using kest::proc_macro::Ident;
using kest::proc_macro::Punct;
using kest::proc_macro::Spacing;
using kest::proc_macro::TokenStream;

namespace {

// `::` joint then alone, at the call site.
void path_sep(TokenStream& out) {
  // Joint ties this colon to the next one, so that the pair reads as the single operator `::`.
  out.push(Punct(':', Spacing::Joint));
  out.push(Punct(':', Spacing::Alone));
}

// `::core::<module>::<name>`
void core_path(TokenStream& out, std::string_view module, std::string_view name) {
  path_sep(out);
  out.push(Ident("core", {}));
  path_sep(out);
  out.push(Ident(std::string(module), {}));
  path_sep(out);
  out.push(Ident(std::string(name), {}));
}

}  // namespace

void FQClone::to_tokens(TokenStream& out) const {
  core_path(out, "clone", "Clone");
}

void FQSend::to_tokens(TokenStream& out) const {
  core_path(out, "marker", "Send");
}

void FQSync::to_tokens(TokenStream& out) const {
  core_path(out, "marker", "Sync");
}

}  // namespace kest_macro_utils::fq_std
