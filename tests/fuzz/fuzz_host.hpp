#pragma once
// The compiler's side of a macro call, for the fuzz harnesses: encodes the input streams, calls
// the C entry point `kest_expand` as the Rust crate does, with host callbacks over the call's span
// handles and a fixed environment, and judges the answer. Anything but output tokens that the Rust
// side can rebuild, or a panic that the macro is meant to raise, is a finding: the harness prints
// it with the input and aborts, which libFuzzer reports as a crash.
//
// With the environment variable KEST_FUZZ_PRINT set, every call prints its input and its answer
// to stderr (run a harness on one file to see what that input stands for).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/token.hpp"

namespace kest::fuzz {

using proc_macro::TokenStream;

// Whether a panic message is one that the macro raises on purpose.
using PanicFilter = std::function<bool(std::string_view message)>;

struct Call {
  std::uint32_t slot = 0;
  // The input streams: the item for a derive; the attribute's tokens, then the item.
  std::vector<TokenStream> inputs;
  // Span handles 1..span_count were given to input tokens (0 is the call site).
  std::uint32_t span_count = 0;
  // What the host's environment lookup answers; any other variable is unset.
  std::map<std::string, std::string, std::less<>> env;
};

// Runs `call` and aborts on a finding. `allowed` says which panic messages are intended.
void expand_and_check(const Call& call, const PanicFilter& allowed);

// Aborts with `what` and the text of `input` (a finding outside a macro call, e.g. in the lexer).
[[noreturn]] void finding(std::string_view what, std::string_view input);

// True when KEST_FUZZ_PRINT is set.
bool printing();

}  // namespace kest::fuzz
