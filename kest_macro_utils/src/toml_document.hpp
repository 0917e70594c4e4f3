#pragma once
// A parsed TOML document that owns the text it was parsed from. Read-only once made.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "kest_macro_utils/src/toml.hpp"

namespace kest_macro_utils::toml_document {

class TomlDocument {
 public:
  // Parses a copy of `text` (held at exactly its length) as TOML in the form Cargo reads (TOML
  // 1.1); nothing when it is not a valid document or is refused by the guard before the reader.
  static std::optional<TomlDocument> parse(std::string_view text);

  const toml::table& root() const { return root_; }
  std::string_view text() const { return {text_.get(), size_}; }

 private:
  TomlDocument(std::unique_ptr<const char[]> text, std::size_t size, toml::table root)
      : text_(std::move(text)), size_(size), root_(std::move(root)) {}

  std::unique_ptr<const char[]> text_;
  std::size_t size_;
  toml::table root_;
};

}  // namespace kest_macro_utils::toml_document
