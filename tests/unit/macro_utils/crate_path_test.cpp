/*
 * Checks which crate path a manifest yields for a requested name, by comparing rendered tokens
 * with expected strings. Each table row is a manifest text that is parsed straight into a
 * KestManifest, so neither a file nor the cache takes part. The row is then asked through
 * `maybe_get_path`, which may give nothing, and `get_path`, which falls back to a path built from
 * the name itself. The last two tests cover names that do not form a path, where `get_path`
 * panics, and the string parser on its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kest_macro_utils/src/kest_manifest.hpp"
#include "tests/unit/macro_utils/manifest_files.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_macro_utils::kest_manifest {
namespace {

using kest::syntax::Path;
using kest::syntax::PathSegment;
using kest::testing::TestHost;
using testing::panic_of;

// Each rendered token carries its span after `@`, and the two colons of a `::` stand together
// without a space. The sub-crate's own path is relative, while the one through the umbrella crate
// starts with `::`.
const char kSubCrate[] = "kest_app@cs";
const char kUmbrella[] = ":@cs:@cs kest@cs :@cs:@cs app@cs";
// Stands for an empty optional. It has no `@` span, so it cannot be mistaken for a rendered path.
const char kNone[] = "(none)";

// The second member, the modified time, is left at its default because path lookup is tested here
// without the cache that compares times.
KestManifest manifest_of(std::string_view text) {
  auto document = toml_document::TomlDocument::parse(text);
  if (!document) ADD_FAILURE() << "not TOML: " << text;
  return KestManifest{std::move(*document), {}};
}

// Works for any node with `to_tokens`, so that `Path` and `PathSegment` results share one
// rendering.
template <class Node>
std::string render(TestHost& host, const std::optional<Node>& node) {
  if (!node) return kNone;
  kest::proc_macro::TokenStream out;
  node->to_tokens(out);
  return host.render(out);
}

// The two expectations differ only where neither table lists a usable key: then `maybe` is `kNone`
// and `get` is the requested crate's own path.
struct Case {
  const char* manifest;
  const char* maybe;  // what `maybe_get_path("kest_app")` gives
  const char* get;    // what `get_path("kest_app")` gives
};

// Runs both lookups on each row with the same requested name. `get_path` returns a bare path, so
// it is wrapped in an optional to go through `render`; the manifest text is printed with a failure
// because rows have no names.
void check(const std::vector<Case>& cases, std::string_view name = "kest_app") {
  TestHost host;
  for (const Case& c : cases) {
    const KestManifest m = manifest_of(c.manifest);
    EXPECT_EQ(render(host, m.maybe_get_path(name)), c.maybe) << name << " in\n" << c.manifest;
    EXPECT_EQ(render(host, std::optional(m.get_path(name))), c.get) << name << " in\n"
                                                                    << c.manifest;
  }
}

// Both names are looked for in `[dependencies]` before `[dev-dependencies]` is opened. So `kest`
// in the first table beats `kest_app` in the second and gives the umbrella path, while within one
// table `kest_app` beats `kest` whatever their order.
TEST(CratePathTest, DependenciesWholeBeforeDevDependencies) {
  check({
      {"[dependencies]\nkest_app = \"1\"\n", kSubCrate, kSubCrate},
      {"[dependencies]\nkest = \"1\"\nkest_app = \"1\"\n", kSubCrate, kSubCrate},
      {"[dependencies]\nkest = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies]\nkest = \"1\"\n[dev-dependencies]\nkest_app = \"1\"\n", kUmbrella,
       kUmbrella},
      {"[dependencies]\nkest_app = \"1\"\n[dev-dependencies]\nkest = \"1\"\n", kSubCrate,
       kSubCrate},
      {"[dev-dependencies]\nkest_app = \"1\"\nkest = \"1\"\n", kSubCrate, kSubCrate},
      {"[dev-dependencies]\nkest = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies]\nserde = \"1\"\n[dev-dependencies]\nkest = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies]\n[dev-dependencies]\nkest_app = \"1\"\n", kSubCrate, kSubCrate},
      {"[dependencies]\nserde = \"1\"\n[dev-dependencies]\n", kNone, kSubCrate},
      {"", kNone, kSubCrate},
      {"[package]\nname = \"kest_app\"\n", kNone, kSubCrate},
  });
}

// A dotted key, a sub-table header and an inline table all make `dependencies` a table with keys.
// An array of tables does not count, although its element holds a `kest` key.
TEST(CratePathTest, OnlyTablesAndInlineTablesListKeys) {
  check({
      // However the table came about.
      {"dependencies.kest = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies.kest]\nversion = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies.kest_app.features]\n", kSubCrate, kSubCrate},
      {"dependencies = { kest = \"1\" }\n", kUmbrella, kUmbrella},
      {"dev-dependencies = {\n  kest_app = { path = \"../app\" },\n}\n", kSubCrate, kSubCrate},
      // Any other kind of item lists nothing, and "dev-dependencies" is read next.
      {"dependencies = \"kest\"\n[dev-dependencies]\nkest_app = \"1\"\n", kSubCrate, kSubCrate},
      {"dependencies = [\"kest\"]\ndev-dependencies = { kest = \"1\" }\n", kUmbrella, kUmbrella},
      {"[[dependencies]]\nkest = \"1\"\n", kNone, kSubCrate},
      {"[[dependencies]]\nkest = \"1\"\n[dev-dependencies]\nkest = \"1\"\n", kUmbrella, kUmbrella},
      {"dependencies = 1\ndev-dependencies = true\n", kNone, kSubCrate},
      {"dependencies = 1979-05-27\ndev-dependencies = 1.5\n", kNone, kSubCrate},
      {"dependencies = {}\ndev-dependencies = []\n", kNone, kSubCrate},
  });
}

// Only the key decides: a version, a path or even the number 0 as its value gives the same path. A
// dependency renamed to `my_app` is therefore not found through its `package` entry.
TEST(CratePathTest, KeysMatchExactlyAfterUnquotingAndValuesAreNeverRead) {
  check({
      {"[dependencies]\n\"kest_app\" = \"1\"\n", kSubCrate, kSubCrate},
      {"[dependencies]\n'kest' = \"1\"\n", kUmbrella, kUmbrella},
      {"[\"dependencies\"]\nkest = \"1\"\n", kUmbrella, kUmbrella},
      {"[dependencies]\nkest-app = \"1\"\n", kNone, kSubCrate},
      {"[dependencies]\nKest = \"1\"\nKEST_APP = \"1\"\n", kNone, kSubCrate},
      {"[dependencies]\nkest_app = { path = \"../app\", optional = true }\n", kSubCrate, kSubCrate},
      {"[dependencies]\nkest_app.workspace = true\n", kSubCrate, kSubCrate},
      {"[dependencies]\nkest = 0\n", kUmbrella, kUmbrella},
      // Listings elsewhere are not consulted.
      {"[dependencies]\nmy_app = { package = \"kest_app\" }\n", kNone, kSubCrate},
      {"[build-dependencies]\nkest = \"1\"\n", kNone, kSubCrate},
      {"[target.'cfg(unix)'.dependencies]\nkest_app = \"1\"\n", kNone, kSubCrate},
      {"[workspace.dependencies]\nkest = \"1\"\n", kNone, kSubCrate},
  });
}

// The key is compared as requested, hyphen included, so a listed `kest_app` does not answer a
// request for `kest-app`. The hyphen turns into an underscore only when the path is built, which
// is why the rendered identifier is `kest_app`.
TEST(CratePathTest, AHyphenatedRequestLooksUpItsOwnKeyAndBuildsFromTheCrateName) {
  check(
      {
          {"[dependencies]\nkest-app = \"1\"\n", kSubCrate, kSubCrate},
          {"[dependencies]\nkest_app = \"1\"\n", kNone, kSubCrate},
          {"[dependencies]\nkest = \"1\"\n", kUmbrella, kUmbrella},
          {"[dependencies]\n", kNone, kSubCrate},
      },
      "kest-app");
}

TEST(CratePathTest, OtherRequestedNames) {
  TestHost host;
  const KestManifest umbrella = manifest_of("[dependencies]\nkest = \"1\"\n");
  const KestManifest nothing = manifest_of("");
  // Without the prefix: the umbrella crate itself.
  EXPECT_EQ(render(host, umbrella.maybe_get_path("other")), ":@cs:@cs kest@cs");
  // "kest" listed: the first branch, a relative path.
  EXPECT_EQ(render(host, umbrella.maybe_get_path("kest")), "kest@cs");
  // The prefix `kest_` is dropped and the hyphen in the rest replaced: `kest_ui-kit` leaves
  // `ui-kit`, which becomes the segment `ui_kit` below `::kest`.
  EXPECT_EQ(render(host, std::optional(umbrella.get_path("kest_ui-kit"))),
            ":@cs:@cs kest@cs :@cs:@cs ui_kit@cs");
  // Spaces around a name, or around the rest after the prefix, are lexed away.
  EXPECT_EQ(render(host, std::optional(umbrella.get_path("kest_ app "))), kUmbrella);
  EXPECT_EQ(render(host, std::optional(nothing.get_path(" kest_app "))), kSubCrate);
  // With nothing listed the whole name is parsed as a path, so a `::` inside it is accepted. Below
  // the umbrella crate the rest has to be a single segment, and `kest_app::x` panics in the loop
  // that follows.
  EXPECT_EQ(render(host, std::optional(nothing.get_path("kest_app::AppLabel"))),
            "kest_app@cs :@cs:@cs AppLabel@cs");

  const std::string unwrap = "called `Option::unwrap()` on a `None` value";
  // What remains after the prefix is empty, starts with a digit, or holds more than one segment,
  // so no `PathSegment` can be made of it.
  for (const char* name : {"kest_", "kest_2d", "kest_app::x", "kest_app!"}) {
    EXPECT_EQ(panic_of([&] { umbrella.get_path(name); }), unwrap) << name;
  }
  for (const char* name : {"kest app", "kest.app", "2kest", "", "kest_app!", "'a"}) {
    EXPECT_EQ(panic_of([&] { nothing.get_path(name); }), unwrap) << name;
    // Listing the same text as a quoted key takes the branch for a found crate, which has to parse
    // the name too and panics alike.
    EXPECT_EQ(panic_of([&] {
                manifest_of(std::string("[dependencies]\n\"") + name + "\" = 1\n").get_path(name);
              }),
              unwrap)
        << name;
  }
}

// Text left over after the node makes the parse fail instead of being ignored.
TEST(CratePathTest, ParseStrTakesTheWholeTextAsOneNode) {
  TestHost host;
  EXPECT_EQ(render(host, KestManifest::try_parse_str<Path>("::a::b")),
            ":@cs:@cs a@cs :@cs:@cs b@cs");
  EXPECT_EQ(render(host, KestManifest::try_parse_str<Path>("a::<T>")),
            "a@cs :@cs:@cs<@cs T@cs >@cs");
  EXPECT_EQ(render(host, KestManifest::try_parse_str<PathSegment>("r#app")), "r#app@cs");
  // The failures come from different stages: an open string literal and the byte 0xFF cannot be
  // lexed, whereas `a::` and `a b` lex well but are not one whole path.
  for (const char* text : {"", "a b", "a::", "a::b c", "\"open", "a\xff", "a;"}) {
    EXPECT_FALSE(KestManifest::try_parse_str<Path>(text)) << text;
  }
  // A segment takes no `::` on either side, so texts that are valid as a `Path` are refused here.
  for (const char* text : {"", "a::b", "::a", "1", "a,"}) {
    EXPECT_FALSE(KestManifest::try_parse_str<PathSegment>(text)) << text;
  }
  EXPECT_EQ(render(host, std::optional(KestManifest::parse_str<Path>("kest_app"))), kSubCrate);
  EXPECT_EQ(panic_of([] { KestManifest::parse_str<PathSegment>("a::b"); }),
            "called `Option::unwrap()` on a `None` value");
}

}  // namespace
}  // namespace kest_macro_utils::kest_manifest
