/*
 * Feeds source text to the lexer and compares the token trees, spans and errors with written-out
 * expectations. Rendering cases go through a TestHost, which shows each token as its text followed
 * by `@line:column`, or `@cs` for a call-site span. Rendered tokens are separated by a blank
 * except after joint punctuation, so the spacing of an expected string is part of the check. Error
 * cases and very deep or long inputs call `lex` directly and inspect its result. The last tests
 * cover the host itself: its positions, its environment and its role as the thread's current host.
 */
#include "proc_macro/lexer.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/context.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::proc_macro {
namespace {

using testing::TestHost;

// A new host for each source keeps the cases independent of one another. The same host lexes and
// renders, because it holds the positions that the spans are turned back into.
std::string lexed(std::string_view source) {
  TestHost host;
  return host.render(host.lex(source));
}

struct Case {
  std::string source;
  std::string rendering;
};

// The checks are non-fatal, so one wrong rendering does not hide the ones after it. The source is
// printed because a whole table reports from the same line.
void expect_renderings(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source), c.rendering) << "source: " << c.source;
}

// Counts nested groups by following the first token of each stream, so `(())` gives 2 and an empty
// stream gives 0. It loops instead of recursing, since it is used on nesting that would exhaust
// the stack. Groups that are not first in their stream are not seen.
std::size_t depth_of(const TokenStream& stream) {
  std::size_t depth = 0;
  const TokenStream* s = &stream;
  // The emptiness test must come first, because the innermost group has no token to index. A first
  // token that is no group, such as the `#` of a doc comment, also ends the walk.
  while (!s->empty() && (*s)[0].group() != nullptr) {
    ++depth;
    s = &(*s)[0].group()->stream();
  }
  return depth;
}

TEST(LexerTest, EveryLiteralFormIsOneTokenHoldingItsExactText) {
  // 255 is the largest number of `#` a raw string may have; the error table below tries 256 and
  // expects a refusal.
  const std::string hashes255(255, '#');
  const std::vector<std::string> literals = {
      // strings
      R"("")",
      R"("plain")",
      R"("\n\r\t\\\0\'\"")",
      R"("\x00\x7F\x7f")",
      R"("\u{0}\u{7FFF}\u{10FFFF}\u{1_F600}\u{00_00_41}")",
      "\"continued \\\n      here\"",
      "\"continued \\\r\n      after CRLF\"",
      "\"two\nlines\"",
      "\"CRLF\r\ninside\"",
      R"("é😀 ∑ 'single'")",
      R"("a // not a comment /* nor this")",
      R"("suffixed"suffix)",
      // raw strings
      R"(r"raw \n \ no escapes")",
      R"(r#"has "quotes" inside"#)",
      R"(r##"a "# b"##)",
      R"(r"x"suffix)",
      "r" + hashes255 + "\"x\"" + hashes255,
      // byte strings and bytes
      R"(b"bytes\xFF\x00\0\n")",
      R"(br"raw bytes \")",
      R"(br#"a "b""#)",
      R"(b'a')",
      R"(b'\xFF')",
      R"(b'\'')",
      R"(b'"')",
      R"(b'\\')",
      // C strings
      R"(c"c str \u{e9} é \xFF \x01")",
      R"(cr"raw c")",
      R"(cr#"raw "c""#)",
      // chars
      R"('a')",
      R"('\'')",
      R"('"')",
      R"('\"')",
      R"('\\')",
      R"('\n')",
      R"('\0')",
      R"('\x7F')",
      R"('\u{1F600}')",
      R"('😀')",
      R"('é')",
      R"(' ')",
      R"('/')",
      R"('a'suffix)",
      // integers
      "0",
      "42",
      "1_000_000",
      "0x1F",
      "0xdead_BEEF",
      "0o777",
      "0b1010_1010",
      "0_1",
      "1u8",
      "0usize",
      "1_u64",
      "0xffi128",
      "0x1f32",  // hexadecimal digits, no suffix
      "0b1a",    // a suffix the parser rejects later
      "1suffix",
      // floats
      "1.0",
      "0.5",
      "1.5E-3f32",
      "1e10",
      "1E+5",
      "1e_3",
      "2.5e10_f64",
      "1.0e5f32",
      "1f32",
      "2.",
  };
  // A literal has to come back as a single token with its text unchanged: escapes stay undecoded,
  // suffixes stay attached and a CRLF inside a string is kept. If the lexer split it, a second
  // position would appear in the rendering.
  for (const std::string& text : literals) EXPECT_EQ(lexed(text), text + "@1:1") << text;
}

