#include "kest_derive/src/kest_main.hpp"

#include "proc_macro/context.hpp"
#include "proc_macro/format.hpp"
#include "syntax/ast.hpp"
#include "syntax/builder.hpp"

namespace kest_derive::kest_main {

using kest::proc_macro::Delimiter;
using kest::proc_macro::TokenStream;
using kest::syntax::TokenBuilder;

namespace {

// Rust's `assert_eq!(left, right, message)`: on a mismatch, a panic whose text shows both sides
// in their debug form.
void assert_eq_ident(const kest::proc_macro::Ident& left, std::string_view right,
                     std::string_view message) {
  if (left.is(right)) return;
  kest::proc_macro::panic(kest::format(
      "assertion `left {} right` failed: {}\n  left: {}\n right: {}",
      {"==", message, kest::proc_macro::debug_ident(left), kest::proc_macro::debug_str(right)}));
}

// `#[name(arg)]`
void attribute(TokenBuilder& out, std::string_view name, TokenStream arg) {
  TokenBuilder content;
  content.ident(name).group(Delimiter::Parenthesis, std::move(arg));
  out.punct('#').group(Delimiter::Bracket, std::move(content).finish());
}

TokenStream single_ident(std::string_view name) {
  TokenBuilder b;
  b.ident(name);
  return std::move(b).finish();
}

}  // namespace

TokenStream kest_main(TokenStream args, TokenStream item) {
  (void)args;  // the attribute's own tokens are never read

  auto function = kest::syntax::parse_fn_item(std::move(item));
  if (!function) return function.error().to_compile_error();

  assert_eq_ident(function->sig.ident, "main",
                  "`kest_main` can only be used on a function called 'main'.");

  TokenBuilder out;
  attribute(out, "unsafe", single_ident("no_mangle"));

  TokenBuilder target_os;
  target_os.ident("target_os").punct('=').lex("\"android\"");
  attribute(out, "cfg", std::move(target_os).finish());

  TokenBuilder param;
  param.ident("android_app").punct(':').ident("kest").path_sep().ident("android").path_sep();
  param.ident("android_activity").path_sep().ident("AndroidApp");

  TokenBuilder body;
  body.ident("let").ident("_").punct('=').ident("kest").path_sep().ident("android").path_sep();
  body.ident("ANDROID_APP").punct('.').ident("set");
  body.group(Delimiter::Parenthesis, single_ident("android_app")).punct(';');
  body.ident("main").group(Delimiter::Parenthesis, {}).punct(';');

  out.ident("fn").ident("android_main").group(Delimiter::Parenthesis, std::move(param).finish());
  out.group(Delimiter::Brace, std::move(body).finish());

  attribute(out, "allow", single_ident("unused"));
  out.node(*function);
  return std::move(out).finish();
}

}  // namespace kest_derive::kest_main
