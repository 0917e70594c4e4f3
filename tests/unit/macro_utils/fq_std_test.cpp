/*
 * Checks the fully qualified standard paths that the marker types write into a token stream. Each
 * value is handed to a `TokenBuilder`, and the finished stream is rendered, counted or parsed back
 * as a path.
 */
#include "kest_macro_utils/src/fq_std.hpp"

#include <gtest/gtest.h>

#include "syntax/ast.hpp"
#include "syntax/builder.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_macro_utils::fq_std {
namespace {

using kest::syntax::TokenBuilder;
using kest::testing::TestHost;

TEST(FqStdTest, EachTypeWritesItsAbsolutePathAtTheCallSite) {
  TestHost host;
  // Generic, so that each marker type goes through a fresh builder and no earlier tokens show up
  // in the result.
  const auto written = [&](auto path) {
    TokenBuilder b;
    b.node(path);
    return host.render(std::move(b).finish());
  };
  EXPECT_EQ(written(FQClone{}), ":@cs:@cs core@cs :@cs:@cs clone@cs :@cs:@cs Clone@cs");
  EXPECT_EQ(written(FQSend{}), ":@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Send@cs");
  EXPECT_EQ(written(FQSync{}), ":@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Sync@cs");
}

TEST(FqStdTest, AppendsLooseAfterWhatTheStreamHoldsAndAgainOnEachUse) {
  TestHost host;
  TokenBuilder b;
  // One path is three `::` of two colons each plus three identifiers, nine tokens, so the stream
  // holds 1 + 2 * 9 = 19.
  b.punct('+').node(FQSend{}).node(FQSend{});
  const auto tokens = std::move(b).finish();
  EXPECT_EQ(tokens.size(), 19u);  // no group: one `+` and two loose paths of nine tokens
  EXPECT_EQ(host.render(tokens),
            "+@cs :@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Send@cs "
            ":@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Send@cs");
}

// Reading the tokens back shows that the colons are joined properly for the parser, which a count
// of tokens would not.
TEST(FqStdTest, ParsesAsALeadingColonAndThreeSegments) {
  TestHost host;
  TokenBuilder b;
  b.node(FQClone{});
  const auto path = kest::syntax::parse_path(std::move(b).finish());
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->leading_colon.has_value());
  ASSERT_EQ(path->segments.size(), 3u);
  EXPECT_EQ(path->segments[0].ident.to_string(), "core");
  EXPECT_EQ(path->segments[1].ident.to_string(), "clone");
  EXPECT_EQ(path->segments[2].ident.to_string(), "Clone");
}

}  // namespace
}  // namespace kest_macro_utils::fq_std
