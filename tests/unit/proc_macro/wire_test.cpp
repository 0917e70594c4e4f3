/*
 * Tests the codec that turns a token stream into flat records plus one shared text area, and back.
 * Most tests build a stream, encode it, decode the view and compare the describe output of both
 * sides; others write records by hand to fix the layout or to provoke a particular error. When an
 * InputIndex is given, the encoder may send a tree as the number of an equal input tree, and the
 * decoder then needs the input trees in that same numbering. Nesting is limited on decoding, not
 * on encoding.
 */
#include "proc_macro/wire.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kest::proc_macro::wire {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Everything the encoding carries, spelled out: `(#s1/o2/c3 a#4 r#b#5 :J#0 '1'#6 )`.
std::string describe(const TokenStream& stream) {
  std::string out;
  for (const TokenTree& tree : stream) {
    if (!out.empty()) out.push_back(' ');
    if (const Group* g = tree.group()) {
      // Both tables are indexed by the numeric value of Delimiter, so their order must follow the
      // enum: parenthesis 0, brace 1, bracket 2, None 3. Unlike to_string, a None group is made
      // visible here, so losing one in a round trip shows up.
      static constexpr const char* kOpen[] = {"(", "{", "[", "<none>"};
      static constexpr const char* kClose[] = {")", "}", "]", "</none>"};
      const auto d = static_cast<std::size_t>(g->delimiter());
      out += std::string(kOpen[d]) + "#s" + std::to_string(g->span().handle()) + "/o" +
             std::to_string(g->span_open().handle()) + "/c" +
             std::to_string(g->span_close().handle());
      const std::string inner = describe(g->stream());
      if (!inner.empty()) out += " " + inner;
      out += std::string(" ") + kClose[d];
    } else if (const Ident* i = tree.ident()) {
      out += i->to_string() + "#" + std::to_string(i->span().handle());
    } else if (const Punct* p = tree.punct()) {
      out += std::string(1, p->as_char()) + (p->is_joint() ? "J" : "A") + "#" +
             std::to_string(p->span().handle());
    } else {
      out += "'" + tree.literal()->text() + "'#" + std::to_string(tree.literal()->span().handle());
    }
  }
  return out;
}

// An unexpected success returns the decoded stream as text instead of an empty string, so a
// failing comparison shows what was accepted.
std::string decode_error(View view) {
  auto decoded = decode(view);
  if (decoded) return "decoded: " + describe(*decoded);
  return decoded.error();
}

// Builds an identifier record by hand: x is the offset of the name in the text area, y its length
// in bytes, and a the raw flag, which is a full byte so that tests can pass a bad value such as 2.
Record ident(std::uint32_t x, std::uint32_t y, std::uint8_t raw = 0) {
  return {.tag = 2, .a = raw, .x = x, .y = y};
}

// A stream with every kind of token, every delimiter, both spacings and distinct spans.
TokenStream sample() {
  TokenStream inner;
  inner.push(Ident("größe", Span(11)));
  inner.push(Punct('\'', Spacing::Joint, Span(12)));
  inner.push(Ident("a", Span(13)));
  inner.push(Literal("b\"\\xff\\n\"", Span(14)));
  TokenStream none;
  none.push(Literal("r#\"δ \"\"#", Span(21)));
  inner.push(Group(Delimiter::None, std::move(none), Span(22), Span(23), Span(24)));

  TokenStream stream;
  stream.push(Ident::new_raw("match", Span(1)));
  stream.push(Ident("$crate", Span(2)));
  stream.push(Punct(':', Spacing::Joint, Span(3)));
  // Span 0 here and span 0xFFFFFFFF below put both ends of the 32-bit handle range through the
  // round trip.
  stream.push(Punct(':', Spacing::Alone, Span(0)));
  stream.push(Group(Delimiter::Parenthesis, std::move(inner), Span(4), Span(5), Span(6)));
  stream.push(Group(Delimiter::Brace, TokenStream(), Span(7), Span(8), Span(9)));
  TokenStream bracket;
  bracket.push(Literal("1.5e3f64", Span(0xFFFFFFFF)));
  bracket.push(Literal("'\\u{1F600}'", Span(31)));
  bracket.push(Literal("c\"x\"", Span(32)));
  // With a single span given, the opening and closing spans take the same value, which describe
  // shows as #s10/o10/c10.
  stream.push(Group(Delimiter::Bracket, std::move(bracket), Span(10)));
  return stream;
}

