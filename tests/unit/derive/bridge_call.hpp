#pragma once
// A call through the C entry point as the Rust crate makes it: the streams encoded, the
// compiler's services behind callbacks (spans render as `span#N`, texts as `<text>`, OS errors as
// `os#N`, no variable is set), the status, the text and the records written back.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kest_derive/src/bridge.hpp"
#include "proc_macro/token.hpp"
#include "proc_macro/wire.hpp"

namespace kest_derive::testing {

using kest::proc_macro::TokenStream;
using kest::proc_macro::TokenTree;
using kest::proc_macro::wire::Record;

inline void append(void* target, const std::uint8_t* data, std::size_t len) {
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), len);
}

// The compiler side of a call: spans render as `span#N`, texts as `<text>`, no variable is set.
inline bool debug_span(const void*, std::uint32_t span, KestSink out) {
  const std::string text = "span#" + std::to_string(span);
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return true;
}
inline bool debug_str(const void*, KestBytes text, KestSink out) {
  const std::string quoted =
      "<" + std::string(reinterpret_cast<const char*>(text.data), text.len) + ">";
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(quoted.data()), quoted.size());
  return true;
}
inline bool env_var(const void*, KestBytes, KestSink) {
  return false;
}
inline bool debug_os_error(const void*, std::int32_t code, KestSink out) {
  const std::string text = "os#" + std::to_string(code);
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return true;
}
inline const KestHost kHost{nullptr, &debug_span, &debug_str, &env_var, &debug_os_error};

inline void append_records(void* target, const Record* records, std::size_t count) {
  auto* out = static_cast<std::vector<Record>*>(target);
  out->insert(out->end(), records, records + count);
}

inline KestStream stream_of(const kest::proc_macro::wire::Encoded& e) {
  return {e.records.data(), e.records.size(), reinterpret_cast<const std::uint8_t*>(e.text.data()),
          e.text.size()};
}

// How a call ended: its status, the text written (the answer's text area or the panic message)
// and the answer's records.
struct Outcome {
  std::uint32_t status;
  std::string out;
  std::vector<Record> records;
};

inline Outcome call(std::uint32_t slot, std::span<const KestStream> inputs,
                    const KestHost& host = kHost) {
  Outcome o;
  o.status = kest_expand(slot, inputs.data(), inputs.size(), &host, KestSink{&o.out, &append},
                         KestRecordSink{&o.records, &append_records});
  return o;
}

// A call on `streams`, whose answer is decoded with `streams` as the call's input trees.
struct Call {
  std::vector<TokenStream> streams;
  Outcome outcome;

  Call(std::uint32_t slot, std::vector<TokenStream> in, const KestHost& host = kHost)
      : streams(std::move(in)) {
    std::vector<kest::proc_macro::wire::Encoded> encoded;
    std::vector<KestStream> inputs;
    for (const TokenStream& s : streams) encoded.push_back(kest::proc_macro::wire::encode(s));
    for (const auto& e : encoded) inputs.push_back(stream_of(e));
    outcome = call(slot, inputs, host);
  }

  TokenStream answer() const {
    std::vector<const TokenTree*> trees;
    for (const TokenStream& s : streams) flatten(s, trees);
    auto s = kest::proc_macro::wire::decode({outcome.records, outcome.out}, trees);
    EXPECT_TRUE(s.has_value()) << s.error();
    return s ? std::move(s).value() : TokenStream();
  }

  // The trees of `stream` in the order the call numbers input trees: each tree, then the trees
  // inside it (with a stack, so that deep input does not recurse).
  static void flatten(const TokenStream& stream, std::vector<const TokenTree*>& out) {
    std::vector<std::pair<const TokenStream*, std::size_t>> open{{&stream, 0}};
    while (!open.empty()) {
      auto& [s, next] = open.back();
      if (next == s->size()) {
        open.pop_back();
        continue;
      }
      const TokenTree& tree = (*s)[next++];
      out.push_back(&tree);
      if (const auto* g = tree.group()) open.emplace_back(&g->stream(), 0);
    }
  }
};

}  // namespace kest_derive::testing
