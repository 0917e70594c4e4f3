#pragma once
// The file-system steps of the manifest cache: the status query of a path and the read of a
// whole file. The operating system's are used unless a test puts its own in place, to count the
// reads or to change a file between two steps.

#include <cstdint>
#include <optional>
#include <string>

#include "proc_macro/expected.hpp"

namespace kest_macro_utils::file_system {

// What the cache takes from a file's status: its modification time as the system reports it
// (the nanoseconds are not checked here).
struct FileStatus {
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
};

class FileSystem {
 public:
  // The status of `path`, following symbolic links, or the `errno` of the failure. A path that
  // holds a NUL byte names no file (EINVAL).
  virtual kest::Expected<FileStatus, int> status(const std::string& path) const;
  // The whole content of the file at `path`, or nothing when it cannot be opened or read (a
  // directory cannot be read).
  virtual std::optional<std::string> read(const std::string& path) const;
};

// The file system in use: the operating system's, or the one a scope put in place.
const FileSystem& current();

// Puts `replacement` in place for its lifetime. Only while no other thread uses the cache.
class FileSystemScope {
 public:
  explicit FileSystemScope(const FileSystem& replacement);
  ~FileSystemScope();
  FileSystemScope(const FileSystemScope&) = delete;
  FileSystemScope& operator=(const FileSystemScope&) = delete;

 private:
  const FileSystem* previous_;
};

}  // namespace kest_macro_utils::file_system