TEST(WireTest, RoundTripKeepsEveryTokenSpanAndSpacing) {
  const TokenStream original = sample();
  const Encoded encoded = encode(original);
  auto decoded = decode(encoded.view());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded),
            "r#match#1 $crate#2 :J#3 :A#0 (#s4/o5/c6 größe#11 'J#12 a#13 'b\"\\xff\\n\"'#14 "
            "<none>#s22/o23/c24 'r#\"δ \"\"#'#21 </none> ) {#s7/o8/c9 } "
            "[#s10/o10/c10 '1.5e3f64'#4294967295 ''\\u{1F600}''#31 'c\"x\"'#32 ]");
  // The literal text above catches a mistake that describe would make equally on both streams.
  // Encoding the decoded stream again must then give the same records and text, offsets included.
  EXPECT_EQ(describe(*decoded), describe(original));
  EXPECT_EQ(encode(*decoded).records, encoded.records);
  EXPECT_EQ(encode(*decoded).text, encoded.text);
}

TEST(WireTest, EveryPunctuationCharacterRoundTrips) {
  TokenStream stream;
  const std::string chars = "=<>!~+-*/%^&|@.,;:#$?'";
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // The position doubles as the span and picks the spacing, so a swapped or dropped character
    // changes more than one part of the description.
    stream.push(Punct(chars[i], i % 2 == 0 ? Spacing::Joint : Spacing::Alone,
                      Span(static_cast<std::uint32_t>(i))));
  }
  // The temporary Encoded lives until the end of this full expression, so the view stays valid
  // while decode runs.
  auto decoded = decode(encode(stream).view());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded), describe(stream));
}

TEST(WireTest, EmptyStreamHasNoRecords) {
  const Encoded encoded = encode(TokenStream());
  EXPECT_TRUE(encoded.records.empty());
  EXPECT_TRUE(encoded.text.empty());
  auto decoded = decode(View{});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded->empty());
}

// The layout the Rust side writes and reads, field by field.
TEST(WireTest, LayoutIsOneRecordPerTreeAndOneTextArea) {
  TokenStream inner;
  inner.push(Literal("1.0", Span(4)));
  TokenStream stream;
  stream.push(Ident::new_raw("ab", Span(0x01020304)));
  stream.push(Punct(':', Spacing::Joint, Span(0)));
  stream.push(Group(Delimiter::Bracket, std::move(inner), Span(1), Span(2), Span(3)));
  stream.push(Ident("c", Span(5)));
  const Encoded encoded = encode(stream);
  // The text area is "ab1.0c", so "ab" sits at offset 0 with length 2, "1.0" at 2 with length 3
  // and "c" at 5 with length 1. The r# prefix is not stored as text, only as the flag in a. A
  // group uses x and y for its opening and closing spans instead, and z for the number of trees
  // directly inside; its contents follow, up to the closing record.
  const std::vector<Record> expected = {
      {.tag = 2, .a = 1, .span = 0x01020304, .x = 0, .y = 2},  // r#ab
      {.tag = 3, .a = ':', .b = 0},                            // `:`, joint
      {.tag = 0, .a = 2, .span = 1, .x = 2, .y = 3, .z = 1},   // [, one tree inside
      {.tag = 4, .span = 4, .x = 2, .y = 3},                   // 1.0
      {.tag = 1},                                              // ]
      {.tag = 2, .span = 5, .x = 5, .y = 1},                   // c
  };
  EXPECT_EQ(encoded.records, expected);
  EXPECT_EQ(encoded.text, "ab1.0c");
  auto decoded = decode(encoded.view());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded), "r#ab#16909060 :J#0 [#s1/o2/c3 '1.0'#4 ] c#5");
}

