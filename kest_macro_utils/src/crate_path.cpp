// Crate paths of the kest crates, from the dependency tables of the package manifest.

#include <algorithm>
#include <string>

#include "kest_macro_utils/src/kest_manifest.hpp"

namespace kest_macro_utils::kest_manifest {

using kest::syntax::Path;
using kest::syntax::PathSegment;

namespace {

constexpr std::string_view kUmbrellaKey = "kest";
constexpr std::string_view kSubCratePrefix = "kest_";

// The crate path for the dependency table `table` of the manifest: the package itself when the
// table lists `name`, the umbrella path when it lists only "kest", nothing otherwise. Only tables
// and inline tables list keys; the keys' values are never read.
std::optional<Path> lookup(const toml_document::TomlDocument& manifest, std::string_view table,
                           std::string_view name, std::string_view crate_name) {
  if (manifest.holds({table, name})) return KestManifest::parse_str<Path>(crate_name);
  if (!manifest.holds({table, kUmbrellaKey})) return std::nullopt;
  Path path = KestManifest::parse_str<Path>("::" + std::string(kUmbrellaKey));
  if (crate_name.starts_with(kSubCratePrefix)) {
    crate_name.remove_prefix(kSubCratePrefix.size());
    path.push_segment(KestManifest::parse_str<PathSegment>(crate_name));
  }
  return path;
}

std::string crate_name_of(std::string_view name) {
  std::string crate_name(name);
  std::replace(crate_name.begin(), crate_name.end(), '-', '_');
  return crate_name;
}

}  // namespace

std::optional<Path> KestManifest::maybe_get_path(std::string_view name) const {
  const std::string crate_name = crate_name_of(name);
  if (auto path = lookup(manifest, "dependencies", name, crate_name)) return path;
  return lookup(manifest, "dev-dependencies", name, crate_name);
}

Path KestManifest::get_path(std::string_view name) const {
  if (auto path = maybe_get_path(name)) return std::move(*path);
  return parse_str<Path>(crate_name_of(name));
}

}  // namespace kest_macro_utils::kest_manifest
