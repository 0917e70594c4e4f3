// The manifest cache under threads: two simultaneous misses, and many threads hitting and
// missing while the files change. Also run under ThreadSanitizer.

#include <gtest/gtest.h>
#include <stdio.h>  // rename

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/kest_manifest.hpp"
#include "kest_macro_utils/src/toml.hpp"
#include "tests/unit/macro_utils/manifest_files.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_macro_utils::kest_manifest {
namespace {

using kest::testing::TestHost;
using testing::set_time;
using testing::TempDir;

// Each thread's own marker is added to the text it reads, so that f can tell whose read an entry
// came from.
thread_local std::string marker;

// Lets two reads in only together, so that both calls have missed before either inserts.
class PairedReads : public file_system::FileSystem {
 public:
  std::optional<std::string> read(const std::string& path) const override {
    ++reads;
    both_reading.arrive_and_wait();
    auto text = FileSystem::read(path);
    if (text) *text += "# " + marker + "\n";
    return text;
  }
  mutable std::latch both_reading{2};
  mutable std::atomic<int> reads{0};
};

TEST(SharedConcurrencyTest, TwoSimultaneousMissesBothReadAndInsertAndTheLaterWins) {
  TempDir tmp;
  tmp.write("pkg/Cargo.toml", "v = 1\n");
  PairedReads fs;
  file_system::FileSystemScope scope(fs);

  std::mutex order_mutex;
  std::vector<std::string> order;  // whose entry each f saw, in the order of the inserts
  std::vector<std::string> seen(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      TestHost host;
      host.set_env("CARGO_MANIFEST_DIR", tmp / "pkg");
      marker = "thread " + std::to_string(t);
      seen[t] = KestManifest::shared([&](const KestManifest& m) {
        std::string text(m.manifest.text());
        std::lock_guard lock(order_mutex);
        order.push_back(text);
        return text;
      });
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(fs.reads, 2);
  EXPECT_EQ(seen[0], "v = 1\n# thread 0\n");  // each f ran on the entry of its own insert
  EXPECT_EQ(seen[1], "v = 1\n# thread 1\n");
  ASSERT_EQ(order.size(), 2u);
  TestHost host;
  host.set_env("CARGO_MANIFEST_DIR", tmp / "pkg");
  EXPECT_EQ(
      KestManifest::shared([](const KestManifest& m) { return std::string(m.manifest.text()); }),
      order[1]);
  EXPECT_EQ(fs.reads, 2);
}

// Remembers, for each thread, the time of the last status query it made: in a call of `shared`,
// the one whose time the call goes by.
thread_local ModifiedTime last_status_time;

class RecordingFileSystem : public file_system::FileSystem {
 public:
  kest::Expected<file_system::FileStatus, int> status(const std::string& path) const override {
    auto status = FileSystem::status(path);
    if (status) {
      last_status_time = {status->modified_seconds,
                          static_cast<std::uint32_t>(status->modified_nanoseconds)};
    }
    return status;
  }
  std::optional<std::string> read(const std::string& path) const override {
    ++reads;
    return FileSystem::read(path);
  }
  mutable std::atomic<int> reads{0};
};

TEST(SharedConcurrencyTest, ManyThreadsHitAndMissWhileTheFilesChange) {
  constexpr int kPackages = 3;
  constexpr int kCallers = 8;
  constexpr int kCallsEach = 300;
  TempDir tmp;
  std::vector<std::string> dirs;
  for (int p = 0; p < kPackages; ++p) {
    tmp.write("pkg" + std::to_string(p) + "/Cargo.toml", "v = 0\n");
    dirs.push_back(tmp / ("pkg" + std::to_string(p)));
  }
  RecordingFileSystem fs;
  file_system::FileSystemScope scope(fs);

  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::atomic<int> calls{0};
  std::atomic<std::int64_t> clock{1'600'000'000};

  // Rewrites a file whole (written aside, then renamed over it) or only gives it a new time.
  std::thread changer([&] {
    for (int i = 0; !stop; ++i) {
      const std::string& dir = dirs[i % kPackages];
      const ModifiedTime time{clock++, static_cast<std::uint32_t>(i % 1000)};
      if (i % 2 == 0) {
        const std::string fresh = tmp.write("fresh.toml", "v = " + std::to_string(i) + "\n", time);
        ::rename(fresh.c_str(), (dir + "/Cargo.toml").c_str());
      } else {
        set_time(dir + "/Cargo.toml", time);
      }
      std::this_thread::yield();
    }
  });

  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      TestHost host;
      for (int i = 0; i < kCallsEach; ++i) {
        host.set_env("CARGO_MANIFEST_DIR", dirs[(i + t) % kPackages]);
        const bool same_time = KestManifest::shared([](const KestManifest& m) {
          return m.modified_time == last_status_time && m.manifest.root().contains("v");
        });
        if (!same_time) ++mismatches;
        ++calls;
      }
    });
  }
  for (auto& c : callers) c.join();
  stop = true;
  changer.join();

  EXPECT_EQ(calls, kCallers * kCallsEach);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GE(fs.reads, kPackages);
  RecordProperty("reads", fs.reads.load());  // the misses among the calls
}

}  // namespace
}  // namespace kest_macro_utils::kest_manifest
