#include "kest_macro_utils/src/toml_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kest_macro_utils/src/toml.hpp"
#include "kest_macro_utils/src/toml_guard.hpp"

namespace kest_macro_utils::toml_document {
namespace {

using toml_guard::kMaxNesting;

bool parses(std::string_view text) {
  return TomlDocument::parse(text).has_value();
}

// `text` with every code point from `first` to `last` (surrogates skipped) in UTF-8.
std::string append_code_points(std::string text, char32_t first, char32_t last) {
  for (char32_t c = first; c <= last; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

std::string repeated(std::string_view piece, std::size_t n, std::string_view separator = "") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += piece;
  }
  return out;
}

TEST(TomlDocumentTest, HoldsACopyOfItsTextAtExactlyItsLength) {
  const std::string text = "[package]\nname = \"demo\"\n";
  auto document = TomlDocument::parse(text);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->text(), text);
  EXPECT_NE(document->text().data(), text.data());
  EXPECT_EQ(document->root()["package"]["name"].value_or(std::string()), "demo");
  const auto moved = std::move(*document);
  EXPECT_EQ(moved.text(), text);
}

TEST(TomlDocumentTest, ReadsTheTomlOnePointOneFormsThatCargoAccepts) {
  const auto document = TomlDocument::parse(
      "dep = {\n"
      "  version = \"1\", # a comment inside\n"
      "  features = [\"a\",],\n"
      "}\n"
      "escape = \"\\e[1m\"\n"
      "hex = \"\\x41\\x7e\"\n"
      "time = 07:32\n"
      "stamp = 1979-05-27 07:32\n");
  ASSERT_TRUE(document);
  const toml::table& root = document->root();
  EXPECT_EQ(root["dep"]["version"].value_or(std::string()), "1");
  EXPECT_EQ(root["dep"]["features"][0].value_or(std::string()), "a");
  EXPECT_EQ(root["escape"].value_or(std::string()), "\x1b[1m");
  EXPECT_EQ(root["hex"].value_or(std::string()), "A~");
  const auto time = root["time"].value<toml::time>();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->hour, 7);
  EXPECT_EQ(time->minute, 32);
  EXPECT_EQ(time->second, 0);
  EXPECT_TRUE(root["stamp"].is_date_time());
}

// Accepted by the reader's TOML 1.1 mode, refused by Cargo, and so refused here.
TEST(TomlDocumentTest, RefusesWhatCargoRefuses) {
  for (const char* text : {
           "\xc3\xa9 = 1\n",          // é as a bare key
           "[\xc3\xa9]\n",            // and in a header
           "\xcc\xaa = 1\n",          // a combining mark
           "a.\xe6\x97\xa5 = 1\n",    // in a dotted key
           "x = { \xce\xb1 = 1 }\n",  // in an inline table
           "a+b = 1\n",
           "+a = 1\n",
           "[a+b]\n",
           "[[a.b+]]\n",
           "[x]\ny.c+d = 1\n",
           "x = { a+b = 1 }\n",
           "x = {\n  ok = 1,\n  a+b = 1,\n}\n",
           "x = 0x1p3\n",
           "x = 0X1P3\n",
           "x = 0x1.8p1\n",
           "x = -0x1p1\n",
           "x = +0x10\n",
           "x = [1, 0x1p3]\n",
           "x = { y = 0x1p-2 }\n",
       }) {
    EXPECT_FALSE(parses(text)) << text;
  }
}

// What looks like the refused forms but is valid TOML: in strings, quoted keys and comments, or
// another kind of value.
TEST(TomlDocumentTest, AcceptsTheValidLookAlikes) {
  for (const char* text : {
           "\"\xc3\xa9\" = 1\n",
           "'a+b' = 1\n",
           "[a.\"b+c\".'\xc3\xa9']\n",
           "x = \"\xc3\xa9 0x1p3 a+b = 1\"\n",
           "x = 'a\\' # \xc3\xa9 after a literal string that ends at the second quote\n",
           "x = \"a\\\"\xc3\xa9\"\n",
           "x = \"\"\"\n\xc3\xa9 = 1\n\"\" \"\"\"\"\"\ny = 1\n",
           "x = '''\n[\xc3\xa9]\n'''''\ny = 1\n",
           "# \xc3\xa9 = 1\nx = 1 # [\xc3\xa9]\n",
           "x = 0x1F\ny = 0xdead_beef\n",
           "x = +1\ny = -1.5e+3\nz = +inf\nw = -nan\n",
           "d = 1979-05-27T07:32:00+01:00\n",
           "x = [\n  +1, # \xc3\xa9\n  2,\n]\n",
           "\xef\xbb\xbf"
           "x = 1\n",  // a byte-order mark at the start
           "",
       }) {
    EXPECT_TRUE(parses(text)) << text;
  }
}

