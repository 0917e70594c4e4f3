/*
 * Answers file status and whole-file reads with POSIX calls, through an object that can be swapped
 * out. `current()` gives the object that `replacement` points to, or the operating system's when
 * that pointer is null. The pointer is shared by the whole process without synchronisation, and
 * the object behind it must outlive its scope.
 */
#include "kest_macro_utils/src/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kest_macro_utils::file_system {

namespace {

constinit const FileSystem os_file_system;
constinit const FileSystem* replacement = nullptr;

bool has_nul(const std::string& path) {
  // `c_str()` hands the system a string that ends at the first NUL, so without this check "a\0b"
  // would name the file "a".
  return path.find('\0') != std::string::npos;
}

}  // namespace

kest::Expected<FileStatus, int> FileSystem::status(const std::string& path) const {
  if (has_nul(path)) return kest::unexpected(EINVAL);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return kest::unexpected(errno);
  return FileStatus{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                    static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<std::string> FileSystem::read(const std::string& path) const {
  if (has_nul(path)) return std::nullopt;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return content;
}

const FileSystem& current() {
  return replacement != nullptr ? *replacement : os_file_system;
}

FileSystemScope::FileSystemScope(const FileSystem& r) : previous_(replacement) {
  replacement = &r;
}

FileSystemScope::~FileSystemScope() {
  // Putting back the saved pointer rather than null lets scopes nest, provided they end in reverse
  // order.
  replacement = previous_;
}

}  // namespace kest_macro_utils::file_system
