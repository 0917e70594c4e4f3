#include "kest_macro_utils/src/kest_manifest.hpp"

#include <map>
#include <type_traits>

#include "kest_macro_utils/src/file_system.hpp"
#include "kest_macro_utils/src/os_path.hpp"
#include "kest_macro_utils/src/rw_lock.hpp"
#include "proc_macro/utf8.hpp"

namespace kest_macro_utils::kest_manifest {

using kest::proc_macro::panic;
using rw_lock::ReadGuard;
using rw_lock::RwLock;
using rw_lock::WriteGuard;
using toml_document::TomlDocument;

namespace {

using ManifestMap = std::map<std::string, KestManifest, os_path::ComponentLess>;

// The manifest cache: one for the process, constant-initialised (nothing runs at load or at first
// use) and never destroyed; the map is made by the first insert, under the write lock, and never
// freed.
struct Manifests {
  RwLock lock;
  ManifestMap* map = nullptr;
};
static_assert(std::is_trivially_destructible_v<Manifests>);

constinit Manifests MANIFESTS;

}  // namespace

std::string debug_rendering(const ModifiedTimeError& error) {
  if (error.os_code) return kest::proc_macro::host().debug_os_error(*error.os_code);
  // What Rust's standard library gives for a timestamp whose nanoseconds are out of range.
  return R"(Error { kind: InvalidData, message: "invalid timestamp" })";
}

std::string get_manifest_path() {
  const std::optional<std::string> dir = kest::proc_macro::host().env_var("CARGO_MANIFEST_DIR");
  if (!dir) panic("CARGO_MANIFEST_DIR is not defined.");
  std::string path = os_path::join(*dir, "Cargo.toml");
  if (!file_system::current().status(path)) {
    panic("Cargo manifest does not exist at path " + os_path::display(path));
  }
  return path;
}

kest::Expected<ModifiedTime, ModifiedTimeError> get_manifest_modified_time(
    const std::string& path) {
  const auto status = file_system::current().status(path);
  if (!status) return kest::unexpected(ModifiedTimeError{status.error()});
  const std::int64_t nanoseconds = status->modified_nanoseconds;
  if (nanoseconds < 0 || nanoseconds > 999'999'999) return kest::unexpected(ModifiedTimeError{});
  return ModifiedTime{status->modified_seconds, static_cast<std::uint32_t>(nanoseconds)};
}

TomlDocument read_manifest(const std::string& path) {
  const std::optional<std::string> text = file_system::current().read(path);
  if (!text || kest::proc_macro::find_invalid_utf8(*text)) {
    panic("Unable to read cargo manifest: " + os_path::display(path));
  }
  std::optional<TomlDocument> document = TomlDocument::parse(*text);
  if (!document) panic("Failed to parse cargo manifest: " + os_path::display(path));
  return std::move(*document);
}

namespace detail {

void shared(void (*use)(void* context, const KestManifest& entry), void* context) {
  const std::string path = get_manifest_path();
  const auto time = get_manifest_modified_time(path);
  if (!time) panic("The Cargo.toml should have a modified time: " + debug_rendering(time.error()));

  ReadGuard read(MANIFESTS.lock);
  if (MANIFESTS.map != nullptr) {
    const auto found = MANIFESTS.map->find(path);
    if (found != MANIFESTS.map->end() && found->second.modified_time == *time) {
      use(context, found->second);
      return;
    }
  }
  read.unlock();

  KestManifest entry{read_manifest(path), *time};
  std::string key = path;

  WriteGuard write(MANIFESTS.lock);
  if (MANIFESTS.map == nullptr) MANIFESTS.map = new ManifestMap;
  // No second look: whatever another call stored meanwhile is replaced (and destroyed here).
  const auto inserted = MANIFESTS.map->insert_or_assign(std::move(key), std::move(entry)).first;
  const ReadGuard downgraded = std::move(write).downgrade();
  use(context, inserted->second);
}

RwLock& manifests_lock() {
  return MANIFESTS.lock;
}

}  // namespace detail

}  // namespace kest_macro_utils::kest_manifest
