// The AppLabel derive as its entry function runs it: parse, the crate path from the manifest of
// the crate being compiled, the segment `AppLabel`, and the label generator's output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kest_derive/src/lib.hpp"
#include "kest_macro_utils/src/label.hpp"
#include "proc_macro/context.hpp"
#include "syntax/ast.hpp"
#include "syntax/builder.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_derive::entry {
namespace {

using kest::proc_macro::Panic;
using kest::syntax::TokenBuilder;
using kest::testing::TestHost;

// A package directory of its own holding `manifest` as its Cargo.toml; removed afterwards.
class Package {
 public:
  explicit Package(const std::string& manifest) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kest-app-label-XXXXXX");
    dir_ = mkdtemp(pattern.data());
    std::ofstream(dir_ / "Cargo.toml") << manifest;
  }
  ~Package() { std::filesystem::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

// What the derive must give: the label generator's output for `source` under `trait_path`.
std::string label_output(TestHost& host, const char* source, const kest::syntax::Path& path) {
  auto target = kest::syntax::parse_derive_target(host.lex(source));
  EXPECT_TRUE(target.has_value()) << source;
  return host.render(
      kest_macro_utils::label::derive_label(std::move(target).value(), "AppLabel", path));
}

kest::syntax::Path call_site_path(bool absolute) {
  TokenBuilder b;
  if (absolute) {
    b.path_sep().ident("kest").path_sep().ident("app");
  } else {
    b.ident("kest_app");
  }
  b.path_sep().ident("AppLabel");
  return kest::syntax::parse_path(std::move(b).finish()).value();
}

TEST(AppLabelTest, TraitPathComesFromTheManifestAllAtTheCallSite) {
  struct Case {
    const char* manifest;
    bool absolute;  // `::kest::app::AppLabel` rather than `kest_app::AppLabel`
  };
  const Case cases[] = {
      {"[dependencies]\nkest_app = \"0.1\"\nkest = \"0.1\"\n", false},
      {"[dependencies]\nkest = \"0.1\"\n\n[dev-dependencies]\nkest_app = \"0.1\"\n", true},
      {"[dev-dependencies]\nkest = { path = \"../kest\" }\n", true},
      {"[package]\nname = \"user\"\n", false},
  };
  for (const Case& c : cases) {
    const Package package(c.manifest);
    for (const char* source : {"struct Marker;", "enum E<T> where T: Copy { A(T) }"}) {
      TestHost host;
      host.set_env("CARGO_MANIFEST_DIR", package.dir());
      const std::string out = host.render(derive_app_label(host.lex(source)));
      EXPECT_EQ(out, label_output(host, source, call_site_path(c.absolute)))
          << c.manifest << source;
    }
  }
}

TEST(AppLabelTest, UnionGetsTheGeneratorsErrorInAHealthyEnvironment) {
  const Package package("[dependencies]\nkest = \"0.1\"\n");
  TestHost host;
  host.set_env("CARGO_MANIFEST_DIR", package.dir());
  EXPECT_EQ(host.render(derive_app_label(host.lex("pub union U { a: u8 }"))),
            ":@1:1:@1:1 core@1:1 :@1:1:@1:1 compile_error@1:1 !@1:1 (@1:1 \"Cannot derive AppLabel "
            "for unions.\"@cs )@1:1 ;@1:1");
}

TEST(AppLabelTest, ParseFailureNeverReachesTheEnvironment) {
  // Unset, and set to a directory without a manifest: both would panic if they were looked at.
  const Package package("");
  const std::string missing = package.dir() + "/none";
  for (const std::string* dir : {static_cast<const std::string*>(nullptr), &missing}) {
    TestHost host;
    if (dir) host.set_env("CARGO_MANIFEST_DIR", *dir);
    const char* source = "struct S { a: }";
    auto parsed = kest::syntax::parse_derive_target(host.lex(source));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(host.render(derive_app_label(host.lex(source))),
              host.render(parsed.error().to_compile_error()));
  }
}

TEST(AppLabelTest, EnvironmentPanicsPassThroughUntouchedForUnionsToo) {
  // The manifest is consulted before the body kind is looked at.
  const Package broken("[dependencies\n");
  const std::string manifest = broken.dir() + "/Cargo.toml";
  for (const bool set : {false, true}) {
    for (const char* source : {"struct Marker;", "union U { a: u8 }"}) {
      TestHost host;
      if (set) host.set_env("CARGO_MANIFEST_DIR", broken.dir());
      try {
        derive_app_label(host.lex(source));
        ADD_FAILURE() << "no panic for " << source;
      } catch (const Panic& p) {
        EXPECT_EQ(p.message(), set ? "Failed to parse cargo manifest: " + manifest
                                   : "CARGO_MANIFEST_DIR is not defined.")
            << source;
      }
    }
  }
}

}  // namespace
}  // namespace kest_derive::entry
