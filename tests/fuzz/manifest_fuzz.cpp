// The manifest path on arbitrary bytes: `read_manifest` of a file that holds them, then
// `get_path` for "kest_app" on the parsed manifest. The file system is replaced by one whose every
// file holds the fuzzer's bytes. Besides crashes, hangs and undefined behaviour, it is a finding
// when a panic other than the two of `read_manifest` (or any other exception) ends the call, when
// text that is not UTF-8 is read, and when the crate path is none of its two forms or has a token
// that is not at the call site.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/kest_manifest.hpp"
#include "proc_macro/context.hpp"
#include "proc_macro/utf8.hpp"
#include "tests/fuzz/fuzz_host.hpp"

namespace {

using kest::proc_macro::TokenStream;
namespace fs = kest_macro_utils::file_system;
namespace km = kest_macro_utils::kest_manifest;

constexpr std::string_view kPath = "/fuzz/Cargo.toml";

class BytesFileSystem final : public fs::FileSystem {
 public:
  explicit BytesFileSystem(std::string_view bytes) : bytes_(bytes) {}
  kest::Expected<fs::FileStatus, int> status(const std::string&) const override {
    return fs::FileStatus{};
  }
  std::optional<std::string> read(const std::string&) const override { return std::string(bytes_); }

 private:
  std::string_view bytes_;
};

bool intended_panic(std::string_view message) {
  for (const std::string_view head :
       {"Unable to read cargo manifest: ", "Failed to parse cargo manifest: "}) {
    if (message.starts_with(head) && message.substr(head.size()) == kPath) return true;
  }
  return false;
}

void check_path(const kest::syntax::Path& path, std::string_view text) {
  TokenStream tokens;
  path.to_tokens(tokens);
  const std::string printed = tokens.to_string();
  if (printed != "kest_app" && printed != ":: kest :: app") {
    kest::fuzz::finding("get_path gave `" + printed + "`", text);
  }
  for (const auto& tree : tokens) {
    if (!tree.span().is_call_site())
      kest::fuzz::finding("a crate path token off the call site", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const BytesFileSystem files(text);
  const fs::FileSystemScope scope(files);
  try {
    km::KestManifest entry{km::read_manifest(std::string(kPath)), {}};
    if (kest::proc_macro::find_invalid_utf8(text)) {
      kest::fuzz::finding("a manifest that is not UTF-8 was read", text);
    }
    check_path(entry.get_path("kest_app"), text);
  } catch (const kest::proc_macro::Panic& panic) {
    if (!intended_panic(panic.message())) {
      kest::fuzz::finding("unintended panic: " + panic.message(), text);
    }
  } catch (...) {
    kest::fuzz::finding("an exception that is not a panic", text);
  }
  return 0;
}
