/*
 * Checks how path strings are joined, made printable and compared. The equality cases and the map
 * case both rest on ComponentLess, an ordering under which different spellings of one path are
 * equivalent.
 */
#include "kest_macro_utils/src/os_path.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kest_macro_utils::os_path {
namespace {

// Equality is derived from the ordering: two paths are the same when neither sorts before the
// other, which is how std::map recognises a duplicate key.
bool same(std::string_view a, std::string_view b) {
  const ComponentLess less;
  return !less(a, b) && !less(b, a);
}

TEST(OsPathTest, JoinInsertsASeparatorOnlyWhenNeeded) {
  EXPECT_EQ(join("/src/pkg", "Cargo.toml"), "/src/pkg/Cargo.toml");
  EXPECT_EQ(join("/src/pkg/", "Cargo.toml"), "/src/pkg/Cargo.toml");
  EXPECT_EQ(join("", "Cargo.toml"), "Cargo.toml");
  EXPECT_EQ(join("/", "Cargo.toml"), "/Cargo.toml");
  EXPECT_EQ(join("pkg//", "Cargo.toml"), "pkg//Cargo.toml");
}

TEST(OsPathTest, DisplayReplacesIllFormedUtf8) {
  EXPECT_EQ(display("/src/p\xc3\xa9/Cargo.toml"), "/src/p\xc3\xa9/Cargo.toml");
  EXPECT_EQ(display("/src/\xff\xfe/Cargo.toml"), "/src/\uFFFD\uFFFD/Cargo.toml");
}

TEST(OsPathTest, PathsAreEqualComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Repeated and trailing separators drop out, and so does a `.` after the start. A leading `.`
  // counts, so ./a differs from a, and `..` is not resolved.
  for (const Case& c : {
           Case{"/a/b", "/a/b", true},
           {"/a//b", "/a/b", true},
           {"/a/b/", "/a/b", true},
           {"//a/b//", "/a/b", true},
           {"/a/./b", "/a/b", true},
           {"/a/b/.", "/a/b", true},
           {"/./a", "/a", true},
           {"a/./b/", "a/b", true},
           {"./a", "./a/.", true},
           {"./a", "././a", true},
           {"", "", true},
           {"/", "//", true},
           {"./a", "a", false},
           {".", "", false},
           {"/a/b", "a/b", false},
           {"/a/../b", "/b", false},
           {"/a/b", "/a/bc", false},
           {"/a/b", "/a", false},
           {"/a/b", "/ab", false},
           {"/a\xff", "/a\xfe", false},
       }) {
    EXPECT_EQ(same(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(OsPathTest, OrdersAMapWithOneKeyPerPath) {
  std::map<std::string, int, ComponentLess> map;
  for (const char* key : {"/p/Cargo.toml", "/p//Cargo.toml", "/p/./Cargo.toml", "p/Cargo.toml",
                          "./p/Cargo.toml", "/q/Cargo.toml", "/p/Cargo.toml/"}) {
    ++map[key];
  }
  // Four of the seven keys spell /p/Cargo.toml and share one entry, counted to 4. The other three
  // keep an entry each, which makes 4 keys.
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("/p/Cargo.toml"), 4);
}

}  // namespace
}  // namespace kest_macro_utils::os_path
