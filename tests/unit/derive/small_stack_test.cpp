// The deepest inputs that each macro accepts, through the C entry point as the Rust crate calls
// it (decoding, parsing, generating, encoding), on a thread with the 2 MiB stack of a spawned
// thread: no depth is refused, so the inputs nest 100,000 levels deep, groups and other nesting.

#include "tests/unit/small_stack.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kest_derive/src/bridge.hpp"
#include "proc_macro/token.hpp"
#include "tests/unit/derive/bridge_call.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_derive {
namespace {

using kest::proc_macro::TokenStream;
using kest::testing::TestHost;

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `open` nested `depth` levels deep around `inner`: `((inner))`.
std::string nest(std::size_t depth, const char* open, const char* inner, const char* close) {
  return repeat(open, depth) + inner + repeat(close, depth);
}

// A package directory of its own holding a Cargo.toml that lists kest_app; removed afterwards.
class Package {
 public:
  Package() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kest-small-stack-XXXXXX");
    dir_ = mkdtemp(pattern.data());
    std::ofstream(std::filesystem::path(dir_) / "Cargo.toml")
        << "[dependencies]\nkest_app = \"1\"\n";
  }
  ~Package() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The compiler's services with CARGO_MANIFEST_DIR set to the directory in `context`.
bool manifest_dir(const void* context, KestBytes name, KestSink out) {
  if (std::string_view(reinterpret_cast<const char*>(name.data), name.len) !=
      "CARGO_MANIFEST_DIR") {
    return false;
  }
  const auto& dir = *static_cast<const std::string*>(context);
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(dir.data()), dir.size());
  return true;
}

struct Case {
  const char* name;
  std::uint32_t slot;
  std::string item;
  const char* output_starts;  // the output's first tokens, as printed
};

TEST(SmallStackTest, DeepestInputsOfEachMacroExpandOnATwoMebibyteStack) {
  constexpr std::size_t n = 100000;
  constexpr std::size_t g = n;  // groups, the item's own delimiters counted
  const Case cases[] = {
      {"Deref, tuple type", 0, "struct S(" + nest(g - 1, "(", "u8,", ")") + ");", "impl ::"},
      {"Deref, references", 0, "struct S { a: " + repeat("&", n) + "u8 }", "impl ::"},
      {"DerefMut, marker arguments", 1,
       "struct S(u8, #[deref] #[doc(" + nest(g - 3, "(", "", ")") + ")] u8);", "impl ::"},
      {"DerefMut, where clause", 1, "struct S<T>(T) where T: " + nest(n, "Into<", "u8", ">") + ";",
       "impl <"},
      {"EnumVariantMeta, discriminant", 3, "enum E { A = " + nest(g - 1, "(", "1", ")") + " }",
       "impl E"},
      {"EnumVariantMeta, variant field", 3,
       "enum E { A(" + nest(n, "Option<", "u8", ">") + "), B(" + nest(g - 2, "[", "u8", "; 1]") +
           ") }",
       "impl E"},
      {"kest_main, body", 2, "fn main() {" + nest(g - 1, "{", "", "}") + "}", "# [unsafe"},
      {"AppLabel, where clause and variant", 4,
       "enum E<T> where T: " + nest(n, "Into<", "u8", ">") + " { A(" +
           nest(g - 2, "(", "u8,", ")") + ") }",
       "const _"},
      {"kest_main, signature", 2,
       "fn main(x: " + repeat("fn() -> ", n) + "u8) -> " + repeat("&", n) + "u8 where " +
           nest(n, "Vec<", "u8", ">") + ": Copy {}",
       "# [unsafe"},
  };
  const Package package;
  KestHost host_services = testing::kHost;
  host_services.context = &package.dir();
  host_services.env_var = &manifest_dir;
  for (const Case& c : cases) {
    TestHost host;
    std::vector<TokenStream> streams;
    if (c.slot == 2) streams.emplace_back();
    streams.push_back(host.lex(c.item));
    std::optional<testing::Call> call;
    kest::testing::run_on_stack(kest::testing::kSpawnedThreadStack,
                                [&] { call.emplace(c.slot, std::move(streams), host_services); });
    ASSERT_EQ(call->outcome.status, KEST_OK) << c.name << ": " << call->outcome.out;
    const std::string out = call->answer().to_string();
    EXPECT_EQ(out.substr(0, std::string(c.output_starts).size()), c.output_starts) << c.name;
  }
}

}  // namespace
}  // namespace kest_derive
