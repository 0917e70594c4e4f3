#pragma once
// Operating-system paths held as their bytes (not required to be UTF-8), compared and displayed
// as Rust compares and displays a `Path` on Unix.

#include <string>
#include <string_view>

namespace kest_macro_utils::os_path {

// `dir` joined with the relative `name`: a "/" goes between them only when `dir` is not empty and
// does not already end in one.
std::string join(std::string_view dir, std::string_view name);

// The path as text: ill-formed UTF-8 shown as U+FFFD, as Rust's `Path::display` shows it.
std::string display(std::string_view path);

// Orders paths by their components: repeated separators, a trailing separator and a "."
// component anywhere but at the start do not count, so "a//b/", "a/./b" and "a/b" are one path,
// while "./a" and "a" (or a relative and an absolute path) are two.
struct ComponentLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace kest_macro_utils::os_path