// Literals that Rust's constructors write with the same source text are marked with their form.
TEST(WireTest, LiteralsCarryTheFormRustCanBuildThemIn) {
  struct Case {
    const char* text;
    LiteralForm form;
    std::uint32_t value;
  };
  // The value column is what z must hold, and it stays 0 for strings and for Any. A number gets a
  // form only if writing its value out again gives the same text: 007 and 1_000 would come back as
  // 7 and 1000. 4294967296 is 2^32, one more than a 32-bit value can hold.
  const Case cases[] = {
      {"0", LiteralForm::Unsuffixed, 0},
      {"17", LiteralForm::Unsuffixed, 17},
      {"999999999", LiteralForm::Unsuffixed, 999999999},
      {"0usize", LiteralForm::Usize, 0},
      {"42usize", LiteralForm::Usize, 42},
      {"\"Point\"", LiteralForm::PlainString, 0},
      {"\"\"", LiteralForm::PlainString, 0},
      {"\"a b'c~\"", LiteralForm::PlainString, 0},
      // Everything else goes through the compiler's lexer.
      {"4294967296", LiteralForm::Any, 0},
      {"007", LiteralForm::Any, 0},
      {"1_000", LiteralForm::Any, 0},
      {"1u8", LiteralForm::Any, 0},
      {"usize", LiteralForm::Any, 0},
      {"0x1f", LiteralForm::Any, 0},
      {"1.5", LiteralForm::Any, 0},
      {"\"a\\\"b\"", LiteralForm::Any, 0},
      {"\"a\\nb\"", LiteralForm::Any, 0},
      {"\"é\"", LiteralForm::Any, 0},
      {"\"\t\"", LiteralForm::Any, 0},
      {"\"x\"suffix", LiteralForm::Any, 0},
      {"r\"x\"", LiteralForm::Any, 0},
      {"b\"x\"", LiteralForm::Any, 0},
      {"'a'", LiteralForm::Any, 0},
  };
  for (const Case& c : cases) {
    TokenStream stream;
    stream.push(Literal(c.text, Span(1)));
    const Encoded encoded = encode(stream);
    // An assert, because the checks below index the first record.
    ASSERT_EQ(encoded.records.size(), 1u);
    EXPECT_EQ(encoded.records[0].a, static_cast<std::uint8_t>(c.form)) << c.text;
    EXPECT_EQ(encoded.records[0].z, c.value) << c.text;
    EXPECT_EQ(encoded.text, c.text);
  }
}

TEST(WireTest, MalformedInputIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    std::string_view text;
    const char* error;
  };
  // Each error holds only the part that matters for its case. A range is reported by its start and
  // end: offset 1 with length 2 ends at 3, past a text of 2 bytes. Offset 0xFFFFFFFF plus length 1
  // would wrap to 0 in 32 bits, and must still be refused. A group left open is noticed only after
  // the last record, so its position equals the record count, 3.
  const Case cases[] = {
      {"unknown tag", {{.tag = 9}}, "", "at record 0: unknown token tag 9"},
      {"input tree in an input", {{.tag = 5}}, "", "at record 0: input tree 0 of 0"},
      {"unknown delimiter", {{.tag = 0, .a = 4}, {.tag = 1}}, "", "unknown delimiter 4"},
      {"unknown spacing", {{.tag = 3, .a = '+', .b = 2}}, "", "unknown spacing 2"},
      {"letter as punct", {{.tag = 3, .a = 'a'}}, "", "byte 97 is not a punctuation"},
      {"nul as punct", {{.tag = 3, .a = 0}}, "", "byte 0 is not a punctuation"},
      {"raw flag 2", {ident(0, 1, 2)}, "a", "bad raw flag 2"},
      {"unknown literal form", {{.tag = 4, .a = 4, .y = 1}}, "1", "unknown literal form 4"},
      {"empty ident", {ident(0, 0)}, "a", "at record 0: empty identifier"},
      {"empty literal", {{.tag = 4, .x = 0, .y = 0}}, "1", "empty literal"},
      {"text past the area",
       {{.tag = 3, .a = '+'}, ident(1, 2)},
       "ab",
       "at record 1: identifier at bytes 1 to 3 of a text of 2"},
      {"offset past the area", {ident(0xFFFFFFFF, 1)}, "a", "identifier at bytes 4294967295"},
      {"close without open",
       {{.tag = 3, .a = '+'}, {.tag = 1}},
       "",
       "at record 1: a close without an open group"},
      {"group left open",
       {{.tag = 0}, {.tag = 0}, {.tag = 1}},
       "",
       "at record 3: 1 groups left open"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(decode_error(View{c.records, c.text}),
                AllOf(HasSubstr("malformed token stream"), HasSubstr(c.error)))
        << c.name;
  }
}

