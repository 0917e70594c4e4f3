/*
 * Exercises `KestManifest::shared`, which finds the manifest through CARGO_MANIFEST_DIR and runs a
 * callback on a cached entry. A call queries the file's status twice, for existence and for its
 * time, and reads and parses the file only when no entry for that path has that time. The fixture
 * installs a file system that counts these steps and can run a hook before each, so tests can tell
 * a hit from a miss or change the file midway. Entries and the lock outlive a call, so each test
 * works in its own package directory and gets fresh keys.
 */
#include "kest_macro_utils/src/kest_manifest.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/rw_lock.hpp"
#include "kest_macro_utils/src/toml.hpp"
#include "tests/unit/macro_utils/manifest_files.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_macro_utils::kest_manifest {
namespace {

using kest::proc_macro::Panic;
using kest::testing::TestHost;
using testing::HookedFileSystem;
using testing::panic_of;
using testing::set_time;
using testing::TempDir;

const char kManifest[] = "[package]\nname = \"demo\"\n";
// The nanoseconds are not zero, so a test can step back by one nanosecond within the same second.
const ModifiedTime kTime{1'700'000'000, 123'456'789};

// The text of the cached entry that a call of `shared` runs on.
std::string cached_text() {
  // The text is copied out inside the callback, while the read lock still protects the entry.
  return KestManifest::shared([](const KestManifest& m) { return std::string(m.manifest.text()); });
}

// The missing-file error as the host's debug output prints it, which ends the panic message about
// the modified time.
std::string not_found(TestHost& host) {
  return host.debug_os_error(ENOENT);
}

// A test with its own host, package directory and counting file system.
class SharedTest : public ::testing::Test {
 protected:
  // The package directory exists but starts without a Cargo.toml; each test writes its own.
  SharedTest() : scope_(fs_) { host_.set_env("CARGO_MANIFEST_DIR", pkg_); }

  TestHost host_;
  TempDir tmp_;
  // Built from `tmp_`, and `manifest_` from this, so the order of these declarations has to stay.
  std::string pkg_ = tmp_.dir("pkg");
  std::string manifest_ = pkg_ + "/Cargo.toml";
  HookedFileSystem fs_;

 private:
  // Declared after `fs_`, so it is destroyed first and the file system is no longer installed when
  // `fs_` goes away.
  file_system::FileSystemScope scope_;
};

// The rows follow the order of the steps in a call: the variable, the existence test, the time,
// the read and the parse. Each message shows which step gave up.
TEST_F(SharedTest, FailuresPanicWithTheirMessagesAndLeaveFUncalled) {
  struct Case {
    const char* name;
    std::function<void()> setup;  // leaves the variable at `pkg_` unless it sets another value
    std::string message;
  };
  const std::string file = tmp_.write("plain-file", kManifest);
  // The two bytes are not valid UTF-8, and the message shows one replacement character for each of
  // them.
  const std::string invalid_name = tmp_.dir("bad-\xff\xfe-name");
  const std::vector<Case> cases = {
      {"variable unset", [&] { host_.set_env("CARGO_MANIFEST_DIR", std::nullopt); },
       "CARGO_MANIFEST_DIR is not defined."},
      {"no Cargo.toml", [] {}, "Cargo manifest does not exist at path " + manifest_},
      {"dangling link", [&] { std::filesystem::create_symlink(pkg_ + "/missing.toml", manifest_); },
       "Cargo manifest does not exist at path " + manifest_},
      {"link loop", [&] { std::filesystem::create_symlink(manifest_, manifest_); },
       "Cargo manifest does not exist at path " + manifest_},
      {"variable names a file", [&] { host_.set_env("CARGO_MANIFEST_DIR", file); },
       "Cargo manifest does not exist at path " + file + "/Cargo.toml"},
      // Cut at the NUL, the path would name the manifest itself.
      {"NUL byte in the variable",
       [&] {
         tmp_.write("pkg/Cargo.toml", kManifest);
         // The lengths are given because a NUL would end the literal: 3 is the NUL and `/x`, and
         // 14 is those plus the 11 characters of `/Cargo.toml`.
         host_.set_env("CARGO_MANIFEST_DIR", manifest_ + std::string("\0/x", 3));
       },
       "Cargo manifest does not exist at path " + manifest_ + std::string("\0/x/Cargo.toml", 14)},
      {"path not UTF-8", [&] { host_.set_env("CARGO_MANIFEST_DIR", invalid_name); },
       "Cargo manifest does not exist at path " + tmp_.path() +
           "/bad-\uFFFD\uFFFD-name/Cargo.toml"},
      {"Cargo.toml is a directory", [&] { tmp_.dir("pkg/Cargo.toml"); },
       "Unable to read cargo manifest: " + manifest_},
      {"content not UTF-8", [&] { tmp_.write("pkg/Cargo.toml", "a = \"\xc3\x28\"\n"); },
       "Unable to read cargo manifest: " + manifest_},
      {"content not TOML", [&] { tmp_.write("pkg/Cargo.toml", "[package\n"); },
       "Failed to parse cargo manifest: " + manifest_},
      {"vanishes before the time is taken",
       [&] {
         tmp_.write("pkg/Cargo.toml", kManifest);
         // The first query has to find the file and the second, which takes the time, has to miss
         // it; removing it at once would only give the message for a missing manifest.
         fs_.before_status = [&](int n) {
           if (n == 2) std::filesystem::remove(manifest_);
         };
       },
       "The Cargo.toml should have a modified time: " + not_found(host_)},
      {"vanishes before the read",
       [&] {
         tmp_.write("pkg/Cargo.toml", kManifest);
         // Both status queries have succeeded by now, so the failure belongs to the read.
         fs_.before_read = [&](int) { std::filesystem::remove(manifest_); };
       },
       "Unable to read cargo manifest: " + manifest_},
  };
  for (const Case& c : cases) {
    // Starts each row from an empty package directory, since earlier rows leave links, files or
    // even a directory named Cargo.toml. The counters go back to zero as well, because a hook that
    // waits for query number 2 counts within its own row.
    std::filesystem::remove_all(pkg_);
    std::filesystem::create_directories(pkg_);
    host_.set_env("CARGO_MANIFEST_DIR", pkg_);
    fs_.before_status = nullptr;
    fs_.before_read = nullptr;
    fs_.statuses = 0;
    fs_.reads = 0;
    c.setup();
    int calls = 0;
    EXPECT_EQ(panic_of([&] { KestManifest::shared([&](const KestManifest&) { ++calls; }); }),
              c.message)
        << c.name;
    // The callback must not run on a failure, not even with an empty document.
    EXPECT_EQ(calls, 0) << c.name;
  }
}

// Failures that this process cannot make for real (it may run as root, which searches every
// directory) come from a file system that reports them.
TEST_F(SharedTest, EveryFailedExistenceQueryReadsAsMissing) {
  // Reports one chosen error code for each status query. The manifest does exist on disk, so the
  // failure can come from the code alone.
  class Failing : public file_system::FileSystem {
   public:
    explicit Failing(int code) : code_(code) {}
    kest::Expected<file_system::FileStatus, int> status(const std::string&) const override {
      return kest::unexpected(code_);
    }

   private:
    int code_;
  };
  tmp_.write("pkg/Cargo.toml", kManifest);
  for (int code : {ENOENT, ENOTDIR, ELOOP, EACCES, ENAMETOOLONG, EIO}) {
    Failing failing(code);
    // Replaces the fixture's file system for one iteration. `failing` is declared first so that it
    // outlives the scope.
    file_system::FileSystemScope scope(failing);
    EXPECT_EQ(panic_of(cached_text), "Cargo manifest does not exist at path " + manifest_) << code;
  }
}

TEST_F(SharedTest, NanosecondsOutOfRangeGiveTheInvalidTimestampError) {
  // Reports a fixed second with chosen nanoseconds, and leaves reading to the base class, so the
  // real file's content is still used.
  class OddTime : public file_system::FileSystem {
   public:
    explicit OddTime(std::int64_t ns) : ns_(ns) {}
    kest::Expected<file_system::FileStatus, int> status(const std::string&) const override {
      return file_system::FileStatus{1'700'000'000, ns_};
    }

   private:
    std::int64_t ns_;
  };
  tmp_.write("pkg/Cargo.toml", kManifest);
  // The values just outside the accepted range of 0 to 999'999'999. The existence test passes with
  // them, and only taking the time fails.
  for (std::int64_t ns : {std::int64_t{-1}, std::int64_t{1'000'000'000}}) {
    OddTime odd(ns);
    file_system::FileSystemScope scope(odd);
    EXPECT_EQ(panic_of(cached_text),
              "The Cargo.toml should have a modified time: "
              "Error { kind: InvalidData, message: \"invalid timestamp\" }")
        << ns;
  }
  // The largest accepted value, which has to arrive in the entry unchanged.
  OddTime last(999'999'999);
  file_system::FileSystemScope scope(last);
  EXPECT_EQ(KestManifest::shared([](const KestManifest& m) { return m.modified_time; }),
            (ModifiedTime{1'700'000'000, 999'999'999}));
}

// Two calls with an unchanged file: the second adds two status queries but no read.
TEST_F(SharedTest, AHitReadsNothingAndRunsFOnTheStoredEntry) {
  tmp_.write("pkg/Cargo.toml", kManifest, kTime);
  const auto entry_of = [] {
    // Passes the entry's address out so that both calls can be compared by identity and not just
    // by equal text. The entry stays in place between them because nothing changes the file.
    return KestManifest::shared([](const KestManifest& m) { return &m; });
  };
  const KestManifest* first = entry_of();
  EXPECT_EQ(fs_.reads, 1);
  EXPECT_EQ(fs_.statuses, 2);  // the existence test and the time
  EXPECT_EQ(first->modified_time, kTime);
  EXPECT_EQ(first->manifest.text(), kManifest);
  EXPECT_EQ(entry_of(), first);
  EXPECT_EQ(fs_.reads, 1);
  EXPECT_EQ(fs_.statuses, 4);
}

TEST_F(SharedTest, FileStepsRunWithNoLockHeldAndFUnderTheReadLock) {
  rw_lock::RwLock& lock = detail::manifests_lock();
  int free_during_steps = 0;
  // An exclusive lock can be had only while nobody holds the lock in either mode, so each success
  // counts one step that ran without it. It is released at once, or the call itself would block.
  const auto check_free = [&](int) {
    if (lock.try_lock()) {
      lock.unlock();
      ++free_during_steps;
    }
  };
  fs_.before_status = check_free;
  fs_.before_read = check_free;
  tmp_.write("pkg/Cargo.toml", kManifest);
  // The miss makes two status queries and one read, the hit two status queries, which gives the 3
  // + 2 = 5 steps expected at the end.
  for (int round = 0; round < 2; ++round) {  // a miss, then a hit
    const bool read_locked = KestManifest::shared([&](const KestManifest&) {
      const bool shared = lock.try_lock_shared();
      if (shared) lock.unlock_shared();
      // A second reader gets in while a writer does not, which together is true only under a read
      // lock. With no lock the exclusive attempt would succeed, and under a write lock the shared
      // one would fail.
      return shared && !lock.try_lock();
    });
    EXPECT_TRUE(read_locked) << round;
  }
  EXPECT_EQ(free_during_steps, 5);  // four status queries and one read
}

TEST_F(SharedTest, FIsCalledOnceAndItsResultComesBackUnchanged) {
  tmp_.write("pkg/Cargo.toml", kManifest);
  for (int round = 0; round < 2; ++round) {  // a miss, then a hit
    int calls = 0;
    std::vector<int> result = KestManifest::shared([&](const KestManifest&) {
      ++calls;
      return std::vector<int>{1, 2, 3};
    });
    EXPECT_EQ(result, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(calls, 1);
    // A callback without a result is accepted too. It runs on the entry already stored and brings
    // the count from 1 to 2.
    KestManifest::shared([&](const KestManifest&) { ++calls; });
    EXPECT_EQ(calls, 2);
  }
}

// Times are compared for equality, not for which is newer, so an earlier time leads to a new read
// just as a later one does.
TEST_F(SharedTest, AnyOtherTimeIsAMissAndASameTimeChangeIsNotSeen) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n", kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");
  // Earlier by one nanosecond.
  tmp_.write("pkg/Cargo.toml", "v = 2\n", {kTime.seconds, kTime.nanoseconds - 1});
  EXPECT_EQ(cached_text(), "v = 2\n");
  EXPECT_EQ(fs_.reads, 2);
  // New content under the same time.
  tmp_.write("pkg/Cargo.toml", "v = 3\n", {kTime.seconds, kTime.nanoseconds - 1});
  // The content on disk is `v = 3`, but the time equals the stored one, so the call is a hit and
  // never looks at the text.
  EXPECT_EQ(cached_text(), "v = 2\n");
  EXPECT_EQ(fs_.reads, 2);
  // Later by a second.
  tmp_.write("pkg/Cargo.toml", "v = 4\n", {kTime.seconds + 1, kTime.nanoseconds - 1});
  EXPECT_EQ(cached_text(), "v = 4\n");
  EXPECT_EQ(fs_.reads, 3);
}

// The time is taken before the read. If the file changes in between, the new text is stored under
// the old time, and the next call sees a different time and reads again. Taken the other way
// round, old text could be stored under the new time and stay there.
TEST_F(SharedTest, ARewriteBeforeTheReadIsStoredUnderTheEarlierTime) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n", kTime);
  // Only the first read is hooked, so the second finds the file settled.
  fs_.before_read = [&](int n) {
    if (n == 1) tmp_.write("pkg/Cargo.toml", "v = 2\n", {kTime.seconds + 5, 0});
  };
  // Text and seconds are joined into one string to show the pair that was stored: `v = 2` with the
  // seconds of `kTime`, although the file already carries a time five seconds later.
  EXPECT_EQ(KestManifest::shared([](const KestManifest& m) {
              return std::string(m.manifest.text()) + std::to_string(m.modified_time.seconds);
            }),
            "v = 2\n" + std::to_string(kTime.seconds));
  EXPECT_EQ(cached_text(), "v = 2\n");
  EXPECT_EQ(fs_.reads, 2);  // the stored time differed from the file's
  EXPECT_EQ(cached_text(), "v = 2\n");
  EXPECT_EQ(fs_.reads, 2);
}

// A failed parse neither replaces nor removes the entry stored before it.
TEST_F(SharedTest, AFailedReReadKeepsTheStaleEntry) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n", kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");
  // A key without a value is not TOML, and the later time forces the read that discovers it.
  tmp_.write("pkg/Cargo.toml", "v = \n", {kTime.seconds + 1, 0});
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(panic_of(cached_text), "Failed to parse cargo manifest: " + manifest_);
  }
  EXPECT_EQ(fs_.reads, 3);  // no failure is remembered
  // Only the time is put back; the file still holds the broken text. `v = 1` can therefore come
  // from nowhere but the old entry.
  set_time(manifest_, kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");
  EXPECT_EQ(fs_.reads, 3);
}

TEST_F(SharedTest, ADeletedFileKeepsItsEntry) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n", kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");
  std::filesystem::remove(manifest_);
  EXPECT_EQ(panic_of(cached_text), "Cargo manifest does not exist at path " + manifest_);
  // The file comes back with other content but the old time, so the entry from before the deletion
  // matches again and nothing is read.
  tmp_.write("pkg/Cargo.toml", "v = 2\n", kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");
  EXPECT_EQ(fs_.reads, 1);
}

TEST_F(SharedTest, AnEmptyFileIsAnEmptyDocumentAndIsCached) {
  tmp_.write("pkg/Cargo.toml", "");
  EXPECT_TRUE(
      KestManifest::shared([](const KestManifest& m) { return m.manifest.root().empty(); }));
  // Served from the cache: an empty document counts as a stored entry, so the number of reads
  // stays at one.
  EXPECT_EQ(cached_text(), "");
  EXPECT_EQ(fs_.reads, 1);
}

// Trailing and doubled slashes and `.` components do not make a new key, so six spellings share
// one read. A `..` is kept as a component, since resolving it by text alone could name another
// file when links are involved.
TEST_F(SharedTest, KeysComparePathsComponentByComponent) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n");
  const std::string dir = tmp_.path();
  for (const std::string& value :
       {pkg_, pkg_ + "/", pkg_ + "//", dir + "//pkg", dir + "/./pkg/.", dir + "/pkg/./"}) {
    host_.set_env("CARGO_MANIFEST_DIR", value);
    EXPECT_EQ(cached_text(), "v = 1\n") << value;
  }
  EXPECT_EQ(fs_.reads, 1);
  // Another way to the same file is another key.
  host_.set_env("CARGO_MANIFEST_DIR", dir + "/pkg/../pkg");
  EXPECT_EQ(cached_text(), "v = 1\n");
  EXPECT_EQ(fs_.reads, 2);
}

TEST_F(SharedTest, AnEmptyValueIsTheRelativeCargoTomlInTheWorkingDirectory) {
  tmp_.write("pkg/Cargo.toml", "v = 1\n");
  // The working directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(pkg_);
  host_.set_env("CARGO_MANIFEST_DIR", "");
  EXPECT_EQ(cached_text(), "v = 1\n");
  // No slash is put in front for an empty value, which would turn the path into one at the root.
  EXPECT_EQ(get_manifest_path(), "Cargo.toml");
  host_.set_env("CARGO_MANIFEST_DIR", pkg_);  // the absolute path is another key
  EXPECT_EQ(cached_text(), "v = 1\n");
  EXPECT_EQ(fs_.reads, 2);
  std::filesystem::remove(manifest_);
  // The relative key has had an entry since the first call, yet the existence test comes before
  // the cache and the call still panics.
  host_.set_env("CARGO_MANIFEST_DIR", "");
  EXPECT_EQ(panic_of(cached_text), "Cargo manifest does not exist at path Cargo.toml");
  std::filesystem::current_path(previous);
}

// The status query follows the link, so the entry carries the target's time, while the key stays
// the path of the link.
TEST_F(SharedTest, ALinkReadsItsTargetUnderTheLinksOwnKey) {
  const std::string target = tmp_.write("real/Cargo.toml", "v = 1\n", kTime);
  std::filesystem::create_symlink(target, manifest_);
  set_time(target, kTime);
  EXPECT_EQ(KestManifest::shared([](const KestManifest& m) {
              return std::string(m.manifest.text()) + std::to_string(m.modified_time.nanoseconds);
            }),
            "v = 1\n" + std::to_string(kTime.nanoseconds));
  // Reaching the same file by its real path is a different key, which costs the second read.
  host_.set_env("CARGO_MANIFEST_DIR", tmp_ / "real");
  EXPECT_EQ(cached_text(), "v = 1\n");
  EXPECT_EQ(fs_.reads, 2);
}

TEST_F(SharedTest, APanicInFReleasesTheLockWithoutPoisoning) {
  rw_lock::RwLock& lock = detail::manifests_lock();
  // The lock is shared with the other tests and may already be poisoned by one of them, so the
  // flag is compared with its earlier value and not with false.
  const bool poisoned_before = lock.poisoned();
  tmp_.write("pkg/Cargo.toml", "v = 1\n");
  // The return type is spelled out because the body only panics and gives nothing to deduce it
  // from.
  const auto failing = [] {
    KestManifest::shared([](const KestManifest&) -> int { kest::proc_macro::panic("from f"); });
  };
  EXPECT_EQ(panic_of(failing), "from f");  // on a miss, after the downgrade
  EXPECT_EQ(fs_.reads, 1);
  EXPECT_EQ(panic_of(failing), "from f");  // on a hit
  EXPECT_EQ(fs_.reads, 1);                 // the entry of the miss was kept
  EXPECT_EQ(lock.poisoned(), poisoned_before);
  ASSERT_TRUE(lock.try_lock());  // free
  lock.unlock();
  EXPECT_EQ(cached_text(), "v = 1\n");
}

TEST_F(SharedTest, APoisonedLockIsTakenAllTheSame) {
  rw_lock::RwLock& lock = detail::manifests_lock();
  // The exception leaves while the guard holds the write lock, and the guard's destructor marks
  // the lock as poisoned during unwinding.
  try {
    rw_lock::WriteGuard write(lock);
    throw Panic("under the write lock");
  } catch (const Panic&) {
  }
  ASSERT_TRUE(lock.poisoned());
  tmp_.write("pkg/Cargo.toml", "v = 1\n", kTime);
  EXPECT_EQ(cached_text(), "v = 1\n");  // a miss
  EXPECT_EQ(cached_text(), "v = 1\n");  // a hit
  tmp_.write("pkg/Cargo.toml", "v = 2\n", {kTime.seconds + 1, 0});
  EXPECT_EQ(cached_text(), "v = 2\n");
  EXPECT_EQ(fs_.reads, 2);
  // `shared` works past the flag on a miss, a hit and a replacement, but does not clear it. The
  // flag is still set when this test ends.
  EXPECT_TRUE(lock.poisoned());
}

}  // namespace
}  // namespace kest_macro_utils::kest_manifest