// A dot joins the integer before it unless another dot or the start of an identifier follows. So
// `2.` is one float, `1..2` is an integer and a range, and `1.foo()` is a method call. After `x.`
// the text `0.1` is lexed as one float, which leaves splitting a nested tuple index to the parser.
TEST(LexerTest, DotsAfterIntegersFollowTheFloatRule) {
  expect_renderings({
      {"(2.)", "(@1:1 2.@1:2 )@1:4"},
      {"2. + 1", "2.@1:1 +@1:4 1@1:6"},
      {"1..2", "1@1:1 .@1:2.@1:3 2@1:4"},
      {"1..=2", "1@1:1 .@1:2.@1:3=@1:4 2@1:5"},
      {"1...2", "1@1:1 .@1:2.@1:3.@1:4 2@1:5"},
      {"1.foo()", "1@1:1 .@1:2 foo@1:3 (@1:6 )@1:7"},
      {"1.f32", "1@1:1 .@1:2 f32@1:3"},
      {"1._x", "1@1:1 .@1:2 _x@1:3"},
      {"1.é", "1@1:1 .@1:2 é@1:3"},
      {"2.e3", "2@1:1 .@1:2 e3@1:3"},
      {"x.0.1", "x@1:1 .@1:2 0.1@1:3"},
      {"t.0", "t@1:1 .@1:2 0@1:3"},
      {"1.0.0", "1.0@1:1 .@1:4 0@1:5"},
      {"1 .5", "1@1:1 .@1:3 5@1:4"},
      {"0x1.foo", "0x1@1:1 .@1:4 foo@1:5"},
  });
}

// Columns count characters, not bytes: the seven characters of the accented name fill columns 1 to
// 7, so `x` after the blank is at 9 although its byte offset is larger.
TEST(LexerTest, IdentifiersRawIdentifiersAndNonAscii) {
  expect_renderings({
      {"foo _ _bar x1 r#type r#fn r#main",
       "foo@1:1 _@1:5 _bar@1:7 x1@1:12 r#type@1:15 r#fn@1:22 r#main@1:27"},
      {"fn self Self crate super", "fn@1:1 self@1:4 Self@1:9 crate@1:14 super@1:20"},
      {"Ünïcödé x", "Ünïcödé@1:1 x@1:9"},
      {"变量 b", "变量@1:1 b@1:4"},
      {"a_é1", "a_é1@1:1"},
      // r, b and c start identifiers when no literal follows
      {"r b c br cr rb r#r", "r@1:1 b@1:3 c@1:5 br@1:7 cr@1:10 rb@1:13 r#r@1:16"},
      // raw identifiers end like any identifier
      {"r#a#", "r#a@1:1 #@1:4"},
  });
}

TEST(LexerTest, EveryKindOfWhitespaceSeparatesTokens) {
  expect_renderings({
      {"a\tb\vc\fd\re", "a@1:1 b@1:3 c@1:5 d@1:7 e@1:9"},
      {"a\u0085b\u200Ec\u200Fd\u2028e\u2029f", "a@1:1 b@1:3 c@1:5 d@1:7 e@1:9 f@1:11"},
      {"a\n  b\r\n\n c", "a@1:1 b@2:3 c@4:2"},
      {"\u00A0", "\u00A0@1:1"},  // not Pattern_White_Space: an identifier character here
  });
}

