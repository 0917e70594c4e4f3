/*
 * Checks how tokens and token streams print, copy, extend and take new spans. Streams are put
 * together by hand from identifiers, literals, punctuation and nested groups, and most checks
 * compare to_string with text written out in full. Spans do not show in that text, so the tests
 * that care about them read them back through accessors.
 */
#include "proc_macro/token.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kest::proc_macro {
namespace {

TEST(IdentTest, RawIdentifiersPrintWithTheirPrefixAndMatchOnlyThatForm) {
  const Ident plain("main", Span());
  const Ident raw = Ident::new_raw("main", Span(3));
  EXPECT_EQ(plain.to_string(), "main");
  EXPECT_EQ(raw.to_string(), "r#main");
  EXPECT_EQ(raw.name(), "main");
  EXPECT_EQ(raw.span(), Span(3));

  // is() is expected to compare with the printed form, so a raw identifier answers to "r#main" and
  // not to "main". The near misses are one character short, one too long, and wrong in the first
  // character of the prefix.
  EXPECT_TRUE(plain.is("main"));
  EXPECT_FALSE(plain.is("r#main"));
  EXPECT_TRUE(raw.is("r#main"));
  EXPECT_FALSE(raw.is("main"));
  EXPECT_FALSE(raw.is("r#mai"));
  EXPECT_FALSE(raw.is("r#mainx"));
  EXPECT_FALSE(raw.is("x#main"));

  EXPECT_TRUE(Ident("fn", Span()).is_keyword("fn"));
  EXPECT_FALSE(Ident::new_raw("fn", Span()).is_keyword("fn"));
}

TEST(LiteralTest, IntegersAreDecimalWithOrWithoutTheUsizeSuffix) {
  EXPECT_EQ(Literal::usize_suffixed(0).text(), "0usize");
  EXPECT_EQ(Literal::usize_suffixed(42, Span(7)).text(), "42usize");
  EXPECT_EQ(Literal::usize_suffixed(42, Span(7)).span(), Span(7));
  EXPECT_EQ(Literal::unsuffixed(0).text(), "0");
  EXPECT_EQ(Literal::unsuffixed(std::numeric_limits<std::uint64_t>::max()).text(),
            "18446744073709551615");
}

TEST(LiteralTest, StringsEscapeWhatAStringLiteralCannotHoldAsIs) {
  struct Case {
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"it's", R"("it's")"},  // a single quote needs no escape in a string
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"Grüße 😀 ∑", R"("Grüße 😀 ∑")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Literal::string(c.value).text(), c.text) << c.text;
}

TEST(TokenStreamTest, ToStringSeparatesTokensExceptAfterJointPunctuation) {
  TokenStream inner;
  inner.push(Ident("x", Span()));
  inner.push(Punct(':', Spacing::Alone));
  inner.push(Punct('&', Spacing::Joint));
  inner.push(Punct('\'', Spacing::Joint));
  inner.push(Ident("a", Span()));
  inner.push(Ident::new_raw("type", Span()));

  TokenStream s;
  s.push(Ident("fn", Span()));
  s.push(Ident("f", Span()));
  s.push(Group(Delimiter::Parenthesis, inner));
  // The joint minus touches the next token, giving "->", and the second joint colon below touches
  // the parentheses, giving "::()". The None group leaves only its content in the text.
  s.push(Punct('-', Spacing::Joint));
  s.push(Punct('>', Spacing::Alone));
  s.push(Group(Delimiter::Bracket, TokenStream()));
  s.push(Group(Delimiter::Brace, TokenStream({Literal("1u8"), Punct(';', Spacing::Alone)})));
  s.push(Group(Delimiter::None, TokenStream({Literal("\"s\"")})));
  s.push(Punct(':', Spacing::Joint));
  s.push(Punct(':', Spacing::Joint));
  s.push(Group(Delimiter::Parenthesis, TokenStream()));

  EXPECT_EQ(s.to_string(), "fn f (x : &'a r#type) -> [] {1u8 ;} \"s\" ::()");
  EXPECT_EQ(TokenStream().to_string(), "");
}

TEST(TokenStreamTest, ExtendAppendsInOrder) {
  TokenStream a({Ident("a", Span())});
  const TokenStream b({Ident("b", Span()), Ident("c", Span())});
  a.extend(b);
  a.extend(TokenStream({Ident("d", Span())}));
  TokenStream empty;
  empty.extend(TokenStream({Ident("e", Span())}));
  EXPECT_EQ(a.to_string(), "a b c d");
  EXPECT_EQ(b.to_string(), "b c");
  EXPECT_EQ(empty.to_string(), "e");
}

// Far deeper than any thread's stack holds in recursive frames: copying, printing and
// destroying walk the groups with stacks of their own.
TEST(TokenStreamTest, DeepNestingCopiesPrintsAndDestroysWithoutRecursion) {
  constexpr std::size_t kDepth = 300'000;
  TokenStream deep({Ident("x", Span(1)), Punct('+', Spacing::Joint)});
  for (std::size_t i = 0; i < kDepth; ++i) {
    TokenStream outer({Ident("a", Span())});
    // Each level has the identifier at index 0 and the group at index 1, which the walk below
    // relies on.
    outer.push(Group(i % 2 ? Delimiter::Bracket : Delimiter::None, std::move(deep), Span(2),
                     Span(3), Span(4)));
    deep = std::move(outer);
  }
  TokenStream copy = deep;
  TokenStream assigned;
  assigned = copy;
  deep = TokenStream();  // the old content is destroyed

  std::string expected;
  // The group wrapped last is the outermost, so openings count down and closings count up. A depth
  // of 2 would give "a [a x +]": step 1 is the bracket, step 0 prints no delimiters.
  for (std::size_t i = kDepth; i-- > 0;) expected += i % 2 ? "a [" : "a ";
  expected += "x +";
  for (std::size_t i = 0; i < kDepth; ++i) expected += i % 2 ? "]" : "";
  EXPECT_EQ(copy.to_string(), expected);

  // The copy is whole: same delimiters and spans all the way down.
  const TokenStream* level = &assigned;
  for (std::size_t i = kDepth; i-- > 0;) {
    ASSERT_EQ(level->size(), 2u);
    const Group* g = (*level)[1].group();
    // An assert leaves the test here, so a null group is not dereferenced below.
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->delimiter(), i % 2 ? Delimiter::Bracket : Delimiter::None);
    ASSERT_EQ(g->span_close(), Span(4));
    level = &g->stream();
  }
  EXPECT_EQ(level->to_string(), "x +");
}

TEST(TokenTreeTest, GroupSetSpanSetsAllThreeSpans) {
  // Three different spans, so the checks for 9 pass only if each one was overwritten.
  TokenTree tree = Group(Delimiter::Brace, TokenStream(), Span(1), Span(2), Span(3));
  EXPECT_EQ(tree.span(), Span(1));
  tree.set_span(Span(9));
  EXPECT_EQ(tree.group()->span(), Span(9));
  EXPECT_EQ(tree.group()->span_open(), Span(9));
  EXPECT_EQ(tree.group()->span_close(), Span(9));
}

}  // namespace
}  // namespace kest::proc_macro