TEST(TomlDocumentTest, NonAsciiOutsideStringsAndCommentsNeverReachesTheReader) {
  // Under the undefined-behaviour sanitizer the reader itself stops at an unreachable point on
  // these (U+00A1 to U+0499, and U+FB36 onwards), wherever they stand outside a string.
  for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x80, 0x4FF}, {0xFB00, 0xFEFF}}) {
    for (char32_t c = first; c <= last; ++c) {
      const std::string ch = append_code_points("", c, c);
      EXPECT_FALSE(parses(ch + " = 1\n")) << static_cast<unsigned>(c);
      EXPECT_FALSE(parses("x = 1" + ch + "\n")) << static_cast<unsigned>(c);
      EXPECT_FALSE(parses("x = [1, " + ch + "]\n")) << static_cast<unsigned>(c);
    }
  }
  // After a date and a space, the reader reads one character past a time of one digit.
  EXPECT_FALSE(parses("x = 1979-05-27 0#\xd0\x96\n"));
  EXPECT_FALSE(parses("x = [1979-05-27 0,\xd0\x96]\n"));
  EXPECT_TRUE(parses("x = 1979-05-27 07:32 #\xd0\x96\n"));
  // The same characters, and all others of the first plane and the ends of the rest, are fine
  // in strings and comments.
  const std::string all =
      append_code_points(append_code_points(append_code_points("", 0xA0, 0xFFFF), 0x10000, 0x10FFF),
                         0x10F000, 0x10FFFF);
  EXPECT_TRUE(parses("x = \"" + all + "\"\n'" + all + "' = '" + all + "'\n# " + all + "\n"));
  EXPECT_TRUE(parses("x = \"\"\"" + all + "\"\"\"\ny = '''" + all + "'''\n"));
}

// The reader's whitespace test is undefined for some non-ASCII characters, and it applies it
// inside multi-line basic strings too: to the character after a backslash, and to the first one
// after the whitespace that a line-ending backslash trims. The latter is valid TOML.
TEST(TomlDocumentTest, LineEndingBackslashesBeforeNonAsciiReadAsTomlSays) {
  struct Case {
    std::string text;
    std::string value;
  };
  for (const Case& c : {
           Case{"x = \"\"\"\\\n    \xc3\xa9\"\"\"\n", "\xc3\xa9"},
           {"x = \"\"\"a \\  \t\r\n\n \t\r\n\xd0\x96"
            "b\\\n\xce\xb1\"\"\"\n",
            "a \xd0\x96"
            "b\xce\xb1"},
           {"x = \"\"\"\\\n \\\n\xc3\xa9\"\"\"\n", "\xc3\xa9"},
           {"x = \"\"\"\\\n  e\xcc\x81\"\"\"\ny = \"\"\"\\\n\xc2\xa0\"\"\"\n", "e\xcc\x81"},
           {"x = \"\"\"\"\\\n\"\"\xd0\x96\"\"\"\n", "\"\"\"\xd0\x96"},
           {"x = \"\"\"\\\n\xf0\x9f\x98\x80\"\"\"\n", "\xf0\x9f\x98\x80"},
       }) {
    const auto document = TomlDocument::parse(c.text);
    ASSERT_TRUE(document) << c.text;
    EXPECT_EQ(document->text(), c.text);
    EXPECT_EQ(document->root()["x"].value_or(std::string()), c.value) << c.text;
  }
  // U+00A0 is no TOML whitespace: a line-ending backslash does not trim it.
  const auto nbsp = TomlDocument::parse("y = \"\"\"\\\n\xc2\xa0z\"\"\"\n");
  ASSERT_TRUE(nbsp);
  EXPECT_EQ(nbsp->root()["y"].value_or(std::string()), "\xc2\xa0z");
  for (const char* text : {
           "x = \"\"\"\\\xc3\xa9\"\"\"\n",     // an escape that is no escape
           "x = \"\"\"\\ \t\xc3\xa9\"\"\"\n",  // a backslash that does not end its line
           "x = \"\"\"\\",
       }) {
    EXPECT_FALSE(parses(text)) << text;
  }
}

// Malformed text that breaks conditions the reader asserts (or, in a release build, assumes)
// about its input: refused like any invalid TOML.
TEST(TomlDocumentTest, TextAgainstTheReadersAssumptionsIsRefused) {
  for (const char* text : {"[=", "[ .a]\n", "[[=]]\n", "a.=1\n", "s=[}\"\" \"\"", "s = [}\n",
                           "s = {a = [}\n", "x = [1,}\n"}) {
    EXPECT_FALSE(parses(text)) << text;
  }
}

TEST(TomlDocumentTest, NestingIsBoundedBeforeTheReaderRecurses) {
  const std::size_t n = kMaxNesting;
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"[" + repeated("a", n, ".") + "]\n", true},
      {"[" + repeated("a", n + 1, ".") + "]\n", false},
      {"[[" + repeated("a", n - 1, ".") + "]]\n", true},
      {"[[" + repeated("a", n, ".") + "]]\n", false},
      {repeated("a", n, " . ") + " = 1\n", true},
      {repeated("a", n + 1, " . ") + " = 1\n", false},
      {"[" + repeated("a", n / 2, ".") + "]\n" + repeated("'b'", n / 2, ".") + " = 1\n", true},
      {"[" + repeated("a", n / 2, ".") + "]\n" + repeated("'b'", n / 2 + 1, ".") + " = 1\n", false},
      {"x = " + repeated("[", n - 1) + repeated("]", n - 1) + "\n", true},
      {"x = " + repeated("[", n) + repeated("]", n) + "\n", false},
      {"x = " + repeated("{a = ", n - 1) + "1" + repeated("}", n - 1) + "\n", true},
      {"x = " + repeated("{a = ", n) + "1" + repeated("}", n) + "\n", false},
      {"x = [1, [2, {a.b = [3]}]]\n" + repeated("y", n, ".") + " = 1\n", true},
      // Far past the limit, where the reader's recursion would overflow the stack.
      {"[" + repeated("a", 40'000, ".") + "]\n", false},
      {repeated("a", 40'000, ".") + " = 1\n", false},
      {"x = " + repeated("{a.a = ", 40'000) + "\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parses(c.text), c.valid) << c.text.substr(0, 120);
  }
}

}  // namespace
}  // namespace kest_macro_utils::toml_document
