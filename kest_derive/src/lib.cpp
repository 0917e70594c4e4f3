// The entry functions of the registration table's slots, and the C entry point through which the
// Rust crate (src/bridge.rs) hands every macro call to them. The C interface itself is declared in
// bridge.hpp.

#include "kest_derive/src/lib.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kest_derive/src/bridge.hpp"
#include "kest_derive/src/derefs.hpp"
#include "kest_derive/src/enum_variant_meta.hpp"
#include "kest_derive/src/kest_main.hpp"
#include "kest_macro_utils/src/kest_manifest.hpp"
#include "kest_macro_utils/src/label.hpp"
#include "proc_macro/context.hpp"
#include "proc_macro/wire.hpp"
#include "syntax/ast.hpp"
#include "syntax/diagnostic.hpp"

namespace kest_derive::entry {

TokenStream derive_deref(TokenStream input) {
  return derefs::derive_deref(std::move(input));
}

TokenStream derive_deref_mut(TokenStream input) {
  return derefs::derive_deref_mut(std::move(input));
}

TokenStream kest_main(TokenStream args, TokenStream item) {
  return kest_main::kest_main(std::move(args), std::move(item));
}

TokenStream derive_enum_variant_meta(TokenStream input) {
  return enum_variant_meta::derive_enum_variant_meta(std::move(input));
}

TokenStream derive_app_label(TokenStream input) {
  using kest_macro_utils::kest_manifest::KestManifest;
  // A malformed item never reaches the manifest.
  auto target = kest::syntax::parse_derive_target(std::move(input));
  if (!target) return target.error().to_compile_error();

  kest::syntax::Path trait_path = KestManifest::shared(
      [](const KestManifest& manifest) { return manifest.get_path("kest_app"); });
  trait_path.push_segment(kest::syntax::PathSegment{kest::proc_macro::Ident("AppLabel", {}), {}});
  return kest_macro_utils::label::derive_label(std::move(target).value(), "AppLabel", trait_path);
}

}  // namespace kest_derive::entry

namespace {

using kest::proc_macro::Panic;
using kest::proc_macro::Span;
using kest::proc_macro::TokenStream;

// A sink into a string of the core's. The callbacks run on the Rust side, so no exception may
// leave `write`: a failed allocation is recorded and thrown once control is back in the core.
struct StringSink {
  std::string text;
  bool failed = false;

  static void write(void* target, const std::uint8_t* data, std::size_t len) noexcept {
    auto* self = static_cast<StringSink*>(target);
    try {
      self->text.append(reinterpret_cast<const char*>(data), len);
    } catch (...) {
      self->failed = true;
    }
  }

  KestSink sink() { return KestSink{this, &StringSink::write}; }

  std::string take() {
    if (failed) throw std::bad_alloc();
    return std::move(text);
  }
};

class BridgeHost final : public kest::proc_macro::Host {
 public:
  explicit BridgeHost(const KestHost& services) : services_(services) {}

  std::string debug_span(Span span) const override {
    StringSink rendered;
    if (!services_.debug_span(services_.context, span.handle(), rendered.sink())) {
      kest::proc_macro::panic("the compiler has no span with handle " +
                              std::to_string(span.handle()));
    }
    return rendered.take();
  }

  std::string debug_str(std::string_view text) const override {
    StringSink rendered;
    if (!services_.debug_str(services_.context, bytes(text), rendered.sink())) {
      kest::proc_macro::panic("the compiler cannot render a text that is not UTF-8");
    }
    return rendered.take();
  }

  std::optional<std::string> env_var(std::string_view name) const override {
    StringSink value;
    if (!services_.env_var(services_.context, bytes(name), value.sink())) return std::nullopt;
    return value.take();
  }

  std::string debug_os_error(int code) const override {
    StringSink rendered;
    if (!services_.debug_os_error(services_.context, code, rendered.sink())) {
      kest::proc_macro::panic("the compiler cannot render OS error " + std::to_string(code));
    }
    return rendered.take();
  }

 private:
  static KestBytes bytes(std::string_view text) {
    return KestBytes{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  const KestHost& services_;
};

using enum kest_derive::Slot;

std::size_t stream_count(std::uint32_t slot) {
  return slot == kKestMain ? 2 : 1;
}

TokenStream dispatch(std::uint32_t slot, std::vector<TokenStream>& streams) {
  switch (slot) {
    case kDeref:
      return kest_derive::entry::derive_deref(std::move(streams[0]));
    case kDerefMut:
      return kest_derive::entry::derive_deref_mut(std::move(streams[0]));
    case kKestMain:
      return kest_derive::entry::kest_main(std::move(streams[0]), std::move(streams[1]));
    case kEnumVariantMeta:
      return kest_derive::entry::derive_enum_variant_meta(std::move(streams[0]));
    case kAppLabel:
      return kest_derive::entry::derive_app_label(std::move(streams[0]));
    default:
      break;
  }
  kest::proc_macro::panic("kest_derive: unknown macro slot " + std::to_string(slot));
}

// The whole call. An input that does not decode (records the bridge did not write as the codec
// lays them out) is answered with a compile error at the call site.
kest::proc_macro::wire::Encoded expand(std::uint32_t slot, std::span<const KestStream> inputs) {
  namespace wire = kest::proc_macro::wire;
  if (slot >= kSlotCount) {
    kest::proc_macro::panic("kest_derive: unknown macro slot " + std::to_string(slot));
  }
  if (inputs.size() != stream_count(slot)) {
    kest::proc_macro::panic("kest_derive: macro slot " + std::to_string(slot) + " takes " +
                            std::to_string(stream_count(slot)) + " token streams, not " +
                            std::to_string(inputs.size()));
  }
  wire::InputIndex index;
  std::vector<TokenStream> streams;
  streams.reserve(inputs.size());
  for (const KestStream& input : inputs) {
    const wire::View view{{input.records, input.record_count},
                          {reinterpret_cast<const char*>(input.text), input.text_len}};
    auto decoded = wire::decode(view);
    index.add(view, decoded.has_value());
    // The attribute's own tokens are never read, so tokens that do not decode must not change
    // its output: they are handed over as an empty stream.
    if (!decoded && slot == kKestMain && streams.empty()) {
      streams.emplace_back();
      continue;
    }
    if (!decoded) {
      return wire::encode(
          kest::syntax::Diagnostic::at(Span::call_site(), std::move(decoded).error())
              .into_compile_error());
    }
    streams.push_back(std::move(decoded).value());
  }
  return wire::encode(dispatch(slot, streams), &index);
}

}  // namespace

extern "C" std::uint32_t kest_expand(std::uint32_t slot, const KestStream* inputs,
                                     std::size_t input_count, const KestHost* host, KestSink out,
                                     KestRecordSink out_records) noexcept {
  return kest_derive::run_guarded(out, out_records, [&] {
    const BridgeHost bridge(*host);
    const kest::proc_macro::HostScope scope(bridge);
    return expand(slot, std::span<const KestStream>(inputs, input_count));
  });
}
