#pragma once
// A call through the C entry point as the Rust crate makes it: the streams encoded, the
// compiler's services behind callbacks (spans render as `span#N`, texts as `<text>`, OS errors as
// `os#N`, no variable is set), the status and the bytes written back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kest_derive/src/bridge.hpp"
#include "proc_macro/wire.hpp"

namespace kest_derive::testing {

inline void append(void* target, const std::uint8_t* data, std::size_t len) {
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), len);
}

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

struct Outcome {
  std::uint32_t status;
  std::string out;
};

inline Outcome call(std::uint32_t slot, const std::vector<kest::proc_macro::TokenStream>& streams) {
  std::vector<std::vector<std::uint8_t>> encoded;
  std::vector<KestBytes> inputs;
  for (const auto& s : streams) encoded.push_back(kest::proc_macro::wire::encode(s));
  for (const auto& e : encoded) inputs.push_back({e.data(), e.size()});
  Outcome o;
  o.status = kest_expand(slot, inputs.data(), inputs.size(), &kHost, KestSink{&o.out, &append});
  return o;
}

inline kest::proc_macro::TokenStream decode(const std::string& bytes) {
  auto s = kest::proc_macro::wire::decode(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(s.has_value()) << s.error();
  return s ? std::move(s).value() : kest::proc_macro::TokenStream();
}

}  // namespace kest_derive::testing
