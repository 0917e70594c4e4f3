/*
 * Checks that the annotated function is called `main`, then emits an Android entry function that
 * stores the app handle and calls `main`, followed by the function itself. A function that does
 * not parse becomes a compile error in the output, while a wrong name ends the call with a panic.
 */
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

// `#[name(args)]`
template <class Args>
void attribute(TokenBuilder& out, std::string_view name, Args&& args) {
  out.punct('#').group(Delimiter::Bracket, [&](TokenBuilder& content) {
    content.ident(name).group(Delimiter::Parenthesis, args);
  });
}

}  // namespace

TokenStream kest_main(TokenStream args, TokenStream item) {
  (void)args;  // the attribute's own tokens are never read

  auto function = kest::syntax::parse_fn_item(std::move(item));
  if (!function) return function.error().to_compile_error();

  assert_eq_ident(function->sig.ident, "main",
                  "`kest_main` can only be used on a function called 'main'.");

  TokenBuilder out;
  // Without `no_mangle` the compiler would change the symbol name, and native code could not find
  // `android_main` by it.
  attribute(out, "unsafe", [](TokenBuilder& b) { b.ident("no_mangle"); });
  // On other targets the entry function is compiled out, along with its references to Android
  // types.
  attribute(out, "cfg",
            [](TokenBuilder& b) { b.ident("target_os").punct('=').lex("\"android\""); });

  out.ident("fn").ident("android_main").group(Delimiter::Parenthesis, [](TokenBuilder& b) {
    b.ident("android_app").punct(':').ident("kest").path_sep().ident("android").path_sep();
    b.ident("android_activity").path_sep().ident("AndroidApp");
  });
  out.group(Delimiter::Brace, [](TokenBuilder& b) {
    // The handle is stored before `main` is called, so `main` can already read it. `let _`
    // discards whatever `set` returns.
    b.ident("let").ident("_").punct('=').ident("kest").path_sep().ident("android").path_sep();
    b.ident("ANDROID_APP").punct('.').ident("set");
    b.group(Delimiter::Parenthesis, [](TokenBuilder& arg) { arg.ident("android_app"); });
    b.punct(';').ident("main").group(Delimiter::Parenthesis, TokenStream()).punct(';');
  });

  // Where the `cfg` removes `android_main`, the generated code has no call to `main`, and a
  // library build could warn that it is unused.
  attribute(out, "allow", [](TokenBuilder& b) { b.ident("unused"); });
  out.node(*function);
  return std::move(out).finish();
}

}  // namespace kest_derive::kest_main
