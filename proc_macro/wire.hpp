#pragma once
// The encoding of token streams that crosses the C entry point between the Rust crate
// (kest_derive/src/bridge.rs, which mirrors `Record`) and the core, in both directions.
//
// It is shaped for the Rust side, which a dev build compiles without optimisation: fixed-size
// records that Rust reads and writes as plain structs, all texts in one area beside them, and
// every decision that can be made here made here (which output trees are input trees unchanged,
// which literals Rust can build without asking the compiler to lex them).
//
// A stream is its records, in pre-order, and a text area that their texts point into (a text is
// `x` = offset and `y` = length in bytes, well-formed UTF-8 and never empty):
//
//   tag 0 open      a group begins; a = delimiter, span = the whole group, x = its opening
//                   delimiter, y = its closing delimiter, z = the number of trees directly in it
//                   (for reserving; a decoder relies on the records). The records up to the
//                   matching close are its contents.
//   tag 1 close     the innermost open group ends.
//   tag 2 ident     a = 1 for a raw identifier; the text is the name without `r#`.
//   tag 3 punct     a = the character, b = spacing.
//   tag 4 literal   the text is the literal's source text; a = its form: 0 any literal, 1 a
//                   decimal integer without suffix and 2 one with the suffix `usize`, both with
//                   z = the value, 3 a string literal whose characters between the quotes are
//                   printable ASCII other than `"` and `\` (so that Rust's `Literal::string` of
//                   them writes the same source text).
//   tag 5 input     answers only: input tree number x, unchanged; b = 1 on its last use in the
//                   answer.
//
//   delimiter: 0 parenthesis, 1 brace, 2 bracket, 3 none; spacing: 0 joint, 1 alone.
//   Unused fields are 0. Spans are the handles of token.hpp (0 is the call site).
//
// The trees of a call's input streams are numbered in pre-order over all its streams, from 0.
// An answer sends an output tree that equals an input tree (same kind, text, spacing and spans;
// for a group the same delimiter, the same three spans and equal contents) as that tree's number,
// so that the Rust side answers with the compiler's own tree: for a group this is the only way to
// keep its delimiters' spans and, for an invisible group, what the compiler knew of its origin.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proc_macro/expected.hpp"
#include "proc_macro/token.hpp"

namespace kest::proc_macro::wire {

enum class Tag : std::uint8_t { Open = 0, Close = 1, Ident = 2, Punct = 3, Literal = 4, Input = 5 };

enum class LiteralForm : std::uint8_t { Any = 0, Unsuffixed = 1, Usize = 2, PlainString = 3 };

struct Record {
  std::uint8_t tag = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint8_t c = 0;
  std::uint32_t span = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t z = 0;
  friend bool operator==(const Record&, const Record&) = default;
};
static_assert(sizeof(Record) == 20 && alignof(Record) == 4);

// A stream as it lies in memory, borrowed.
struct View {
  std::span<const Record> records;
  std::string_view text;
};

// A stream as the encoder writes it.
struct Encoded {
  std::vector<Record> records;
  std::string text;
  View view() const { return {records, text}; }
};

// The input trees of one call, by span handle, for the encoder of the answer. The views it was
// filled from must outlive it.
class InputIndex {
 public:
  struct Entry {
    const Record* record = nullptr;  // the tree's record in its stream
    std::string_view text;           // that stream's text area
    std::uint32_t tree = 0;          // the tree's number
  };

  // Numbers the trees of the next input stream. With `entries` false (a stream that did not
  // decode) they are only counted, so that the numbers of later streams stay right.
  void add(View view, bool entries);
  // The input tree whose (whole) span is `span`; never one at the call site.
  const Entry* find(Span span) const;
  std::uint32_t trees() const { return trees_; }

 private:
  std::vector<Entry> by_handle_;
  std::uint32_t trees_ = 0;
  std::size_t records_ = 0;
};

// The message of a decode error for input nested deeper than kMaxGroupDepth.
std::string depth_error_message();

// Encodes `stream`. With `inputs`, trees equal to input trees are sent as their numbers (tag 5).
// Walks groups with an explicit stack, so any depth encodes.
Encoded encode(const TokenStream& stream, const InputIndex* inputs = nullptr);

// Decodes one stream. Every field is checked: unknown tags, delimiters, spacings, flags and
// forms, punctuation characters that are not Rust's, texts out of bounds, empty or not UTF-8,
// closes without an open group and groups left open, and groups nested deeper than
// kMaxGroupDepth (a group at the top level is at depth 1). A tag-5 record is resolved through
// `inputs` (the call's input trees by number; tests decode answers so) and is an error without
// it. Walks groups with an explicit stack.
Expected<TokenStream, std::string> decode(View view, std::span<const TokenTree* const> inputs = {});

}  // namespace kest::proc_macro::wire
