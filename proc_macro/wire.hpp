#pragma once
// The byte encoding of a token stream that crosses the C entry point between the Rust crate and
// the core. The Rust side (kest_derive/src/lib.rs) writes and reads the same layout.
//
// Every integer is little-endian; `u32` is four bytes, `u8` one.
//
//   stream  := count:u32, count × tree
//   tree    := tag:u8, then by tag
//     0 group    delimiter:u8 span:u32 open:u32 close:u32, then a stream (its contents)
//     1 ident    raw:u8 span:u32 length:u32, length bytes of UTF-8 (the name, without `r#`)
//     2 punct    char:u8 spacing:u8 span:u32
//     3 literal  span:u32 length:u32, length bytes of UTF-8 (the literal's source text)
//
//   delimiter: 0 parenthesis, 1 brace, 2 bracket, 3 none
//   spacing:   0 joint, 1 alone
//   raw:       0 or 1
//
// Spans are the handles of token.hpp: indices into the span table that the Rust side keeps for
// one call, 0 being the call site. The encoding holds nothing but one stream: no bytes follow it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "proc_macro/expected.hpp"
#include "proc_macro/token.hpp"

namespace kest::proc_macro::wire {

enum class Tag : std::uint8_t { Group = 0, Ident = 1, Punct = 2, Literal = 3 };

// Encodes `stream`. Walks groups with an explicit stack, so any depth encodes.
std::vector<std::uint8_t> encode(const TokenStream& stream);

// Decodes one stream that fills `bytes` exactly. Every field is checked: truncation, unknown
// tags, delimiters, spacings and flags, punctuation characters that are not Rust's, empty or
// malformed UTF-8 texts, counts larger than the bytes left could hold, and bytes after the
// stream. Walks groups with an explicit stack, so any depth decodes.
Expected<TokenStream, std::string> decode(std::span<const std::uint8_t> bytes);

}  // namespace kest::proc_macro::wire