// A lifetime is two tokens, rendered without a blank between them because the apostrophe is joint.
// A closing quote after a single character makes it a char literal instead, so `'a'` is one token
// and `'a` is two.
TEST(LexerTest, LifetimesAreAJointApostropheAndAnIdentifier) {
  expect_renderings({
      {"'a 'static '_ 'r#a", "'@1:1a@1:2 '@1:4static@1:5 '@1:12_@1:13 '@1:15r#a@1:16"},
      {"'é 'fn", "'@1:1é@1:2 '@1:4fn@1:5"},
      // the punctuation before a lifetime is not joint to it
      {"&'a T", "&@1:1 '@1:2a@1:3 T@1:5"},
      {"<'a,'b>", "<@1:1 '@1:2a@1:3 ,@1:4 '@1:5b@1:6 >@1:7"},
      {"'a: 'b + 'c", "'@1:1a@1:2 :@1:3 '@1:5b@1:6 +@1:8 '@1:10c@1:11"},
      // chars, not lifetimes
      {"'a' 'é' '1'", "'a'@1:1 'é'@1:5 '1'@1:9"},
      {"&'a'", "&@1:1 'a'@1:2"},
      {"'a'..='z'", "'a'@1:1 .@1:4.@1:5=@1:6 'z'@1:7"},
  });
}

// Each punctuation character is a token of its own, and joint means that another one follows
// immediately. In `>>=` the first two are joint and the last is not. A delimiter, a literal or a
// lifetime's apostrophe does not count as a follower, which is why `!` before `[` is rendered with
// a blank after it. In `@@1:14` the first `@` is the token and the second introduces its position.
TEST(LexerTest, PunctuationIsJointOnlyBeforeMorePunctuation) {
  expect_renderings({
      {"a::b", "a@1:1 :@1:2:@1:3 b@1:4"},
      {"-> => .. ..= >> >>= && || != <= <- ::<",
       "-@1:1>@1:2 =@1:4>@1:5 .@1:7.@1:8 .@1:10.@1:11=@1:12 "
       ">@1:14>@1:15 >@1:17>@1:18=@1:19 &@1:21&@1:22 "
       "|@1:24|@1:25 !@1:27=@1:28 <@1:30=@1:31 "
       "<@1:33-@1:34 :@1:36:@1:37<@1:38"},
      {"=<>!~+-*/%^&|@.,;:#$?",
       "=@1:1<@1:2>@1:3!@1:4~@1:5+@1:6-@1:7*@1:8/@1:9%@1:10^@1:11&@1:12|@1:13@@1:14.@1:15,@1:16;"
       "@1:17:@1:18#@1:19$@1:20?@1:21"},
      {"Vec<Vec<T>>", "Vec@1:1 <@1:4 Vec@1:5 <@1:8 T@1:9 >@1:10>@1:11"},
      {"#![x]", "#@1:1!@1:2 [@1:3 x@1:4 ]@1:5"},
      {"$x ?Sized x?;", "$@1:1 x@1:2 ?@1:4 Sized@1:5 x@1:11 ?@1:12;@1:13"},
      {"a/b", "a@1:1 /@1:2 b@1:3"},
      // a comment between two punctuation characters separates them like a blank
      {"+/*c*/+ +/**/+ +//c\n+", "+@1:1 +@1:7 +@1:9 +@1:14 +@1:16 +@2:1"},
      {"-(1) +\"s\" !x", "-@1:1 (@1:2 1@1:3 )@1:4 +@1:6 \"s\"@1:7 !@1:11 x@1:12"},
  });
}

TEST(LexerTest, GroupsNestWithTheirDelimiterSpans) {
  expect_renderings({
      {"()", "(@1:1 )@1:2"},
      {"f(a, [b], {c})",
       "f@1:1 (@1:2 a@1:3 ,@1:4 [@1:6 b@1:7 ]@1:8 ,@1:9 {@1:11 c@1:12 }@1:13 )@1:14"},
      {"{\n  [()]\n}", "{@1:1 [@2:3 (@2:4 )@2:5 ]@2:6 }@3:1"},
  });

  TestHost host;
  const TokenStream s = host.lex("fn f() {\n  é(x)\n}");
  // A group is one token of the outer stream, so the top level holds `fn`, `f`, the parentheses
  // and the braces. The size is asserted first because the indexing below depends on it.
  ASSERT_EQ(s.size(), 4u);
  const Group& params = *s[2].group();
  const Group& body = *s[3].group();
  EXPECT_EQ(params.delimiter(), Delimiter::Parenthesis);
  EXPECT_EQ(body.delimiter(), Delimiter::Brace);
  // A rendered range names the first and the last character, both included: the parentheses are at
  // columns 5 and 6.
  EXPECT_EQ(host.render_span(params.span()), "1:5-1:6");
  EXPECT_EQ(host.render_span(body.span()), "1:8-3:1");
  EXPECT_EQ(host.render_span(body.span_open()), "1:8");
  EXPECT_EQ(host.render_span(body.span_close()), "3:1");
  EXPECT_EQ(host.render_span(body.stream()[1].group()->span()), "2:4-2:6");
  // Debug spans are byte ranges with an exclusive end. The opening brace is byte 7 and the closing
  // one byte 17, giving 7..18. In the inner group `é` takes bytes 11 and 12, so its parenthesis is
  // byte 13 although it is in column 4.
  EXPECT_EQ(host.debug_span(body.span()), "#0 bytes(7..18)");
  EXPECT_EQ(host.debug_span(body.stream()[1].group()->span()), "#0 bytes(13..16)");
}

