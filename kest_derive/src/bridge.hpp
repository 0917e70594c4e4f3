#pragma once
// The C interface between the Rust crate (src/bridge.rs, which mirrors these declarations) and
// the core, and the guard that keeps every C++ exception on this side of it.
//
// The C interface, mirrored by the `extern "C"` block and the `#[repr(C)]` types of src/bridge.rs:
//
//   kest_expand(slot, inputs, input_count, host, out, out_records) -> status
//
// - `inputs` points to `input_count` encoded token streams (proc_macro/wire.hpp): the item for a
//   derive; the attribute's own tokens, then the item, for the attribute.
// - `host` holds the compiler's services for the call. Its callbacks answer through a sink that
//   the core passes in and owns, so nothing allocated by one side is freed by the other.
// - `out` and `out_records` are sinks owned by the Rust side. On KEST_OK the core writes the
//   answer's text area into `out` and its records into `out_records`; on KEST_PANIC_MESSAGE the
//   panic message (UTF-8) into `out`; on KEST_PANIC nothing. The core writes them once each, as
//   its last step, so they never hold a partial answer.
// No exception leaves kest_expand.

#include <cstddef>
#include <cstdint>
#include <string>

#include "proc_macro/context.hpp"
#include "proc_macro/wire.hpp"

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

// One encoded token stream handed in: its records and its text area.
struct KestStream {
  const kest::proc_macro::wire::Record* records;
  std::size_t record_count;
  const std::uint8_t* text;
  std::size_t text_len;
};

// Where the core writes the records of its answer: `write` appends `count` records to `target`.
struct KestRecordSink {
  void* target;
  void (*write)(void* target, const kest::proc_macro::wire::Record* records, std::size_t count);
};

// The compiler's services during one call. `context` is the Rust side's, passed back unchanged.
struct KestHost {
  const void* context;
  // Writes the `{:?}` rendering of span handle `span` to `out`; false for an unknown handle.
  bool (*debug_span)(const void* context, std::uint32_t span, KestSink out);
  // Writes the `{:?}` rendering of the UTF-8 text `text` to `out`; false when it is not UTF-8.
  bool (*debug_str)(const void* context, KestBytes text, KestSink out);
  // Writes the value of the environment variable `name` (raw bytes) to `out` and returns true,
  // or returns false when it is not set.
  bool (*env_var)(const void* context, KestBytes name, KestSink out);
  // Writes the `{:?}` rendering of the I/O error of OS error code `code` to `out`.
  bool (*debug_os_error)(const void* context, std::int32_t code, KestSink out);
};

enum KestStatus : std::uint32_t {
  KEST_OK = 0,
  KEST_PANIC_MESSAGE = 1,
  KEST_PANIC = 2,
};

std::uint32_t kest_expand(std::uint32_t slot, const KestStream* inputs, std::size_t input_count,
                          const KestHost* host, KestSink out, KestRecordSink out_records) noexcept;

}  // extern "C"

namespace kest_derive {

// The slots of the registration table, in its order: the `slot` argument of kest_expand.
enum Slot : std::uint32_t {
  kDeref = 0,
  kDerefMut = 1,
  kKestMain = 2,
  kEnumVariantMeta = 3,
  kAppLabel = 4,
  kSlotCount = 5,
};

// Runs `call`, which returns the encoded output, and reports how it ended: KEST_OK with the output
// written to `out` (its text) and `out_records`, KEST_PANIC_MESSAGE with a Panic's message written
// to `out`, or KEST_PANIC (nothing written) for any other exception. Each sink is written once, as
// the last step.
template <class Call>
std::uint32_t run_guarded(KestSink out, KestRecordSink out_records, Call&& call) noexcept {
  try {
    const kest::proc_macro::wire::Encoded encoded = call();
    out.write(out.target, reinterpret_cast<const std::uint8_t*>(encoded.text.data()),
              encoded.text.size());
    out_records.write(out_records.target, encoded.records.data(), encoded.records.size());
    return KEST_OK;
  } catch (const kest::proc_macro::Panic& panic) {
    const std::string& message = panic.message();
    out.write(out.target, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    return KEST_PANIC_MESSAGE;
  } catch (...) {
    return KEST_PANIC;
  }
}

}  // namespace kest_derive
