/*
 * Pins down how ill-formed UTF-8 is located and replaced. One table drives both functions:
 * find_invalid_utf8 must report a position exactly when to_utf8_lossy changes the text.
 */
#include "proc_macro/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kest::proc_macro {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, LossyReplacesEachMaximalIllFormedPrefixOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  // After F0 the next byte must be 90 to BF. So F0 80 80 breaks at once and gives three
  // replacements, while F0 90 80 is a valid start cut short and gives one.
  for (const Case& c : {
           Case{"plain", "plain"},
           {"", ""},
           {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
           {"\xff\xfe", kFffd + kFffd},
           {"\xf0\x80\x80", kFffd + kFffd + kFffd},  // overlong: the lead byte alone
           {"\xf0\x90\x80", kFffd},                  // truncated at the end
           {"\xf0\x90\x80z", kFffd + "z"},           // truncated before another character
           {"\xe0\xa0", kFffd},
           {"\xed\xa0\x80", kFffd + kFffd + kFffd},              // a surrogate
           {"\xf4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
           {"\xc0\xaf", kFffd + kFffd},
           {"\x80", kFffd},
           {"a\xc3", "a" + kFffd},
           {"\xc3(", kFffd + "("},
       }) {
    EXPECT_EQ(to_utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(find_invalid_utf8(c.in).has_value(), c.in != c.out) << c.in;
  }
}

TEST(Utf8Test, FindsTheFirstIllFormedByte) {
  // Two ASCII bytes and a two-byte character come first, so the bad byte is at offset 4.
  EXPECT_EQ(find_invalid_utf8("ab\xc3\xa9\xff"), 4u);
  EXPECT_EQ(find_invalid_utf8("\xe2\x82"), 0u);
  EXPECT_EQ(find_invalid_utf8("ok\xc3\xa9"), std::nullopt);
}

}  // namespace
}  // namespace kest::proc_macro