TEST(LexerTest, CommentsAreSkipped) {
  expect_renderings({
      {"a // line\nb /* x /* nested */ y */ c", "a@1:1 b@2:1 c@2:26"},
      {"/**/ /***/ /*** x */ //// x\n/* /** */ */ // /// no\n", ""},
      {"x/**/y", "x@1:1 y@1:6"},
      {"a // ends at EOF", "a@1:1"},
      {"/* \"unterminated string in a comment */ a", "a@1:41"},
  });
}

// An outer comment turns into `#[doc = "..."]` and an inner one into `#![doc = "..."]`, with every
// generated token at the comment's start. Unlike a written `#!`, the generated `#` is not joint to
// its `!`. Line endings are normalised: a CR before the newline is left out of a line comment, and
// a CRLF inside a block comment becomes a single `\n`.
TEST(LexerTest, DocCommentsBecomeDocAttributesSpanningTheComment) {
  expect_renderings({
      {"/// foo", "#@1:1 [@1:1 doc@1:1 =@1:1 \" foo\"@1:1 ]@1:1"},
      {"//! inner", "#@1:1 !@1:1 [@1:1 doc@1:1 =@1:1 \" inner\"@1:1 ]@1:1"},
      {"/** block */", "#@1:1 [@1:1 doc@1:1 =@1:1 \" block \"@1:1 ]@1:1"},
      {"/*! inner block */", "#@1:1 !@1:1 [@1:1 doc@1:1 =@1:1 \" inner block \"@1:1 ]@1:1"},
      {"/**x*/", "#@1:1 [@1:1 doc@1:1 =@1:1 \"x\"@1:1 ]@1:1"},
      {"///", "#@1:1 [@1:1 doc@1:1 =@1:1 \"\"@1:1 ]@1:1"},
      {"//!", "#@1:1 !@1:1 [@1:1 doc@1:1 =@1:1 \"\"@1:1 ]@1:1"},
      {"/*!*/", "#@1:1 !@1:1 [@1:1 doc@1:1 =@1:1 \"\"@1:1 ]@1:1"},
      {"/** a /* b */ c */", "#@1:1 [@1:1 doc@1:1 =@1:1 \" a /* b */ c \"@1:1 ]@1:1"},
      {"/**\n * two\n */", "#@1:1 [@1:1 doc@1:1 =@1:1 \"\\n * two\\n \"@1:1 ]@1:1"},
      {"/// crlf\r\nx", "#@1:1 [@1:1 doc@1:1 =@1:1 \" crlf\"@1:1 ]@1:1 x@2:1"},
      {"/** a\r\nb */", "#@1:1 [@1:1 doc@1:1 =@1:1 \" a\\nb \"@1:1 ]@1:1"},
      {"  /// d\nstruct S;", "#@1:3 [@1:3 doc@1:3 =@1:3 \" d\"@1:3 ]@1:3 struct@2:1 S@2:8 ;@2:9"},
      // the punctuation before a doc comment is not joint to it
      {"x=/// d", "x@1:1 =@1:2 #@1:3 [@1:3 doc@1:3 =@1:3 \" d\"@1:3 ]@1:3"},
  });
}

