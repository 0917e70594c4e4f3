// The lexer on arbitrary bytes. Besides crashes, hangs and undefined behaviour, it is a finding
// when text that is not UTF-8 lexes, when an error points past the text, or when lexed tokens do
// not cross the bridge's encoding and back (a depth the lexer takes and the decoder refuses).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "proc_macro/lexer.hpp"
#include "proc_macro/utf8.hpp"
#include "proc_macro/wire.hpp"
#include "tests/fuzz/fuzz_host.hpp"

namespace {

// Gives every token a new handle.
class CountingSpans : public kest::proc_macro::SpanMaker {
 public:
  kest::proc_macro::Span make(std::size_t, std::size_t) override {
    return kest::proc_macro::Span(++count_);
  }

 private:
  std::uint32_t count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CountingSpans spans;
  auto tokens = kest::proc_macro::lex(text, &spans);
  if (!tokens) {
    if (tokens.error().offset > size) {
      kest::fuzz::finding("lex error past the end of the text: " + tokens.error().message, text);
    }
    return 0;
  }
  if (kest::proc_macro::find_invalid_utf8(text)) {
    kest::fuzz::finding("text that is not UTF-8 lexed", text);
  }
  const auto encoded = kest::proc_macro::wire::encode(*tokens);
  auto decoded = kest::proc_macro::wire::decode(encoded.view());
  if (!decoded) kest::fuzz::finding("lexed tokens do not decode: " + decoded.error(), text);
  const auto again = kest::proc_macro::wire::encode(*decoded);
  if (decoded->size() != tokens->size() || again.records != encoded.records ||
      again.text != encoded.text) {
    kest::fuzz::finding("lexed tokens change across the encoding", text);
  }
  (void)tokens->to_string();
  return 0;
}
