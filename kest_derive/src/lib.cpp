// The entry functions of the registration table's slots, and the C entry point through which the
// Rust crate (src/lib.rs) hands every macro call to them.
//
// The C interface, mirrored by the `extern "C"` block and the `#[repr(C)]` types of src/lib.rs:
//
//   kest_expand(slot, inputs, input_count, host, out) -> status
//
// - `inputs` points to `input_count` encoded token streams (proc_macro/wire.hpp): the item for a
//   derive; the attribute's own tokens, then the item, for the attribute.
// - `host` holds the compiler's services for the call. Its callbacks answer through a sink that
//   the core passes in and owns, so nothing allocated by one side is freed by the other.
// - `out` is a sink owned by the Rust side. On KEST_OK the core writes the encoded output stream
//   into it; on KEST_PANIC_MESSAGE the panic message (UTF-8); on KEST_PANIC nothing. The core
//   writes into it once, as its last step, so it never holds a partial answer.
// No exception leaves kest_expand.

#include "kest_derive/src/lib.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kest_derive/src/derefs.hpp"
#include "kest_derive/src/enum_variant_meta.hpp"
#include "kest_derive/src/kest_main.hpp"
#include "proc_macro/context.hpp"
#include "proc_macro/wire.hpp"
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

}  // namespace kest_derive::entry

extern "C" {

// Bytes handed in by the other side, valid for the length of the call that received them.
struct KestBytes {
  const std::uint8_t* data;
  std::size_t len;
};

// Where one side writes bytes for the other: `write` appends `len` bytes to `target`.
struct KestSink {
  void* target;
  void (*write)(void* target, const std::uint8_t* data, std::size_t len);
};

// The compiler's services during one call. `context` is the Rust side's, passed back unchanged.
struct KestHost {
  const void* context;
  // Writes the `{:?}` rendering of span handle `span` to `out`; false for an unknown handle.
  bool (*debug_span)(const void* context, std::uint32_t span, KestSink out);
  // Writes the value of the environment variable `name` (raw bytes) to `out` and returns true,
  // or returns false when it is not set.
  bool (*env_var)(const void* context, KestBytes name, KestSink out);
};

enum KestStatus : std::uint32_t {
  KEST_OK = 0,
  KEST_PANIC_MESSAGE = 1,
  KEST_PANIC = 2,
};

std::uint32_t kest_expand(std::uint32_t slot, const KestBytes* inputs, std::size_t input_count,
                          const KestHost* host, KestSink out) noexcept;

}  // extern "C"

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

  std::optional<std::string> env_var(std::string_view name) const override {
    StringSink value;
    const KestBytes bytes{reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
    if (!services_.env_var(services_.context, bytes, value.sink())) return std::nullopt;
    return value.take();
  }

 private:
  const KestHost& services_;
};

// Slots in the order of the registration table.
enum Slot : std::uint32_t {
  kDeref = 0,
  kDerefMut = 1,
  kKestMain = 2,
  kEnumVariantMeta = 3,
  kSlotCount = 4,
};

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
    default:
      break;
  }
  kest::proc_macro::panic("kest_derive: unknown macro slot " + std::to_string(slot));
}

// The whole call. An input that does not decode (in practice: one nested deeper than the library
// supports) is answered with a compile error at the call site.
std::vector<std::uint8_t> expand(std::uint32_t slot, std::span<const KestBytes> inputs) {
  if (slot >= kSlotCount) {
    kest::proc_macro::panic("kest_derive: unknown macro slot " + std::to_string(slot));
  }
  if (inputs.size() != stream_count(slot)) {
    kest::proc_macro::panic("kest_derive: macro slot " + std::to_string(slot) + " takes " +
                            std::to_string(stream_count(slot)) + " token streams, not " +
                            std::to_string(inputs.size()));
  }
  std::vector<TokenStream> streams;
  streams.reserve(inputs.size());
  for (const KestBytes& input : inputs) {
    auto decoded = kest::proc_macro::wire::decode({input.data, input.len});
    if (!decoded) {
      return kest::proc_macro::wire::encode(
          kest::syntax::Diagnostic::at(Span::call_site(), std::move(decoded).error())
              .into_compile_error());
    }
    streams.push_back(std::move(decoded).value());
  }
  return kest::proc_macro::wire::encode(dispatch(slot, streams));
}

}  // namespace

extern "C" std::uint32_t kest_expand(std::uint32_t slot, const KestBytes* inputs,
                                     std::size_t input_count, const KestHost* host,
                                     KestSink out) noexcept {
  try {
    const BridgeHost bridge(*host);
    const kest::proc_macro::HostScope scope(bridge);
    const std::vector<std::uint8_t> encoded =
        expand(slot, std::span<const KestBytes>(inputs, input_count));
    out.write(out.target, encoded.data(), encoded.size());
    return KEST_OK;
  } catch (const Panic& panic) {
    const std::string& message = panic.message();
    out.write(out.target, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    return KEST_PANIC_MESSAGE;
  } catch (...) {
    return KEST_PANIC;
  }
}
