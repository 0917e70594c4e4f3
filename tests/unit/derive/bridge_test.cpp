// The C entry point as the Rust crate calls it: encoded streams in, a status and encoded tokens
// or a panic message out, with the compiler's services behind callbacks.
#include "kest_derive/src/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_macro/context.hpp"
#include "proc_macro/wire.hpp"
#include "tests/unit/derive/bridge_call.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_derive {
namespace {

using kest::proc_macro::TokenStream;
using kest::testing::TestHost;
using testing::append;
using testing::call;
using testing::decode;
using testing::kHost;
using testing::Outcome;

TEST(BridgeTest, ExpansionReturnsEncodedTokens) {
  TestHost host;
  const Outcome o = call(0, {host.lex("struct S(u8);")});
  ASSERT_EQ(o.status, KEST_OK);
  EXPECT_EQ(decode(o.out).to_string(),
            "impl :: core :: ops :: Deref for S {type Target = u8 ; fn deref (& self) -> & Self :: "
            "Target {& self . 0}}");
}

TEST(BridgeTest, PanicMessageUsesTheCompilersSpanRendering) {
  TestHost host;
  const Outcome o = call(2, {TokenStream(), host.lex("fn start() {}")});
  ASSERT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_EQ(o.out,
            "assertion `left == right` failed: `kest_main` can only be used on a function called "
            "'main'.\n  left: Ident { ident: <start>, span: span#2 }\n right: <main>");
}

TEST(BridgeTest, UnknownSlotAndWrongStreamCountPanicWithText) {
  TestHost host;
  Outcome o = call(9, {host.lex("struct S(u8);")});
  EXPECT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_EQ(o.out, "kest_derive: unknown macro slot 9");
  o = call(2, {host.lex("fn main() {}")});
  EXPECT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_EQ(o.out, "kest_derive: macro slot 2 takes 2 token streams, not 1");
}

TEST(BridgeTest, InputThatDoesNotDecodeIsACompileError) {
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x07};
  const KestBytes input{garbage, sizeof garbage};
  std::string out;
  ASSERT_EQ(kest_expand(0, &input, 1, &kHost, KestSink{&out, &append}), KEST_OK);
  EXPECT_EQ(decode(out).to_string().rfind(":: core :: compile_error ! {\"", 0), 0u);
}

TEST(BridgeTest, AttributeArgumentsThatDoNotDecodeDoNotMatter) {
  TestHost host;
  const auto item = kest::proc_macro::wire::encode(host.lex("fn main() {}"));
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x07};
  const KestBytes inputs[] = {{garbage, sizeof garbage}, {item.data(), item.size()}};
  std::string out;
  ASSERT_EQ(kest_expand(2, inputs, 2, &kHost, KestSink{&out, &append}), KEST_OK);
  EXPECT_EQ(decode(out).to_string(),
            decode(call(2, {TokenStream(), host.lex("fn main() {}")}).out).to_string());
}

TEST(BridgeTest, GuardReportsHowTheCallEnded) {
  std::string out;
  const KestSink sink{&out, &append};
  EXPECT_EQ(run_guarded(sink, [] { return std::vector<std::uint8_t>{'o', 'k'}; }), KEST_OK);
  EXPECT_EQ(out, "ok");
  out.clear();
  EXPECT_EQ(run_guarded(sink,
                        []() -> std::vector<std::uint8_t> {
                          throw kest::proc_macro::Panic("the message");
                        }),
            KEST_PANIC_MESSAGE);
  EXPECT_EQ(out, "the message");
  out.clear();
  // Anything else is a panic without text; nothing is written.
  EXPECT_EQ(run_guarded(sink, []() -> std::vector<std::uint8_t> { throw 42; }), KEST_PANIC);
  EXPECT_EQ(run_guarded(sink, []() -> std::vector<std::uint8_t> { throw std::bad_alloc(); }),
            KEST_PANIC);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kest_derive
