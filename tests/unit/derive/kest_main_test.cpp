/*
 * Checks the attribute macro that puts an Android entry point in front of the user's `main`.
 * `expand_main` lexes the arguments and the item, runs `kest_main` on both and renders the result,
 * which for a valid item must be `kAdded` followed by the item's own tokens. A function with
 * another name raises a `Panic`, while an item that is not a function with a body yields compile
 * error tokens.
 */
#include "kest_derive/src/kest_main.hpp"

#include <gtest/gtest.h>

#include <string>

#include "proc_macro/context.hpp"
#include "tests/unit/derive/expand.hpp"

namespace kest_derive::kest_main {
namespace {

using kest::proc_macro::Panic;
using kest::proc_macro::TokenStream;
using kest::testing::TestHost;

// Pieces 1 to 10: the added function and `#[allow(unused)]`, all at the call site.
const char kAdded[] =
    "#@cs [@cs unsafe@cs (@cs no_mangle@cs )@cs ]@cs "
    "#@cs [@cs cfg@cs (@cs target_os@cs =@cs \"android\"@cs )@cs ]@cs "
    "fn@cs android_main@cs (@cs android_app@cs :@cs kest@cs :@cs:@cs android@cs :@cs:@cs "
    "android_activity@cs :@cs:@cs AndroidApp@cs )@cs "
    "{@cs let@cs _@cs =@cs kest@cs :@cs:@cs android@cs :@cs:@cs ANDROID_APP@cs .@cs set@cs (@cs "
    "android_app@cs )@cs ;@cs main@cs (@cs )@cs ;@cs }@cs "
    "#@cs [@cs allow@cs (@cs unused@cs )@cs ]@cs ";

// Both texts are lexed by one host, yet positions in the item still count from 1:1.
std::string expand_main(TestHost& host, std::string_view args, std::string_view item) {
  return host.render(kest_main(host.lex(args), host.lex(item)));
}

TEST(KestMainTest, BareAttributeOnMain) {
  TestHost host;
  EXPECT_EQ(expand_main(host, "", "fn main() {}"),
            std::string(kAdded) + "fn@1:1 main@1:4 (@1:8 )@1:9 {@1:11 }@1:12");
}

TEST(KestMainTest, FunctionIsWrittenBackWithItsOwnTokensAndSpans) {
  for (const char* source : {
           "#[inline] /// doc\nfn main() { #![allow(unused_mut)] let mut a = 1; a += 1; }",
           "pub(crate) async unsafe fn main<T: Copy>(x: T) -> Result<(), ()> where T: Send { "
           "Ok(()) }",
           "const extern \"C\" fn main() {}",
       }) {
    TestHost host;
    // Lexing the source again gives the same positions, so equality proves that tokens and spans
    // both survive, including modifiers, generics, the where clause and inner attributes.
    EXPECT_EQ(expand_main(host, "", source), kAdded + host.render(host.lex(source))) << source;
  }
}

TEST(KestMainTest, ArgumentsAreNeverRead) {
  TestHost host;
  // These arguments follow no usual attribute syntax, so an attempt to parse them would be likely
  // to change the output.
  EXPECT_EQ(expand_main(host, "whatever (it = \"is\") , ;", "fn main() {}"),
            expand_main(host, "", "fn main() {}"));
}

TEST(KestMainTest, OtherNamesPanicWithTheAssertionMessage) {
  struct Case {
    const char* source;
    const char* left;
  };
  // Names are compared exactly, so `r#main` and `Main` fail too. No `KestHost` is passed here, so
  // the identifier is quoted and its span is a byte range with an exclusive end: `start` fills
  // bytes 3 to 7, shown as `3..8`.
  for (const Case& c : {Case{"fn start() {}", "Ident { ident: \"start\", span: #0 bytes(3..8) }"},
                        Case{"fn r#main() {}", "Ident { ident: \"r#main\", span: #0 bytes(3..9) }"},
                        Case{"fn Main() {}", "Ident { ident: \"Main\", span: #0 bytes(3..7) }"}}) {
    TestHost host;
    try {
      kest_main(TokenStream(), host.lex(c.source));
      // Without this line a case that does not panic would pass unnoticed, since the check on the
      // message sits in the handler.
      ADD_FAILURE() << "no panic for " << c.source;
    } catch (const Panic& p) {
      EXPECT_EQ(p.message(),
                std::string("assertion `left == right` failed: `kest_main` can only be used on a "
                            "function called 'main'.\n  left: ") +
                    c.left + "\n right: \"main\"");
    }
  }
}

TEST(KestMainTest, NonFunctionItemsGetTheParseErrorOnly) {
  for (const char* source : {"struct S;", "enum E {}", "fn main();", "static X: u8 = 1;"}) {
    TestHost host;
    const std::string out = expand_main(host, "", source);
    // The error's path must come first; the added function would start with `#`.
    EXPECT_EQ(out.rfind(":@", 0), 0u) << out;
    EXPECT_NE(out.find("compile_error"), std::string::npos) << out;
    EXPECT_EQ(out.find("android_main"), std::string::npos) << out;
    // `fn main();` is refused for its missing body, and its name must not be written back beside
    // the error.
    EXPECT_EQ(out.find("main@"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace kest_derive::kest_main