// The comment's text becomes an ordinary quoted literal, so quotes, backslashes and tabs must be
// escaped for it to read back as the same text, while `#` needs no escape.
TEST(LexerTest, DocCommentLiteralsAreEscapedStrings) {
  struct EscapeCase {
    const char* comment;
    const char* literal;
  };
  for (const EscapeCase& c : {
           EscapeCase{"/// x # y", "\" x # y\""},
           EscapeCase{"/// say \"hi\"", "\" say \\\"hi\\\"\""},
           EscapeCase{"/// a \"# b \\ c", "\" a \\\"# b \\\\ c\""},
           EscapeCase{"/** tab\there */", "\" tab\\there \""},
       }) {
    TestHost host;
    const TokenStream s = host.lex(c.comment);
    // An outer doc comment gives `#` and a bracket group, and the group holds `doc`, `=` and the
    // literal at index 2. The assertions stop a case before it would index past the end or
    // dereference a null literal.
    ASSERT_EQ(s.size(), 2u) << c.comment;
    const Group& body = *s[1].group();
    ASSERT_EQ(body.stream().size(), 3u) << c.comment;
    ASSERT_NE(body.stream()[2].literal(), nullptr) << c.comment;
    EXPECT_EQ(body.stream()[2].literal()->text(), c.literal) << c.comment;
  }
}

TEST(LexerTest, DocCommentTokensShareOneSpanOfTheWholeComment) {
  TestHost host;
  const TokenStream s = host.lex("a //! doc\n");
  ASSERT_EQ(s.size(), 4u);
  const Span span = s[1].span();
  // The comment starts at byte 2 and ends before the newline at byte 9, so the newline is outside
  // the span.
  EXPECT_EQ(host.debug_span(span), "#0 bytes(2..9)");
  EXPECT_EQ(s[2].span(), span);
  const Group& body = *s[3].group();
  // The group's delimiters have no text of their own in the source, so the opening, closing and
  // whole spans are all that of the comment.
  EXPECT_EQ(body.span(), span);
  EXPECT_EQ(body.span_open(), span);
  EXPECT_EQ(body.span_close(), span);
  for (const TokenTree& t : body.stream()) EXPECT_EQ(t.span(), span);
}

// `lex` works with no host alive here; the one created afterwards is only needed for rendering.
TEST(LexerTest, WithoutASpanMakerEverySpanIsTheCallSite) {
  auto s = lex("a::b (c) /// d\n'x");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  TestHost host;
  EXPECT_EQ(host.render(*s),
            "a@cs :@cs:@cs b@cs (@cs c@cs )@cs #@cs [@cs doc@cs =@cs \" d\"@cs ]@cs '@csx@cs");
  // Index 4 is the parenthesised group, after `a`, two colons and `b`.
  EXPECT_TRUE((*s)[4].group()->span().is_call_site());
}

// The message is matched as a part of the reported one, while the offset must be exact. It counts
// bytes from the start of the source, not characters.
struct ErrorCase {
  std::string source;
  std::string message;
  std::size_t offset;
};

