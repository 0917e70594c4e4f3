// The C entry point as the Rust crate calls it: encoded streams in, a status and encoded tokens
// or a panic message out, with the compiler's services behind callbacks.
#include "kest_derive/src/bridge.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "proc_macro/context.hpp"
#include "proc_macro/wire.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_derive {
namespace {

using kest::proc_macro::TokenStream;
using kest::proc_macro::TokenTree;
using kest::proc_macro::wire::Record;
using kest::testing::TestHost;

// The sink's `target` must be a `std::string`. Writes accumulate, so a string reused for a second
// call has to be cleared first or the old output stays in front.
void append(void* target, const std::uint8_t* data, std::size_t len) {
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), len);
}

// The compiler side of a call: spans render as `span#N`, texts as `<text>`, no variable is set.
bool debug_span(const void*, std::uint32_t span, KestSink out) {
  const std::string text = "span#" + std::to_string(span);
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return true;
}
bool debug_str(const void*, KestBytes text, KestSink out) {
  const std::string quoted =
      "<" + std::string(reinterpret_cast<const char*>(text.data), text.len) + ">";
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(quoted.data()), quoted.size());
  return true;
}
bool env_var(const void*, KestBytes, KestSink) {
  return false;
}
bool debug_os_error(const void*, std::int32_t code, KestSink out) {
  const std::string text = "os#" + std::to_string(code);
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return true;
}
const KestHost kHost{nullptr, &debug_span, &debug_str, &env_var, &debug_os_error};

void append_records(void* target, const Record* records, std::size_t count) {
  auto* out = static_cast<std::vector<Record>*>(target);
  out->insert(out->end(), records, records + count);
}

KestStream stream_of(const kest::proc_macro::wire::Encoded& e) {
  return {e.records.data(), e.records.size(), reinterpret_cast<const std::uint8_t*>(e.text.data()),
          e.text.size()};
}

// How a call ended: its status, the text written (the answer's text area or the panic message)
// and the answer's records.
struct Outcome {
  std::uint32_t status;
  std::string out;
  std::vector<Record> records;
};

Outcome call(std::uint32_t slot, std::span<const KestStream> inputs) {
  Outcome o;
  o.status = kest_expand(slot, inputs.data(), inputs.size(), &kHost, KestSink{&o.out, &append},
                         KestRecordSink{&o.records, &append_records});
  return o;
}

// A call on `streams`, whose answer is decoded with `streams` as the call's input trees.
struct Call {
  std::vector<TokenStream> streams;
  Outcome outcome;

  Call(std::uint32_t slot, std::vector<TokenStream> in) : streams(std::move(in)) {
    std::vector<kest::proc_macro::wire::Encoded> encoded;
    std::vector<KestStream> inputs;
    for (const TokenStream& s : streams) encoded.push_back(kest::proc_macro::wire::encode(s));
    for (const auto& e : encoded) inputs.push_back(stream_of(e));
    outcome = call(slot, inputs);
  }

  TokenStream answer() const {
    std::vector<const TokenTree*> trees;
    for (const TokenStream& s : streams) flatten(s, trees);
    auto s = kest::proc_macro::wire::decode({outcome.records, outcome.out}, trees);
    EXPECT_TRUE(s.has_value()) << s.error();
    return s ? std::move(s).value() : TokenStream();
  }

  static void flatten(const TokenStream& stream, std::vector<const TokenTree*>& out) {
    for (const TokenTree& tree : stream) {
      out.push_back(&tree);
      if (const auto* g = tree.group()) flatten(g->stream(), out);
    }
  }
};

TEST(BridgeTest, ExpansionReturnsEncodedTokens) {
  TestHost host;
  const Call c(0, {host.lex("struct S(u8);")});
  ASSERT_EQ(c.outcome.status, KEST_OK);
  EXPECT_EQ(
      host.render(c.answer()),
      "impl@cs :@cs:@cs core@cs :@cs:@cs ops@cs :@cs:@cs Deref@cs for@cs S@1:8 {@cs type@cs "
      "Target@cs =@cs u8@1:10 ;@cs fn@cs deref@cs (@cs &@cs self@cs )@cs -@cs>@cs &@cs Self@cs "
      ":@cs:@cs Target@cs {@cs &@cs self@cs .@cs 0@cs }@cs }@cs");
  // The name and the field's type are the input's own trees.
  int inputs = 0;
  for (const Record& r : c.outcome.records) inputs += r.tag == 5 ? 1 : 0;
  EXPECT_EQ(inputs, 2);
}

