// The manifest cache: a call of `KestManifest::shared` that hits (an environment lookup, two
// status queries and a map lookup under the read lock) and one that misses (the same, and the
// whole-file read, the parse and the insert), on a 4 KiB manifest. Also the two status queries
// alone, and a hit whose function asks for the crate path of "kest_app", as the AppLabel derive
// does.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/kest_manifest.hpp"
#include "tests/unit/macro_utils/manifest_files.hpp"
#include "tests/unit/test_host.hpp"

namespace {

using kest_macro_utils::kest_manifest::KestManifest;
using kest_macro_utils::testing::TempDir;

// A manifest of exactly 4096 bytes: a package, its dependencies (the umbrella crate among
// them), dev-dependencies and features.
std::string manifest_text() {
  std::string text =
      "[package]\nname = \"game\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"
      "description = \"A small game\"\nlicense = \"MIT OR Apache-2.0\"\n\n[dependencies]\n"
      "kest = { version = \"0.1\", features = [\"android\"] }\n";
  for (int i = 0; text.size() < 3000; ++i) {
    text += "dependency_" + std::to_string(i) + " = { version = \"1." + std::to_string(i) +
            "\", default-features = false, features = [\"std\"] }\n";
  }
  text += "\n[dev-dependencies]\ncriterion = \"0.5\"\n\n[features]\ndefault = [\"std\"]\n";
  text += "std = []\n";
  text += "# " + std::string(4095 - text.size() - 2, '-') + "\n";
  if (text.size() != 4096) std::abort();
  return text;
}

struct Package {
  TempDir tmp;
  std::string dir = tmp.dir("game");
  Package() { tmp.write("game/Cargo.toml", manifest_text()); }
};

void BM_Hit(benchmark::State& state) {
  Package package;
  kest::testing::TestHost host;
  host.set_env("CARGO_MANIFEST_DIR", package.dir);
  KestManifest::shared([](const KestManifest&) { return true; });
  for (auto _ : state) {
    benchmark::DoNotOptimize(KestManifest::shared([](const KestManifest&) { return true; }));
  }
}
BENCHMARK(BM_Hit);

// The floor under a hit: its two status queries alone.
void BM_TwoStatusQueries(benchmark::State& state) {
  Package package;
  const std::string path = package.dir + "/Cargo.toml";
  const kest_macro_utils::file_system::FileSystem& fs = kest_macro_utils::file_system::current();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs.status(path));
    benchmark::DoNotOptimize(fs.status(path));
  }
}
BENCHMARK(BM_TwoStatusQueries);

void BM_HitWithGetPath(benchmark::State& state) {
  Package package;
  kest::testing::TestHost host;
  host.set_env("CARGO_MANIFEST_DIR", package.dir);
  for (auto _ : state) {
    auto path = KestManifest::shared([](const KestManifest& m) { return m.get_path("kest_app"); });
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_HitWithGetPath);

// Reports another modification time at every call, so that every call misses.
class EverChanging : public kest_macro_utils::file_system::FileSystem {
 public:
  kest::Expected<kest_macro_utils::file_system::FileStatus, int> status(
      const std::string& path) const override {
    auto status = FileSystem::status(path);
    if (status) status->modified_seconds += ++calls_;
    return status;
  }

 private:
  mutable std::atomic<std::int64_t> calls_{0};
};

void BM_Miss(benchmark::State& state) {
  Package package;
  kest::testing::TestHost host;
  host.set_env("CARGO_MANIFEST_DIR", package.dir);
  EverChanging fs;
  kest_macro_utils::file_system::FileSystemScope scope(fs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KestManifest::shared([](const KestManifest&) { return true; }));
  }
}
BENCHMARK(BM_Miss);

}  // namespace

BENCHMARK_MAIN();
