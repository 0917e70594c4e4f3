/*
 * Chains TokenBuilder calls and compares the rendered result, in which `@` gives the span of a
 * token: `@cs` is the call site and `@1:4` a place in lexed input. Tokens made without a span must
 * land at the call site, while tokens and nodes taken from input keep their own positions.
 */
#include "syntax/builder.hpp"

#include <gtest/gtest.h>

#include "proc_macro/context.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;

TEST(TokenBuilderTest, CompoundPunctuationAndSpans) {
  TestHost host;
  // The lone token `x` supplies the span 1:1, which no default gives.
  const Span at = host.lex("x")[0].span();
  TokenBuilder b;
  // A joint punctuation mark is rendered with no space after it. The last `-` is Joint, so it runs
  // into the next `:`, while `+` defaults to Alone and is followed by a space.
  b.path_sep().arrow().fat_arrow().dot_dot().lifetime("a").punct('+').punct('-', Spacing::Joint);
  b.path_sep(at)
      .arrow(at)
      .fat_arrow(at)
      .dot_dot(at)
      .lifetime("static", at)
      .punct('&', Spacing::Alone, at);
  EXPECT_EQ(host.render(b.tokens()),
            ":@cs:@cs -@cs>@cs =@cs>@cs .@cs.@cs '@csa@cs +@cs -@cs:@1:1:@1:1 -@1:1>@1:1 "
            "=@1:1>@1:1 .@1:1.@1:1 '@1:1static@1:1 &@1:1");
}

TEST(TokenBuilderTest, IdentsGroupsLiteralsAndStreams) {
  TestHost host;
  const TokenStream in = host.lex("a (b)");
  TokenBuilder inner;
  inner.ident("x").raw_ident("type");
  TokenBuilder b;
  b.ident("impl").group(Delimiter::Brace, std::move(inner).finish());
  b.group(Delimiter::Parenthesis, {}, in[0].span());
  // The stream is appended once from an lvalue and once from a temporary, and both must add the
  // same tokens. The lvalue is still needed for the second call.
  b.literal(Literal::usize_suffixed(3)).tree(in[1]).stream(in).stream(TokenStream(in));
  EXPECT_EQ(host.render(std::move(b).finish()),
            "impl@cs {@cs x@cs r#type@cs }@cs (@1:1 )@1:1 3usize@cs (@1:3 b@1:4 )@1:5 a@1:1 "
            "(@1:3 b@1:4 )@1:5 a@1:1 (@1:3 b@1:4 )@1:5");
}

TEST(TokenBuilderTest, NodesPrintInPlace) {
  TestHost host;
  auto path = parse_path(host.lex("a::b"));
  ASSERT_TRUE(path);
  TokenBuilder b;
  // The path keeps its columns 1 to 4 between two call-site tokens.
  b.ident("use").node(*path).punct(';');
  EXPECT_EQ(host.render(b.tokens()), "use@cs a@1:1 :@1:2:@1:3 b@1:4 ;@cs");
}

TEST(TokenBuilderTest, LexGivesCallSiteTokens) {
  TestHost host;
  TokenBuilder b;
  b.lex("target_os = \"android\" #[a] 'b");
  EXPECT_EQ(host.render(b.tokens()),
            "target_os@cs =@cs \"android\"@cs #@cs [@cs a@cs ]@cs '@csb@cs");
  // Text that can't be lexed, whether an open string or mismatched delimiters, raises a Panic
  // instead of adding tokens.
  EXPECT_THROW(TokenBuilder().lex("\"unterminated"), proc_macro::Panic);
  EXPECT_THROW(TokenBuilder().lex("(]"), proc_macro::Panic);
}

}  // namespace
}  // namespace kest::syntax
