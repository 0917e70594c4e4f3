// One macro on token trees written from the fuzzer's bytes (item_writer.hpp), through the C entry
// point that the Rust crate calls. Built once per macro, with KEST_FUZZ_MACRO naming it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kest_derive/src/lib.hpp"
#include "tests/fuzz/fuzz_host.hpp"
#include "tests/fuzz/item_writer.hpp"

namespace {

using kest::fuzz::ItemKind;

// The registration table's slots.
enum Slot : std::uint32_t { Deref = 0, DerefMut = 1, KestMain = 2, EnumVariantMeta = 3 };
constexpr Slot kSlot = KEST_FUZZ_MACRO;

// The one panic that a macro raises on purpose: `kest_main` on a function not named `main`.
bool intended_panic(std::string_view message) {
  return kSlot == KestMain && message.starts_with("assertion `left == right` failed: ") &&
         message.find("\n  left: Ident { ident: ") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kest::fuzz::Choices choices(data, size);
  kest::fuzz::ItemWriter writer(choices);
  kest::fuzz::Call call;
  call.slot = kSlot;
  if (kSlot == KestMain) {
    // The item first: its shape matters more than the attribute's own tokens.
    kest::proc_macro::TokenStream item = writer.item(ItemKind::Function);
    call.inputs.push_back(writer.loose());
    call.inputs.push_back(std::move(item));
  } else {
    call.inputs.push_back(writer.item(ItemKind::Derive));
  }
  call.span_count = writer.span_count();
  kest::fuzz::expand_and_check(call, intended_panic);
  return 0;
}