TEST(LexerTest, MalformedInputIsALexError) {
  const std::string hashes256(256, '#');
  // An unterminated or unclosed construct is reported where it opens, and a stray or mismatched
  // closer at the closer itself: `{ ( }` gives 4. A bad escape is reported at its backslash and an
  // empty exponent at the `e`, so `1.5e+` gives 3. Sources with a NUL byte are built with an
  // explicit length, as a plain C string would end there. Invalid UTF-8 is refused even inside a
  // comment.
  const std::vector<ErrorCase> cases = {
      // unterminated
      {"x \"abc", "unterminated double quote string", 2},
      {"\"abc\\\"", "unterminated double quote string", 0},
      {"b\"abc", "unterminated double quote byte string", 0},
      {"c\"abc", "unterminated C string", 0},
      {"'\\n", "unterminated character literal", 0},
      {"'", "unterminated character literal", 0},
      {"'\\'", "unterminated character literal", 0},
      {"' a\n", "unterminated character literal", 0},
      {"b'a", "unterminated byte constant", 0},
      {"r\"abc", "unterminated raw string", 0},
      {"r#\"abc\"", "unterminated raw string", 0},
      {"r##\"abc\"# x", "unterminated raw string", 0},
      {"br#\"a", "unterminated raw string", 0},
      {"r#", "unterminated raw string", 0},
      {"r#1", "only `#` is allowed in raw string delimitation", 2},
      {"r" + hashes256 + "\"x\"" + hashes256, "too many `#` symbols", 0},
      {"a /* b", "unterminated block comment", 2},
      {"/* /* */", "unterminated block comment", 0},
      {"/** doc", "unterminated block doc-comment", 0},
      // delimiters
      {"(", "unclosed delimiter `(`", 0},
      {"a ( [ ] ", "unclosed delimiter `(`", 2},
      {"{ ( ) [", "unclosed delimiter `[`", 6},
      {")", "unexpected closing delimiter `)`", 0},
      {"() ]", "unexpected closing delimiter `]`", 3},
      {"(]", "mismatched closing delimiter `]`", 1},
      {"{ ( }", "mismatched closing delimiter `}`", 4},
      {"[}", "mismatched closing delimiter `}`", 1},
      // escapes
      {"\"\\q\"", "unknown character escape: `q`", 1},
      {"\"\\x\"", "numeric character escape is too short", 1},
      {"\"\\x8\"", "numeric character escape is too short", 1},
      {"\"\\xG0\"", "invalid character in numeric character escape: `G`", 1},
      {"\"\\x80\"", "out of range hex escape", 1},
      {"'\\xFF'", "out of range hex escape", 1},
      {"\"\\u1234\"", "incorrect unicode escape sequence", 1},
      {"\"\\u{}\"", "empty unicode escape", 1},
      {"\"\\u{_1}\"", "invalid start of unicode escape", 1},
      {"\"\\u{g}\"", "invalid character in unicode escape: `g`", 1},
      {"\"\\u{12\"", "unterminated unicode escape", 1},
      {"\"\\u{1234567}\"", "overlong unicode escape", 1},
      {"\"\\u{110000}\"", "invalid unicode character escape", 1},
      {"\"\\u{D800}\"", "invalid unicode character escape", 1},
      {"b\"\\u{41}\"", "unicode escape in byte string", 2},
      {"b'\\u{41}'", "unicode escape in byte string", 2},
      {"b\"é\"", "non-ASCII character in byte string literal", 2},
      {"b'é'", "non-ASCII character in byte literal", 2},
      {"br\"é\"", "non-ASCII character in raw byte string literal", 3},
      {"c\"a\\0\"", "null characters in C string literals", 3},
      {"c\"\\x00\"", "null characters in C string literals", 2},
      {"c\"\\u{0}\"", "null characters in C string literals", 2},
      {std::string("c\"\0\"", 4), "null characters in C string literals", 2},
      {std::string("cr\"\0\"", 5), "null characters in C string literals", 3},
      {"'\\\n'", "unknown character escape: `\\n`", 1},
      {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 2},
      {"r\"a\rb\"", "bare CR not allowed in raw string", 3},
      {"/// a\rb", "bare CR not allowed in doc-comment", 5},
      {"/** a\r */", "bare CR not allowed in block doc-comment", 5},
      // chars
      {"''", "empty character literal", 0},
      {"b''", "empty character literal", 1},
      {"'ab'", "character literal may only contain one codepoint", 0},
      {"'r#ab'", "character literal may only contain one codepoint", 0},
      {"' a'", "character literal may only contain one codepoint", 0},
      {"b'ab'", "character literal may only contain one codepoint", 1},
      {"'''", "character constant must be escaped: `'`", 1},
      {"'\t'", "character constant must be escaped: `\\t`", 1},
      {"'\n'", "character constant must be escaped: `\\n`", 1},
      {"'b'_", "underscore literal suffix is not allowed", 3},
      {"\"s\"_", "underscore literal suffix is not allowed", 3},
      // numbers
      {"0b102", "invalid digit for a base 2 literal", 4},
      {"0o8", "invalid digit for a base 8 literal", 2},
      {"0b1_2u8", "invalid digit for a base 2 literal", 4},
      {"0x", "no valid digits found for number", 0},
      {"0xg", "no valid digits found for number", 0},
      {"0b_", "no valid digits found for number", 0},
      {"0bar", "no valid digits found for number", 0},
      {"1e", "expected at least one digit in exponent", 1},
      {"1.5e+", "expected at least one digit in exponent", 3},
      {"1e_", "expected at least one digit in exponent", 1},
      {"0b1.0", "binary float literal is not supported", 0},
      {"0o1e3", "octal float literal is not supported", 0},
      {"0x1.5", "hexadecimal float literal is not supported", 0},
      // identifiers and lifetimes
      {"r#_", "`_` cannot be a raw identifier", 0},
      {"r#crate", "`crate` cannot be a raw identifier", 0},
      {"r#self", "`self` cannot be a raw identifier", 0},
      {"r#super", "`super` cannot be a raw identifier", 0},
      {"r#Self", "`Self` cannot be a raw identifier", 0},
      {"'r#_", "`_` cannot be a raw lifetime", 0},
      {"'1", "lifetimes cannot start with a number", 0},
      {"x foo\"bar\"", "prefix `foo` is unknown", 2},
      {"foo#bar", "prefix `foo` is unknown", 0},
      {"rb\"x\"", "prefix `rb` is unknown", 0},
      {"c'x'", "prefix `c` is unknown", 0},
      {"'a#b", "prefix `'a` is unknown", 0},
      // characters that start no token, and text that is not UTF-8
      {"a ` b", "unknown start of token: `", 2},
      {"\\", "unknown start of token: \\", 0},
      {std::string("a\0", 2), "unknown start of token: \\u{0}", 1},
      {"\x01", "unknown start of token: \\u{1}", 0},
      {"a \xff", "invalid UTF-8", 2},
      {"\"\xc3\"", "invalid UTF-8", 1},
      {"// \xc0\x80", "invalid UTF-8", 3},
      {"\xed\xa0\x80", "invalid UTF-8", 0},
      {"\xf4\x90\x80\x80", "invalid UTF-8", 0},
      {"\xe2\x80", "invalid UTF-8", 0},
  };
  for (const ErrorCase& c : cases) {
    auto result = lex(c.source);
    // A source that lexes by mistake has no error to inspect, so this check has to be fatal. It
    // ends the whole table at that case.
    ASSERT_FALSE(result.has_value()) << "source: " << c.source;
    // Searching for the expected text lets a message carry further detail around it without
    // failing the case.
    EXPECT_NE(result.error().message.find(c.message), std::string::npos)
        << "source: " << c.source << "\nmessage: " << result.error().message;
    EXPECT_EQ(result.error().offset, c.offset) << "source: " << c.source;
  }
}

