#pragma once
// The package manifest of the crate being compiled ("Cargo.toml" in the directory named by
// CARGO_MANIFEST_DIR), parsed and kept in one process-wide cache, and the crate paths through
// which generated code reaches the kest crates, read from its dependency tables.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kest_macro_utils/src/toml_document.hpp"
#include "proc_macro/context.hpp"
#include "proc_macro/expected.hpp"
#include "proc_macro/lexer.hpp"
#include "syntax/ast.hpp"

namespace kest_macro_utils::rw_lock {
class RwLock;
}

namespace kest_macro_utils::kest_manifest {

// A file's modification time: whole seconds since the Unix epoch and nanoseconds (0 to
// 999,999,999). Two times are equal when both parts are.
struct ModifiedTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const ModifiedTime&) const = default;
};

// Why a file has no modification time: the `errno` of its failed status query, or nothing for
// nanoseconds outside 0 to 999,999,999.
struct ModifiedTimeError {
  std::optional<int> os_code;
};

// The error as a Rust user sees the `std::io::Error` for it with `{:?}`.
std::string debug_rendering(const ModifiedTimeError& error);

struct KestManifest;

namespace detail {
// Runs `use(context, entry)` on the cached manifest of the crate being compiled.
void shared(void (*use)(void* context, const KestManifest& entry), void* context);
// The cache's lock, for tests of its poisoning.
rw_lock::RwLock& manifests_lock();
}  // namespace detail

struct KestManifest {
  toml_document::TomlDocument manifest;
  // Taken from the file's status before the file was read.
  ModifiedTime modified_time;

  // Runs `f(const KestManifest&)` on the cached manifest of the crate being compiled, reading and
  // parsing the file first when the cache has no entry for it with the file's modification time,
  // and returns f's result. f runs under the cache's read lock: its result must own its data, and
  // f must not call `shared`. Panics when CARGO_MANIFEST_DIR is not set, the manifest does not
  // exist or has no modification time, or it cannot be read as UTF-8 text or parsed as TOML.
  template <class F>
  static auto shared(F&& f) {
    using Fn = std::remove_reference_t<F>;
    using Result = std::invoke_result_t<Fn&, const KestManifest&>;
    static_assert(!std::is_reference_v<Result>, "f's result must own its data");
    if constexpr (std::is_void_v<Result>) {
      detail::shared(&call<Fn, void>,
                     const_cast<void*>(static_cast<const void*>(std::addressof(f))));
    } else {
      std::pair<Fn*, std::optional<Result>> state{std::addressof(f), std::nullopt};
      detail::shared(&call<Fn, Result>, &state);
      return std::move(*state.second);
    }
  }

  // The crate path of the package `name` (such as "kest_app"), from the first of the tables
  // "dependencies" and "dev-dependencies" that lists `name` or the umbrella crate "kest": the
  // package itself (its name with "-" turned into "_") or the umbrella path `::kest::<rest>`.
  // Nothing when neither table lists either. Every token is at the call site.
  std::optional<kest::syntax::Path> maybe_get_path(std::string_view name) const;
  // The same, falling back to the package's own name.
  kest::syntax::Path get_path(std::string_view name) const;

  // `text` lexed (every token at the call site) and parsed whole as one `Node` (a path or a path
  // segment); nothing when it does not lex, does not parse or leaves tokens over.
  template <class Node>
  static std::optional<Node> try_parse_str(std::string_view text) {
    auto tokens = kest::proc_macro::lex(text);
    if (!tokens) return std::nullopt;
    auto node = kest::syntax::parse<Node>(*tokens);
    if (!node) return std::nullopt;
    return std::move(node).value();
  }
  // The same; panics where `try_parse_str` gives nothing.
  template <class Node>
  static Node parse_str(std::string_view text) {
    auto node = try_parse_str<Node>(text);
    if (!node) kest::proc_macro::panic("called `Option::unwrap()` on a `None` value");
    return std::move(*node);
  }

 private:
  template <class Fn, class Result>
  static void call(void* context, const KestManifest& entry) {
    if constexpr (std::is_void_v<Result>) {
      std::invoke(*static_cast<Fn*>(context), entry);
    } else {
      auto& state = *static_cast<std::pair<Fn*, std::optional<Result>>*>(context);
      state.second.emplace(std::invoke(*state.first, entry));
    }
  }
};

// The steps of `shared`, for it alone (and for tests).
// The manifest path: CARGO_MANIFEST_DIR joined with "Cargo.toml", as bytes. Panics when the
// variable is not set or nothing exists at the path.
std::string get_manifest_path();
// The file's modification time, from a status query of its own.
kest::Expected<ModifiedTime, ModifiedTimeError> get_manifest_modified_time(const std::string& path);
// The file read whole as UTF-8 text and parsed. Panics when it cannot be read or parsed.
toml_document::TomlDocument read_manifest(const std::string& path);

}  // namespace kest_macro_utils::kest_manifest