TEST(WireTest, TextsMustBeWellFormedUtf8) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // F4 8F BF BF encodes U+10FFFF, the last code point, and F4 90 80 80 would be the one after it.
  const Case cases[] = {
      {"ascii", "ab", true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"cut short", "a\xE2\x82", false},
      {"bad continuation", "\xE2\x28\xA1", false},
  };
  for (const Case& c : cases) {
    // Tag 2 is an identifier and tag 4 a literal; both take their text from the area, so both must
    // check it.
    for (const std::uint8_t tag : {std::uint8_t{2}, std::uint8_t{4}}) {
      const std::vector<Record> records = {
          {.tag = tag, .x = 0, .y = static_cast<std::uint32_t>(c.text.size())}};
      auto decoded = decode(View{records, c.text});
      // The tag is converted to int because a stream would print a std::uint8_t as a character.
      EXPECT_EQ(decoded.has_value(), c.valid) << c.name << ", tag " << int{tag};
      // The second condition keeps error() from being called when decode wrongly succeeded; the
      // check above has already recorded that failure.
      if (!c.valid && !decoded) {
        EXPECT_THAT(decoded.error(), HasSubstr("is not valid UTF-8"));
      }
    }
  }
}

// The input of a call: `struct S { a: [u8; 4] }` with distinct spans, as the Rust side encodes it.
TokenStream reuse_input() {
  TokenStream array;
  array.push(Ident("u8", Span(8)));
  array.push(Punct(';', Spacing::Alone, Span(9)));
  array.push(Literal("4", Span(10)));
  TokenStream fields;
  fields.push(Ident("a", Span(6)));
  fields.push(Group(Delimiter::Bracket, std::move(array), Span(11), Span(12), Span(13)));
  TokenStream stream;
  stream.push(Ident("struct", Span(1)));
  stream.push(Ident("S", Span(2)));
  stream.push(Group(Delimiter::Brace, std::move(fields), Span(3), Span(4), Span(5)));
  return stream;
}

// Input trees in pre-order, as both sides number them.
void flatten(const TokenStream& stream, std::vector<const TokenTree*>& out) {
  for (const TokenTree& tree : stream) {
    // A group is listed before its contents. For reuse_input this gives struct 0, S 1, the braces
    // 2, a 3, the brackets 4, u8 5, the semicolon 6 and the literal 7.
    out.push_back(&tree);
    if (const Group* g = tree.group()) flatten(g->stream(), out);
  }
}

// An answer sends each tree that equals an input tree as that tree's number, and flags its last
// use; a tree that differs in anything is written out.
TEST(WireTest, InputTreesThatComeBackUnchangedAreSentAsTheirNumbers) {
  const TokenStream input = reuse_input();
  const Encoded encoded_input = encode(input);
  InputIndex index;
  index.add(encoded_input.view(), true);
  // The encoding has ten records, but the two closing ones are not trees and take no number.
  EXPECT_EQ(index.trees(), 8u);

  const TokenTree& fields = input[2];
  const TokenTree& array = fields.group()->stream()[1];
  TokenStream changed_array = array.group()->stream();
  // Only the text changes. The span stays 10, so the literal still points at input tree 7 and must
  // be told apart by its content.
  changed_array[2] = Literal("5", Span(10));
  TokenStream reopened = array.group()->stream();

  TokenStream out;
  out.push(input[1]);                             // S: number 1
  out.push(array);                                // [u8; 4]: number 4
  out.push(Ident("S", Span(1)));                  // S at the span of `struct`
  out.push(Ident("T", Span(2)));                  // another name at the span of `S`
  out.push(Punct(';', Spacing::Joint, Span(9)));  // other spacing
  out.push(Group(Delimiter::Bracket, std::move(changed_array), Span(11), Span(12), Span(13)));
  out.push(Group(Delimiter::Bracket, std::move(reopened), Span(11)));  // other delimiter spans
  out.push(Literal("4", Span(10)));  // the literal alone: number 7
  out.push(input[1]);                // S again, its last use
  out.push(Ident("S", Span(0)));

  const Encoded answer = encode(out, &index);
  std::string kinds;
  for (const Record& r : answer.records) {
    kinds += std::to_string(r.tag);
    if (r.tag == 5) kinds += "(" + std::to_string(r.x) + (r.b ? "!" : "") + ")";
    kinds += " ";
  }
  // The tag comes first, then for tag 5 the tree number, with an exclamation mark for its last
  // use. The changed array is written out as a group, yet its untouched u8 and semicolon still go
  // as 5 and 6; only the new literal is a record of its own. The flag covers just the number it
  // stands on: tree 4 has its last use at the start, while 5, 6 and 7 inside it are sent again
  // later.
  EXPECT_EQ(kinds, "5(1) 5(4!) 2 2 3 0 5(5) 5(6) 4 1 0 5(5!) 5(6!) 5(7) 1 5(7!) 5(1!) 2 ");

  // The pointers lead into input, which must stay alive and unchanged until decode is done. Their
  // order must match the numbers given out by the index.
  std::vector<const TokenTree*> trees;
  flatten(input, trees);
  auto decoded = decode(answer.view(), trees);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded), describe(out));
}

