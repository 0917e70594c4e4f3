// One macro on token trees written from the fuzzer's bytes (item_writer.hpp), through the C entry
// point that the Rust crate calls. Built once per macro, with KEST_FUZZ_MACRO naming it.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kest_derive/src/bridge.hpp"
#include "tests/fuzz/fuzz_host.hpp"
#include "tests/fuzz/item_writer.hpp"

namespace {

using kest::fuzz::ItemKind;

using enum kest_derive::Slot;
constexpr kest_derive::Slot kSlot = KEST_FUZZ_MACRO;

// For `AppLabel`: package directories whose manifests list `kest_app`, only `kest`, or neither,
// made once per process and removed at its exit.
struct ManifestDirs {
  std::array<std::string, 3> dirs;

  ManifestDirs() {
    const std::array<std::string_view, 3> dependencies{"kest_app = \"0\"\n", "kest = \"0\"\n", ""};
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      const auto dir =
          std::filesystem::temp_directory_path() /
          ("kest_fuzz_app_label_" + std::to_string(getpid()) + "_" + std::to_string(i));
      std::filesystem::create_directories(dir);
      std::ofstream(dir / "Cargo.toml") << "[package]\nname = \"user\"\nversion = \"0.1.0\"\n\n"
                                        << "[dependencies]\n"
                                        << dependencies[i];
      dirs[i] = dir.string();
    }
  }
  ~ManifestDirs() {
    std::error_code ignored;
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
  }
};

const std::string& manifest_dir(unsigned which) {
  static const ManifestDirs made;
  return made.dirs[which];
}

// The one panic that a macro raises on purpose here: `kest_main` on a function not named `main`
// (`AppLabel`'s panics are for broken build environments, and its manifests are sound).
bool intended_panic(std::string_view message) {
  return kSlot == kKestMain && message.starts_with("assertion `left == right` failed: ") &&
         message.find("\n  left: Ident { ident: ") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kest::fuzz::Choices choices(data, size);
  kest::fuzz::Call call;
  call.slot = kSlot;
  if (kSlot == kAppLabel) call.env["CARGO_MANIFEST_DIR"] = manifest_dir(choices.pick(3));
  kest::fuzz::ItemWriter writer(choices);
  if (kSlot == kKestMain) {
    // The item first: its shape matters more than the attribute's own tokens.
    kest::proc_macro::TokenStream item = writer.item(ItemKind::Function);
    call.inputs.push_back(writer.loose());
    call.inputs.push_back(std::move(item));
  } else {
    call.inputs.push_back(writer.item(ItemKind::Derive));
  }
  call.span_count = writer.span_count();
  kest::fuzz::expand_and_check(call, intended_panic);
  return 0;
}
