#include "kest_macro_utils/src/toml_document.hpp"

#include <algorithm>

#include "kest_macro_utils/src/toml_guard.hpp"

namespace kest_macro_utils::toml_document {

std::optional<TomlDocument> TomlDocument::parse(std::string_view text) {
  auto owned = std::make_unique_for_overwrite<char[]>(text.size());
  std::copy(text.begin(), text.end(), owned.get());
  std::string storage;
  const auto for_reader = toml_guard::reader_text({owned.get(), text.size()}, storage);
  if (!for_reader) return std::nullopt;
  try {
    toml::table root = toml::parse(*for_reader);
    return TomlDocument(std::move(owned), text.size(), std::move(root));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace kest_macro_utils::toml_document