// Trees are numbered across the streams of a call; a stream that did not decode is counted but
// never found.
TEST(WireTest, InputTreesAreNumberedAcrossStreams) {
  TokenStream first;
  first.push(Ident("a", Span(1)));
  first.push(Group(Delimiter::Parenthesis, TokenStream(), Span(2), Span(3), Span(4)));
  TokenStream second;
  second.push(Ident("b", Span(5)));
  const Encoded e1 = encode(first), e2 = encode(second);
  InputIndex index;
  // The two trees of this stream still use up numbers 0 and 1, so b in the next stream becomes 2.
  // Skipping them would shift the later numbers away from those of the other side.
  index.add(e1.view(), false);
  index.add(e2.view(), true);
  EXPECT_EQ(index.trees(), 3u);
  EXPECT_EQ(index.find(Span(1)), nullptr);
  ASSERT_NE(index.find(Span(5)), nullptr);
  EXPECT_EQ(index.find(Span(5))->tree, 2u);
  EXPECT_EQ(index.find(Span(0)), nullptr);
}

// `depth` parentheses, one inside the other, around an identifier.
TokenStream nested(std::size_t depth) {
  TokenStream stream;
  stream.push(Ident("x", Span(1)));
  for (std::size_t i = 0; i < depth; ++i) {
    TokenStream outer;
    // Wraps from the inside out: each pass moves the stream built so far into a new group, so no
    // level is copied.
    outer.push(Group(Delimiter::Parenthesis, std::move(stream), Span(2), Span(3), Span(4)));
    stream = std::move(outer);
  }
  return stream;
}

// Takes a nested stream apart from the outside in, so that no destructor recurses over it.
void dismantle(TokenStream& stream) {
  while (!stream.empty()) {
    Group* g = stream[0].group();
    if (g == nullptr) break;
    // The contents need a local of their own, because the assignment below replaces the stream
    // that owns the group and leaves g dangling.
    TokenStream inner = std::move(*g).stream();
    stream = std::move(inner);
  }
}

TEST(WireTest, DecodesNestingUpToTheLimit) {
  // Exactly kMaxGroupDepth groups must still decode; the next test adds one more and expects a
  // refusal.
  const TokenStream at_limit = nested(kMaxGroupDepth);
  const Encoded encoded = encode(at_limit);
  auto decoded = decode(encoded.view());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(encode(*decoded).records, encoded.records);
}

TEST(WireTest, RefusesNestingBeyondTheLimit) {
  EXPECT_EQ(depth_error_message(), "token trees nested more than 1024 deep are not supported");
  // Compared in full rather than by substring: the depth error stands alone, without the
  // "malformed token stream" wording or a record position.
  EXPECT_EQ(decode_error(encode(nested(kMaxGroupDepth + 1)).view()), depth_error_message());

  // The same beside a shallow group, and deep inside a bracket: depth counts from the top.
  TokenStream beside = nested(kMaxGroupDepth + 1);
  beside.push(Group(Delimiter::Brace, TokenStream()));
  EXPECT_EQ(decode_error(encode(beside).view()), depth_error_message());
}

// Neither side of the codec recurses: a stream far deeper than any stack could hold in
// recursive frames encodes, and its encoding is refused at the limit without descending further.
TEST(WireTest, DeepInputDoesNotRecurse) {
  constexpr std::size_t kDepth = 300'000;
  TokenStream deep = nested(kDepth);
  const Encoded encoded = encode(deep);
  // From here on only the encoding is used, so it must not depend on the stream it was made from.
  dismantle(deep);
  // Each level opens and closes a group around the innermost ident.
  EXPECT_EQ(encoded.records.size(), 2 * kDepth + 1);
  EXPECT_EQ(decode_error(encoded.view()), depth_error_message());

  // A hand-made stream of opening records only.
  const std::vector<Record> opens(kDepth, Record{.tag = 0});
  // These groups are never closed either, but the limit is reached long before the end of the
  // records, so the depth error is expected and not the one about groups left open.
  EXPECT_EQ(decode_error(View{opens, ""}), depth_error_message());
}

}  // namespace
}  // namespace kest::proc_macro::wire
