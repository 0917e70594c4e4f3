/*
 * Builds the tokens that a label derive expands to. `derive_label` answers a union with a compile
 * error; for other types it adds one predicate to the where clause and puts the impl inside an
 * anonymous constant. The lambdas each write the content of one delimited group: `block` holds
 * `method`, which holds `method_body`.
 */
#include "kest_macro_utils/src/label.hpp"

#include <utility>

#include "kest_macro_utils/src/fq_std.hpp"
#include "proc_macro/format.hpp"
#include "syntax/builder.hpp"

namespace kest_macro_utils::label {

using fq_std::FQClone;
using fq_std::FQSend;
using fq_std::FQSync;
using kest::proc_macro::Delimiter;
using kest::proc_macro::Literal;
using kest::proc_macro::Spacing;
using kest::proc_macro::Span;
using kest::proc_macro::TokenStream;
using kest::syntax::BodyKind;
using kest::syntax::DeriveTarget;
using kest::syntax::Path;
using kest::syntax::TokenBuilder;
using kest::syntax::WhereClause;
using kest::syntax::WherePredicate;

namespace {

// `::core::compile_error!("Cannot derive NAME for unions.");`, all at `span` but the literal.
TokenStream union_error(std::string_view trait_name, Span span) {
  const auto message = [&](TokenBuilder& b) {
    // With `trait_name` "AppLabel" the literal reads "Cannot derive AppLabel for unions."
    b.literal(Literal::string(kest::format("Cannot derive {} for unions.", {trait_name})));
  };
  TokenBuilder out;
  out.path_sep(span).ident("core", span).path_sep(span).ident("compile_error", span);
  out.punct('!', Spacing::Alone, span).group(Delimiter::Parenthesis, message, span);
  out.punct(';', Spacing::Alone, span);
  return std::move(out).finish();
}

// `::core::<module>::<name>`
void core_path(TokenBuilder& b, std::string_view module, std::string_view name) {
  b.path_sep().ident("core").path_sep().ident(module).path_sep().ident(name);
}

// `Self: 'static + Send + Sync + Clone + Eq + Debug + Hash`, every path absolute.
WherePredicate label_predicate() {
  // The bounds are on `Self`, not on each type parameter, so a generic type gets the impl just
  // where the whole type meets them. `'static` is needed because `dyn_clone` returns a boxed `dyn`
  // type, whose lifetime defaults to `'static` there.
  TokenBuilder b;
  b.ident("Self").punct(':').lifetime("static");
  b.punct('+').node(FQSend{}).punct('+').node(FQSync{}).punct('+').node(FQClone{});
  b.punct('+');
  core_path(b, "cmp", "Eq");
  b.punct('+');
  core_path(b, "fmt", "Debug");
  b.punct('+');
  core_path(b, "hash", "Hash");
  // Fixed tokens: always one predicate.
  return std::move(kest::syntax::parse<WherePredicate>(std::move(b).finish())).value();
}

// `alloc::boxed::Box`, reached through the constant's own `extern crate alloc;`.
void alloc_box(TokenBuilder& b) {
  b.ident("alloc").path_sep().ident("boxed").path_sep().ident("Box");
}

}  // namespace

TokenStream derive_label(DeriveTarget input, std::string_view trait_name, const Path& trait_path) {
  if (input.kind == BodyKind::Union) return union_error(trait_name, input.whole_span());

  const auto split = kest::syntax::split_for_impl(input.generics);
  // Works on a copy that keeps the type's own predicates. A type without a where clause starts
  // from a fresh one, so the predicate below has a place to go in both cases.
  WhereClause where_clause = split.where_clause ? *split.where_clause : WhereClause::fresh();
  where_clause.push(label_predicate());

  const auto method_body = [&](TokenBuilder& b) {
    alloc_box(b);
    b.path_sep().ident("new").group(Delimiter::Parenthesis, [](TokenBuilder& call) {
      // Names the trait's function in full because `self.clone()` would prefer an inherent method
      // called `clone` on the user's type.
      call.node(FQClone{}).path_sep().ident("clone");
      call.group(Delimiter::Parenthesis, [](TokenBuilder& arg) { arg.ident("self"); });
    });
  };
  const auto method = [&](TokenBuilder& b) {
    b.ident("fn").ident("dyn_clone");
    b.group(Delimiter::Parenthesis, [](TokenBuilder& self) { self.punct('&').ident("self"); });
    b.arrow();
    alloc_box(b);
    b.punct('<').ident("dyn").node(trait_path).punct('>');
    b.group(Delimiter::Brace, method_body);
  };
  const auto block = [&](TokenBuilder& b) {
    b.ident("extern").ident("crate").ident("alloc").punct(';');
    b.ident("impl").node(split.impl_generics).node(trait_path);
    b.ident("for").tree(input.ident).node(split.type_generics).node(where_clause);
    b.group(Delimiter::Brace, method);
  };

  TokenBuilder out;
  // Constants named `_` may repeat in a module, so several derives there do not clash, and the
  // block keeps the name `alloc` out of the user's scope. The empty group is the unit type, which
  // a block holding only items evaluates to.
  out.ident("const").ident("_").punct(':').group(Delimiter::Parenthesis, TokenStream());
  out.punct('=').group(Delimiter::Brace, block).punct(';');
  return std::move(out).finish();
}

}  // namespace kest_macro_utils::label
