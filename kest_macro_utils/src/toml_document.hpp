#pragma once
// A parsed TOML document that owns the text it was parsed from. Read-only once made.
//
// The parsed tree stays behind this interface: the TOML reader's header is heavy to compile, and
// only the files that read the tree itself include it (toml.hpp).

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

// The reader's configuration (macros only), to name its table type without its header.
#include <toml++/impl/preprocessor.h>

TOML_NAMESPACE_START {
  class table;
}
TOML_NAMESPACE_END;

namespace kest_macro_utils::toml_document {

class TomlDocument {
 public:
  // Parses a copy of `text` (held at exactly its length) as TOML in the form Cargo reads (TOML
  // 1.1); nothing when it is not a valid document or is refused by the guard before the reader.
  static std::optional<TomlDocument> parse(std::string_view text);

  TomlDocument(TomlDocument&&) noexcept;
  TomlDocument& operator=(TomlDocument&&) noexcept;
  ~TomlDocument();

  std::string_view text() const;

  // Whether the root table holds the first key, the item there, if it is a table or an inline
  // table, holds the second, and so on. The keys' values are never read.
  bool holds(std::initializer_list<std::string_view> keys) const;

  // The root table, for code that includes toml.hpp.
  const toml::table& root() const;

 private:
  struct Parsed;
  explicit TomlDocument(std::unique_ptr<const Parsed> parsed);

  std::unique_ptr<const Parsed> parsed_;
};

}  // namespace kest_macro_utils::toml_document
