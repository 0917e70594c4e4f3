#include "kest_macro_utils/src/toml_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kest_macro_utils::toml_document {
namespace {

struct Case {
  const char* what;
  std::string_view text;
};

// The string value at `key` of the root table, or "(none)".
std::string string_at(const TomlDocument& doc, std::string_view key) {
  const auto* value = doc.root().get_as<std::string>(key);
  return value ? value->get() : "(none)";
}

// Non-ASCII text goes to the reader only as escapes: the reader's test for non-ASCII blanks is
// undefined behaviour for most characters, and it runs on valid text too (after a line-ending
// backslash). Values, keys and the kept text stay exactly as written.
TEST(TomlDocumentTest, NonAsciiTextKeepsItsValuesAndKeys) {
  const std::string_view text =
      "\xEF\xBB\xBF# caf\xC3\xA9, \xE6\xBC\xA2\n"
      "continued = \"\"\"a \\\n  \xC3\xA9t\xC3\xA9\"\"\"\n"
      "basic = \"\xC3\xBC \\\\ \\\" \xF0\x9F\x98\x80\"\n"
      "literal = '\xC3\xA9 \\ \" x'\n"
      "multi = '''\n\xC3\xA9 \"\"\" \\n''''\n"
      "\"k\xC3\xA9\" = 1\n"
      "'k\xC3\xBC' = 2 # \xC3\xA9\n";
  const auto doc = TomlDocument::parse(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->text(), text);
  EXPECT_EQ(string_at(*doc, "continued"), "a \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(string_at(*doc, "basic"), "\xC3\xBC \\ \" \xF0\x9F\x98\x80");
  EXPECT_EQ(string_at(*doc, "literal"), "\xC3\xA9 \\ \" x");
  EXPECT_EQ(string_at(*doc, "multi"), "\xC3\xA9 \"\"\" \\n'");
  EXPECT_TRUE(doc->root().contains("k\xC3\xA9"));
  EXPECT_TRUE(doc->root().contains("k\xC3\xBC"));
  EXPECT_EQ(doc->root().size(), 6u);
}

// Malformed text that reached the reader's assertions or its undefined non-ASCII test (found by
// fuzzing): each is refused, and nothing aborts.
TEST(TomlDocumentTest, MalformedTextIsRefusedWithoutReachingUndefinedBehaviour) {
  const Case cases[] = {
      {"a header that starts with no key", "[= { version = \"0.1\" }de-vdependencies]\n"},
      {"a value glued to a quote, non-ASCII after it", "a = [+[z\"\xC3\xA9\"]\n"},
      {"a value where an array element ends", "a = [1,,]\n"},
      {"a time without its digits", "a = [1979-05-27T:32:00]\n"},
      {"an escape of a non-ASCII character", "a = \"\\\xC3\xA9\"\n"},
      {"a multi-line escape of a non-ASCII character", "a = \"\"\"\\\xC3\xA9\"\"\"\n"},
      {"non-ASCII outside strings and comments", "\xC3\xA9 = 1\n"},
      {"a string that is not UTF-8", "a = \"\xC3\x28\"\n"},
      {"a comment that is not UTF-8", "# \xFF\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(TomlDocument::parse(c.text)) << c.what;
  }
}

}  // namespace
}  // namespace kest_macro_utils::toml_document
