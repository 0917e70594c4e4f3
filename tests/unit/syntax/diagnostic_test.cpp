/*
 * Builds diagnostics from a span, a token range or a syntax node and checks both their messages
 * and the `compile_error!` invocation they turn into. A message carries a start and an end span:
 * the path and the `!` are placed at the start, the braces and the string literal at the end.
 * Combined diagnostics produce one invocation per message, in order.
 */
#include "syntax/diagnostic.hpp"

#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;

// `::core::compile_error! { "text" }` as the test host renders it.
std::string error_tokens(const std::string& text, const std::string& start,
                         const std::string& end) {
  // With the spans `1:1` and `1:2-1:8`, the tokens up to `!` get `@1:1` and the braces with their
  // text get `@1:2-1:8`. The text is inserted as it stands, so a caller must pass quotes already
  // escaped.
  const std::string s = "@" + start, e = "@" + end;
  return ":" + s + ":" + s + " core" + s + " :" + s + ":" + s + " compile_error" + s + " !" + s +
         " {" + e + " \"" + text + "\"" + e + " }" + e;
}

TEST(DiagnosticTest, OneMessageAtOneSpan) {
  TestHost host;
  const TokenStream in = host.lex("x");
  const Diagnostic d = Diagnostic::at(in[0].span(), "bad");
  EXPECT_EQ(host.render(d.to_compile_error()), error_tokens("bad", "1:1", "1:1"));
  ASSERT_EQ(d.messages().size(), 1u);
  // A diagnostic at one span uses it for both ends.
  EXPECT_EQ(d.messages()[0].start, in[0].span());
  EXPECT_EQ(d.messages()[0].end, in[0].span());
}

TEST(DiagnosticTest, SpannedOverAnAttributeUsesTheGroupsWholeSpan) {
  TestHost host;
  //                               123456789
  const TokenStream in = host.lex("#[deref]");
  // The range starts at `#` in column 1 and ends with the bracket group, whose span runs from
  // column 2 to column 8. Taking only its closing bracket would give `1:8` as the end.
  const Diagnostic d = Diagnostic::spanned(in, "twice");
  EXPECT_EQ(host.render(d.to_compile_error()), error_tokens("twice", "1:1", "1:2-1:8"));
  // The braces' group span and both delimiter spans are the end span.
  const TokenStream out = d.to_compile_error();
  // The brace group is the last token of the invocation.
  const Group* braces = out[out.size() - 1].group();
  ASSERT_NE(braces, nullptr);
  EXPECT_EQ(braces->delimiter(), Delimiter::Brace);
  EXPECT_EQ(braces->span(), in[1].span());
  EXPECT_EQ(braces->span_open(), in[1].span());
  EXPECT_EQ(braces->span_close(), in[1].span());
  ASSERT_EQ(braces->stream().size(), 1u);
  EXPECT_EQ(braces->stream()[0].literal()->text(), "\"twice\"");
}

TEST(DiagnosticTest, SpannedNodeAndEmptyRange) {
  TestHost host;
  auto target = parse_derive_target(host.lex("struct S { #[deref] a: u8 }"));
  ASSERT_TRUE(target);
  // The node is turned into tokens to find its ends: `#` at column 12 and the group over columns
  // 13 to 19.
  const Diagnostic d = Diagnostic::spanned_node(target->fields[0].attrs[0], "m");
  EXPECT_EQ(host.render_span(d.messages()[0].start), "1:12");
  EXPECT_EQ(host.render_span(d.messages()[0].end), "1:13-1:19");

  // With no token to point at, both ends fall back to the call site.
  const Diagnostic empty = Diagnostic::spanned(TokenStream(), "none");
  EXPECT_EQ(host.render(empty.to_compile_error()), error_tokens("none", "cs", "cs"));
}

TEST(DiagnosticTest, CombinedMessagesKeepTheirOrderInBothForms) {
  TestHost host;
  const TokenStream in = host.lex("a b");
  Diagnostic d = Diagnostic::at(in[0].span(), "first \"quoted\"");
  // The combined message is appended after the existing one.
  d.combine(Diagnostic::at(in[1].span(), "second"));
  const std::string expected = error_tokens("first \\\"quoted\\\"", "1:1", "1:1") + " " +
                               error_tokens("second", "1:3", "1:3");
  EXPECT_EQ(host.render(d.to_compile_error()), expected);
  // This form consumes the diagnostic, so it has to come after the const call above, and d is not
  // used again.
  EXPECT_EQ(host.render(std::move(d).into_compile_error()), expected);
}

TEST(DiagnosticTest, SpacingOfThePath) {
  const TokenStream out = Diagnostic::at(Span(), "x").to_compile_error();
  // The eight tokens are two colons, `core`, two colons, `compile_error`, `!` and the brace group.
  ASSERT_EQ(out.size(), 8u);
  // The first colon of each pair is joint and the second is not. That makes the pair read as one
  // `::` that does not run on into the next token.
  EXPECT_TRUE(out[0].punct()->is_joint());
  EXPECT_FALSE(out[1].punct()->is_joint());
  EXPECT_TRUE(out[3].punct()->is_joint());
  EXPECT_FALSE(out[4].punct()->is_joint());
  EXPECT_FALSE(out[6].punct()->is_joint());
  EXPECT_EQ(out.to_string(), ":: core :: compile_error ! {\"x\"}");
}

}  // namespace
}  // namespace kest::syntax