TEST(LexerTest, NestingIsUnboundedAndNeverRecurses) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '(') + std::string(depth, ')');
  };
  // Deep enough that one stack frame per level would be expected to overflow an ordinary thread
  // stack. The resulting streams are also destroyed at this depth when the test ends, so their
  // cleanup must not recurse per level either.
  constexpr std::size_t kDepth = 300'000;

  auto deep = lex(nested(kDepth));
  ASSERT_TRUE(deep.has_value()) << deep.error().message;
  EXPECT_EQ(depth_of(*deep), kDepth);

  // A doc comment at the bottom: its `#`, `!` and bracket group.
  auto doc = lex(std::string(kDepth, '{') + "//! d\n" + std::string(kDepth, '}'));
  // The newline after the comment is essential: without it the closing braces would belong to the
  // comment, and the input would be unclosed.
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  // The walk stops at the `#` in the innermost brace, so the bracket group that follows it is not
  // counted.
  EXPECT_EQ(depth_of(*doc), kDepth);

  // Unclosed at any depth: the innermost open delimiter is reported.
  auto unclosed = lex(std::string(kDepth, '('));
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().message, "unclosed delimiter `(`");
  // Offsets start at 0, so the last of the 300,000 parentheses is at 299,999.
  EXPECT_EQ(unclosed.error().offset, kDepth - 1);
}

TEST(LexerTest, LongFlatInputLexes) {
  std::string source;
  for (int i = 0; i < 5000; ++i) source += "a::b(1, \"s\") /* c */ 'l + ";
  auto result = lex(source);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Each repetition adds eight top-level tokens: `a`, two colons, `b`, the group, the apostrophe,
  // `l` and `+`. The comment adds none, and the group's content is not counted.
  EXPECT_EQ(result->size(), 5000u * 8);
}