TEST(BridgeTest, PanicMessageUsesTheCompilersSpanRendering) {
  TestHost host;
  const Outcome o = Call(2, {TokenStream(), host.lex("fn start() {}")}).outcome;
  ASSERT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_TRUE(o.records.empty());
  EXPECT_EQ(o.out,
            "assertion `left == right` failed: `kest_main` can only be used on a function called "
            "'main'.\n  left: Ident { ident: <start>, span: span#2 }\n right: <main>");
}

TEST(BridgeTest, UnknownSlotAndWrongStreamCountPanicWithText) {
  TestHost host;
  Outcome o = Call(9, {host.lex("struct S(u8);")}).outcome;
  EXPECT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_EQ(o.out, "kest_derive: unknown macro slot 9");
  o = Call(2, {host.lex("fn main() {}")}).outcome;
  EXPECT_EQ(o.status, KEST_PANIC_MESSAGE);
  EXPECT_EQ(o.out, "kest_derive: macro slot 2 takes 2 token streams, not 1");
}

// Records that do not decode: an unknown tag, then a group left open.
const Record kGarbage[] = {{.tag = 9}, {.tag = 0}};

TEST(BridgeTest, InputThatDoesNotDecodeIsACompileError) {
  const KestStream input{kGarbage, 1, nullptr, 0};
  const Outcome o = call(0, {&input, 1});
  ASSERT_EQ(o.status, KEST_OK);
  auto answer = kest::proc_macro::wire::decode({o.records, o.out});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->to_string().rfind(":: core :: compile_error ! {\"", 0), 0u);
}

// The attribute's arguments are never read, so arguments that do not decode change nothing; the
// item's trees keep their numbers after those of the arguments.
TEST(BridgeTest, AttributeArgumentsThatDoNotDecodeDoNotMatter) {
  TestHost host;
  const Call expected(2, {TokenStream(), host.lex("fn main() { body(); }")});
  ASSERT_EQ(expected.outcome.status, KEST_OK);
  const auto item = kest::proc_macro::wire::encode(host.lex("fn main() { body(); }"));
  for (const std::size_t garbage : {1, 2}) {
    const KestStream inputs[] = {{kGarbage, garbage, nullptr, 0}, stream_of(item)};
    const Outcome o = call(2, inputs);
    ASSERT_EQ(o.status, KEST_OK);
    ASSERT_EQ(o.records.size(), expected.outcome.records.size());
    for (std::size_t i = 0; i < o.records.size(); ++i) {
      Record r = o.records[i];
      // Input numbers shift by the trees of the arguments (a close is no tree).
      if (r.tag == 5) r.x -= static_cast<std::uint32_t>(garbage);
      EXPECT_EQ(r, expected.outcome.records[i]) << "record " << i;
    }
    EXPECT_EQ(o.out, expected.outcome.out);
  }
}

TEST(BridgeTest, GuardReportsHowTheCallEnded) {
  using kest::proc_macro::wire::Encoded;
  std::string out;
  std::vector<Record> records;
  const KestSink sink{&out, &append};
  const KestRecordSink record_sink{&records, &append_records};
  EXPECT_EQ(run_guarded(sink, record_sink,
                        [] {
                          return Encoded{{Record{.tag = 3, .a = '+'}}, "ok"};
                        }),
            KEST_OK);
  EXPECT_EQ(out, "ok");
  EXPECT_EQ(records, (std::vector<Record>{{.tag = 3, .a = '+'}}));
  out.clear();
  records.clear();
  EXPECT_EQ(run_guarded(sink, record_sink,
                        []() -> Encoded { throw kest::proc_macro::Panic("the message"); }),
            KEST_PANIC_MESSAGE);
  EXPECT_EQ(out, "the message");
  out.clear();
  // Anything else is a panic without text; nothing is written.
  EXPECT_EQ(run_guarded(sink, record_sink, []() -> Encoded { throw 42; }), KEST_PANIC);
  EXPECT_EQ(run_guarded(sink, record_sink, []() -> Encoded { throw std::bad_alloc(); }),
            KEST_PANIC);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace kest_derive
