#pragma once
// Package directories in a fresh temporary directory for the manifest cache's tests, a file
// system that counts reads and lets a test act between two steps, and the panic of a call.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/kest_manifest.hpp"
#include "proc_macro/context.hpp"

namespace kest_macro_utils::testing {

using kest_manifest::ModifiedTime;

// Sets the modification time of `file` (following links).
inline void set_time(const std::string& file, ModifiedTime time) {
  const timespec t{static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)};
  const timespec times[2] = {t, t};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) std::abort();
}

// A temporary directory, removed with its content at the end of the scope.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kest-manifest-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  // Writes `content` to `relative` (creating its directories) and gives it the time `time`.
  std::string write(std::string_view relative, std::string_view content,
                    ModifiedTime time = {1'700'000'000, 0}) const {
    const std::string file = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    set_time(file, time);
    return file;
  }

  // A directory, made with its parents.
  std::string dir(std::string_view relative) const {
    const std::string d = *this / relative;
    std::filesystem::create_directories(d);
    return d;
  }

 private:
  std::string path_;
};

// The operating system's file system, counting the calls, with hooks that run before each step.
class HookedFileSystem : public file_system::FileSystem {
 public:
  kest::Expected<file_system::FileStatus, int> status(const std::string& path) const override {
    const int n = ++statuses;
    if (before_status) before_status(n);
    return FileSystem::status(path);
  }
  std::optional<std::string> read(const std::string& path) const override {
    const int n = ++reads;
    if (before_read) before_read(n);
    return FileSystem::read(path);
  }

  mutable std::atomic<int> statuses{0};
  mutable std::atomic<int> reads{0};
  // Called with the 1-based number of the call.
  std::function<void(int)> before_status;
  std::function<void(int)> before_read;
};

// The message of the panic that `call` ends with, or "(no panic)".
template <class Call>
std::string panic_of(Call&& call) {
  try {
    call();
  } catch (const kest::proc_macro::Panic& p) {
    return p.message();
  }
  return "(no panic)";
}

}  // namespace kest_macro_utils::testing
