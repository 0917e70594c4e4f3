#include "proc_macro/wire.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kest::proc_macro::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Everything the encoding carries, spelled out: `(#s1/o2/c3 a#4 r#b#5 :J#0 '1'#6 )`.
std::string describe(const TokenStream& stream) {
  std::string out;
  for (const TokenTree& tree : stream) {
    if (!out.empty()) out.push_back(' ');
    if (const Group* g = tree.group()) {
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

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::string decode_error(const Bytes& bytes) {
  auto decoded = decode(bytes);
  if (decoded) return "decoded: " + describe(*decoded);
  return decoded.error();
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
  stream.push(Punct(':', Spacing::Alone, Span(0)));
  stream.push(Group(Delimiter::Parenthesis, std::move(inner), Span(4), Span(5), Span(6)));
  stream.push(Group(Delimiter::Brace, TokenStream(), Span(7), Span(8), Span(9)));
  TokenStream bracket;
  bracket.push(Literal("1.5e3f64", Span(0xFFFFFFFF)));
  bracket.push(Literal("'\\u{1F600}'", Span(31)));
  bracket.push(Literal("c\"x\"", Span(32)));
  stream.push(Group(Delimiter::Bracket, std::move(bracket), Span(10)));
  return stream;
}

TEST(WireTest, RoundTripKeepsEveryTokenSpanAndSpacing) {
  const TokenStream original = sample();
  auto decoded = decode(encode(original));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded),
            "r#match#1 $crate#2 :J#3 :A#0 (#s4/o5/c6 größe#11 'J#12 a#13 'b\"\\xff\\n\"'#14 "
            "<none>#s22/o23/c24 'r#\"δ \"\"#'#21 </none> ) {#s7/o8/c9 } "
            "[#s10/o10/c10 '1.5e3f64'#4294967295 ''\\u{1F600}''#31 'c\"x\"'#32 ]");
  EXPECT_EQ(describe(*decoded), describe(original));
  EXPECT_EQ(encode(*decoded), encode(original));
}

TEST(WireTest, EveryPunctuationCharacterRoundTrips) {
  TokenStream stream;
  const std::string chars = "=<>!~+-*/%^&|@.,;:#$?'";
  for (std::size_t i = 0; i < chars.size(); ++i) {
    stream.push(Punct(chars[i], i % 2 == 0 ? Spacing::Joint : Spacing::Alone,
                      Span(static_cast<std::uint32_t>(i))));
  }
  auto decoded = decode(encode(stream));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded), describe(stream));
}

TEST(WireTest, EmptyStreamIsFourZeroBytes) {
  EXPECT_EQ(encode(TokenStream()), (Bytes{0, 0, 0, 0}));
  auto decoded = decode(Bytes{0, 0, 0, 0});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded->empty());
}

// The layout the Rust side writes and reads, byte for byte.
TEST(WireTest, LayoutIsLittleEndianAndFieldsComeInOrder) {
  TokenStream inner;
  inner.push(Literal("1", Span(4)));
  TokenStream stream;
  stream.push(Ident::new_raw("ab", Span(0x01020304)));
  stream.push(Punct(':', Spacing::Joint, Span(0)));
  stream.push(Group(Delimiter::Bracket, std::move(inner), Span(1), Span(2), Span(3)));
  const Bytes expected = {
      3, 0,   0,    0,                                               // three trees
      1, 1,   0x04, 0x03, 0x02, 0x01, 2, 0, 0, 0,   'a', 'b',        // ident, raw
      2, ':', 0,    0,    0,    0,    0,                             // punct, joint
      0, 2,   1,    0,    0,    0,    2, 0, 0, 0,   3,   0,   0, 0,  // group [ ]
      1, 0,   0,    0,                                               // one tree inside
      3, 4,   0,    0,    0,    1,    0, 0, 0, '1',                  // literal
  };
  EXPECT_EQ(encode(stream), expected);
  auto decoded = decode(expected);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(describe(*decoded), "r#ab#16909060 :J#0 [#s1/o2/c3 '1'#4 ]");
}

TEST(WireTest, EveryTruncationIsAnError) {
  const Bytes full = encode(sample());
  for (std::size_t length = 0; length < full.size(); ++length) {
    const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    auto decoded = decode(prefix);
    ASSERT_FALSE(decoded) << "prefix of " << length << " bytes decoded";
    EXPECT_THAT(decoded.error(), HasSubstr("malformed token stream at byte"));
  }
}

