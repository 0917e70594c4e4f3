#include "kest_macro_utils/src/toml_document.hpp"

#include <algorithm>

#include "kest_macro_utils/src/toml_guard.hpp"

namespace kest_macro_utils::toml_document {

std::optional<TomlDocument> TomlDocument::parse(std::string_view text) {
  auto owned = std::make_unique_for_overwrite<char[]>(text.size());
  std::copy(text.begin(), text.end(), owned.get());
  const std::string_view held(owned.get(), text.size());
  if (!toml_guard::admits(held)) return std::nullopt;
  try {
    toml::table root = toml::parse(held);
    return TomlDocument(std::move(owned), text.size(), std::move(root));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace kest_macro_utils::toml_document
