#pragma once
// Helpers for the macro tests: expand a source text through a macro and render the output with
// the test host's spans.

#include <string>
#include <string_view>

#include "tests/unit/test_host.hpp"

namespace kest::testing {

template <class Macro>
std::string expand(TestHost& host, Macro macro, std::string_view source) {
  return host.render(macro(host.lex(source)));
}

// `::core::compile_error! { "message" }` with the path and `!` at `start` and the braces and
// literal at `end`, as the test host renders them.
inline std::string compile_error(std::string_view message, std::string_view start = "cs",
                                 std::string_view end = "") {
  if (end.empty()) end = start;
  std::string s(start), e(end);
  return ":@" + s + ":@" + s + " core@" + s + " :@" + s + ":@" + s + " compile_error@" + s + " !@" +
         s + " {@" + e + " \"" + std::string(message) + "\"@" + e + " }@" + e;
}

}  // namespace kest::testing