TEST(WireTest, MalformedInputIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty buffer", {}, "at byte 0: unexpected end of input"},
      {"unknown tag", {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0}, "at byte 4: unknown token tag 9"},
      {"unknown delimiter",
       {1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "at byte 4: unknown delimiter 4"},
      {"unknown spacing", {1, 0, 0, 0, 2, '+', 2, 0, 0, 0, 0}, "at byte 4: unknown spacing 2"},
      {"letter as punct", {1, 0, 0, 0, 2, 'a', 0, 0, 0, 0, 0}, "byte 97 is not a punctuation"},
      {"nul as punct", {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, "byte 0 is not a punctuation"},
      {"raw flag 2", {1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 'a'}, "bad raw flag 2"},
      {"empty ident", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "at byte 10: empty identifier"},
      {"empty literal", {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, "empty literal"},
      {"text longer than the buffer",
       {1, 0, 0, 0, 3, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, '1'},
       "literal of 4294967295 bytes exceeds the 1 bytes left"},
      {"count larger than the buffer",
       {0xFF, 0xFF, 0xFF, 0xFF, 2, '+', 0, 0, 0, 0, 0},
       "a count of 4294967295 tokens exceeds the 7 bytes left"},
      {"group count larger than the buffer",
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, '+', 0, 0, 0, 0, 0},
       "at byte 18: a count of 2 tokens exceeds the 7 bytes left"},
      {"bytes after the stream", {0, 0, 0, 0, 0}, "at byte 4: 1 bytes after the token stream"},
      {"tree after a finished group",
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, '+', 0, 0, 0, 0, 0},
       "at byte 22: 7 bytes after the token stream"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(decode_error(c.bytes), HasSubstr(c.error)) << c.name;
  }
}

TEST(WireTest, TextsMustBeWellFormedUtf8) {
  struct Case {
    const char* name;
    Bytes text;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", {'a', 'b'}, true},
      {"two bytes", {0xC3, 0xA9}, true},
      {"three bytes", {0xE2, 0x82, 0xAC}, true},
      {"four bytes, highest", {0xF4, 0x8F, 0xBF, 0xBF}, true},
      {"lone continuation", {0x80}, false},
      {"overlong two bytes", {0xC0, 0x80}, false},
      {"overlong three bytes", {0xE0, 0x80, 0x80}, false},
      {"surrogate", {0xED, 0xA0, 0x80}, false},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
      {"lead byte F5", {0xF5, 0x80, 0x80, 0x80}, false},
      {"cut short", {'a', 0xE2, 0x82}, false},
      {"bad continuation", {0xE2, 0x28, 0xA1}, false},
  };
  for (const Case& c : cases) {
    for (const auto tag : {Tag::Ident, Tag::Literal}) {
      Bytes bytes = {1, 0, 0, 0, static_cast<std::uint8_t>(tag)};
      if (tag == Tag::Ident) bytes.push_back(0);
      put_u32(bytes, 0);  // span
      put_u32(bytes, static_cast<std::uint32_t>(c.text.size()));
      bytes.insert(bytes.end(), c.text.begin(), c.text.end());
      auto decoded = decode(bytes);
      EXPECT_EQ(decoded.has_value(), c.valid) << c.name << ", tag " << static_cast<int>(tag);
      if (!c.valid && !decoded) {
        EXPECT_THAT(decoded.error(), HasSubstr("is not valid UTF-8"));
      }
    }
  }
}

// `depth` parentheses, one inside the other, around an identifier.
TokenStream nested(std::size_t depth) {
  TokenStream stream;
  stream.push(Ident("x", Span(1)));
  for (std::size_t i = 0; i < depth; ++i) {
    TokenStream outer;
    outer.push(Group(Delimiter::Parenthesis, std::move(stream), Span(2), Span(3), Span(4)));
    stream = std::move(outer);
  }
  return stream;
}

// Neither side of the codec recurses: a stream far deeper than any stack could hold in
// recursive frames encodes and decodes back to the same bytes.
TEST(WireTest, AnyDepthRoundTrips) {
  constexpr std::size_t kDepth = 300'000;
  TokenStream deep = nested(kDepth);
  deep.push(Group(Delimiter::Brace, TokenStream()));  // a shallow group beside the deep one
  const Bytes bytes = encode(deep);
  // Each level: a group header (18 bytes); innermost: one ident (11 bytes); the brace group (18);
  // the top count (4).
  EXPECT_EQ(bytes.size(), 4 + kDepth * 18 + 11 + 18);
  auto decoded = decode(bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(encode(*decoded), bytes);
}

TEST(WireTest, DeepTruncatedInputIsAnError) {
  // A hand-made buffer of group headers only, each claiming one tree inside.
  Bytes headers;
  put_u32(headers, 1);
  for (std::size_t i = 0; i < 300'000; ++i) {
    headers.insert(headers.end(), {0, 0});
    for (int k = 0; k < 3; ++k) put_u32(headers, 0);
    put_u32(headers, 1);
  }
  // The innermost header's count is the first that the bytes left cannot hold.
  EXPECT_EQ(decode_error(headers), "malformed token stream at byte " +
                                       std::to_string(headers.size() - 4) +
                                       ": a count of 1 tokens exceeds the 0 bytes left");
}

}  // namespace
}  // namespace kest::proc_macro::wire
