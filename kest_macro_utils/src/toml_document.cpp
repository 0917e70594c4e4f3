// The crate's build compiles this file in one unit with the TOML reader's implementation,
// unoptimised and as C++17 (kest_derive/build.rs).

#include "kest_macro_utils/src/toml_document.hpp"

#include <algorithm>

#include "kest_macro_utils/src/toml.hpp"
#include "kest_macro_utils/src/toml_guard.hpp"

namespace kest_macro_utils::toml_document {

// Keeps the caller's bytes beside the tree, since text() answers from them even when the reader
// was given a rewritten copy.
struct TomlDocument::Parsed {
  std::unique_ptr<const char[]> text;
  std::size_t size;
  toml::table root;
};

std::optional<TomlDocument> TomlDocument::parse(std::string_view text) {
  // Exactly text.size() bytes, with no terminator, so later uses must carry the length.
  std::unique_ptr<char[]> owned(new char[text.size()]);
  std::copy(text.begin(), text.end(), owned.get());
  // Backs `for_reader` when the guard replaced characters, so it has to live until toml::parse
  // returns.
  std::string storage;
  const auto for_reader = toml_guard::reader_text({owned.get(), text.size()}, storage);
  if (!for_reader) return std::nullopt;
  try {
    toml::table root = toml::parse(*for_reader);
    return TomlDocument(
        std::make_unique<const Parsed>(Parsed{std::move(owned), text.size(), std::move(root)}));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

TomlDocument::TomlDocument(std::unique_ptr<const Parsed> parsed) : parsed_(std::move(parsed)) {}
// A moved-from document holds a null `parsed_`; text(), holds() and root() must not be called on
// it.
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

std::string_view TomlDocument::text() const {
  return {parsed_->text.get(), parsed_->size};
}

bool TomlDocument::holds(std::initializer_list<std::string_view> keys) const {
  const toml::table* table = &parsed_->root;
  for (const std::string_view key : keys) {
    // Null when the previous item was no table: with `a = 1`, the keys {"a", "b"} fail here in the
    // second round.
    if (table == nullptr) return false;
    const toml::node* item = table->get(key);
    if (item == nullptr) return false;
    table = item->as_table();
  }
  // Reached for an empty key list too.
  return true;
}

const toml::table& TomlDocument::root() const {
  return parsed_->root;
}

}  // namespace kest_macro_utils::toml_document