// The second text is lexed while the first stream is still in use, and both must render correctly
// afterwards, in either order of creation.
TEST(TestHostTest, ColumnsCountCharactersAndEachLexKeepsItsOwnPositions) {
  TestHost host;
  const TokenStream first = host.lex("é𝄞 x");
  const TokenStream second = host.lex("\n  y");
  EXPECT_EQ(host.render(first), "é𝄞@1:1 x@1:4");
  EXPECT_EQ(host.render(second), "y@2:3");
  // The two characters of the first identifier take 2 and 4 bytes, so `x` is at byte 7 but in
  // column 4. Byte offsets start again at 0 for the second text, where `y` is at byte 3.
  EXPECT_EQ(host.debug_span(first[1].span()), "#0 bytes(7..8)");
  EXPECT_EQ(host.debug_span(second[0].span()), "#0 bytes(3..4)");
  EXPECT_EQ(host.debug_span(Span::call_site()), "#0 bytes(0..0)");
  EXPECT_EQ(host.render_span(Span::call_site()), "cs");
}

// Here the spacing comes from the constructed token and not from what follows it, so a joint `#`
// is rendered tight against a group. The joint `+` at the end of the inner stream still gets a
// blank before the closing mark. Groups without delimiters are shown in `⟦ ⟧` so that they remain
// visible.
TEST(TestHostTest, RendersBuiltTokensAndNoneDelimitedGroups) {
  TestHost host;
  TokenStream inner;
  inner.push(Ident("x", Span()));
  inner.push(Punct('+', Spacing::Joint));
  TokenStream s;
  s.push(Punct('#', Spacing::Joint));
  s.push(Group(Delimiter::None, inner));
  s.push(Group(Delimiter::Brace, TokenStream()));
  s.push(Literal("1u8"));
  s.push(Ident::new_raw("fn", Span()));
  EXPECT_EQ(host.render(s), "#@cs⟦@cs x@cs +@cs ⟧@cs {@cs }@cs 1u8@cs r#fn@cs");
}

// Creating a host makes it the current one for the thread, and destroying it brings back the one
// before, so hosts must end in the reverse order of their creation.
TEST(TestHostTest, IsTheThreadsHostWhileAlive) {
  TestHost host;
  EXPECT_EQ(&proc_macro::host(), &host);
  host.set_env("KEST_SET", "value");
  // An absent value makes the variable read as unset, the same answer as for a name that was never
  // given.
  host.set_env("KEST_UNSET", std::nullopt);
  EXPECT_EQ(proc_macro::host().env_var("KEST_SET"), "value");
  EXPECT_EQ(proc_macro::host().env_var("KEST_UNSET"), std::nullopt);
  EXPECT_EQ(proc_macro::host().env_var("PATH"), std::nullopt);  // nothing from the process
  host.set_env("KEST_SET", "other");
  EXPECT_EQ(host.env_var("KEST_SET"), "other");

  const TokenStream s = host.lex("fn r#main");
  // The inner scope ends the nested host's lifetime before the outer host is checked again.
  EXPECT_EQ(debug_ident(*s[1].ident()), "Ident { ident: \"r#main\", span: #0 bytes(3..9) }");
  {
    TestHost nested;
    EXPECT_EQ(&proc_macro::host(), &nested);
  }
  EXPECT_EQ(&proc_macro::host(), &host);
}

TEST(TestHostTest, ALexErrorFailsTheTestAndGivesAnEmptyStream) {
  // The macro catches the expected failure, so the lexing error does not fail this test. It
  // requires exactly one non-fatal failure containing the given text, which means the emptiness
  // check inside must itself pass. Byte 2 of the source is reported as column 3.
  EXPECT_NONFATAL_FAILURE(
      {
        TestHost h;
        EXPECT_TRUE(h.lex("a (").empty());
      },
      "lex error at 1:3: unclosed delimiter `(`");
  TestHost host;
  // `try_lex` hands the error back as a value and records no failure, which suits tests that
  // expect malformed text.
  auto result = host.try_lex("a )");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().offset, 2u);
}

}  // namespace
}  // namespace kest::proc_macro
