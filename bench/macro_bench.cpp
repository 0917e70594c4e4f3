// Each macro in-process, in ns per call, on the inputs of bench/expansion_cost: the parse of its
// input, the whole macro (parse and generation), the wire decoding of its input and encoding of
// its answer as the bridge does them, and the whole call through the C entry point.
//
//   cmake --preset release && cmake --build --preset release && build/release/macro_bench

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kest_derive/src/bridge.hpp"
#include "kest_derive/src/lib.hpp"
#include "proc_macro/wire.hpp"
#include "syntax/ast.hpp"
#include "tests/unit/test_host.hpp"

namespace {

using kest::proc_macro::TokenStream;
namespace wire = kest::proc_macro::wire;

// One row per benchmarked macro call; the input is Rust source text that inputs_of() lexes.
struct Macro {
  const char* name;
  // The same numbers as kest_derive::Slot, from 0 for kDeref to 4 for kAppLabel. BM_Call hands the
  // value to kest_expand unchanged, so renumbering the slots means changing this table,
  // inputs_of(), run() and BM_Parse too.
  std::uint32_t slot;
  const char* input;
};

// The shapes that bench/gen_crates.py writes.
const Macro kMacros[] = {
    {"Deref/named", 0, "pub struct S { pub a: u8, #[deref] pub b: String }"},
    {"Deref/generic_tuple", 0, "pub struct S<T>(pub u8, #[deref] pub Vec<T>);"},
    {"Deref/where", 0,
     "pub struct S<T> where T: Clone { pub a: Option<T>, #[deref] pub "
     "b: Vec<T> }"},
    {"DerefMut/named", 1, "pub struct S { pub a: u8, #[deref] pub b: String }"},
    {"EnumVariantMeta/8", 3,
     "pub enum E { A, B(u8), C { x: u32 }, D, E(String, u8), F, G { y: "
     "Vec<u8> }, H }"},
    {"AppLabel/enum", 4, "pub enum L { A, B(u8), C { x: u16 } }"},
    {"AppLabel/generic", 4, "pub struct L<T>(pub T) where T: Copy;"},
    {"kest_main", 2, "fn main() { let x = 1; println!(\"{}\", x); }"},
};

// The host of every benchmark: spans per token, and a manifest for AppLabel.
kest::testing::TestHost& host() {
  // Built on first use and never deleted, so it lasts through every benchmark and no destructor
  // runs at exit.
  static kest::testing::TestHost* h = [] {
    auto* made = new kest::testing::TestHost();
    const auto dir = std::filesystem::temp_directory_path() / "kest_macro_bench";
    std::filesystem::create_directories(dir);
    // The unnamed stream is closed at the end of this statement, so the manifest is fully on disk
    // before the variable names its directory. A file left by an earlier run is overwritten.
    std::ofstream(dir / "Cargo.toml")
        << "[package]\nname = \"bench\"\n\n[dependencies]\nkest_app = "
           "\"1\"\n";
    made->set_env("CARGO_MANIFEST_DIR", dir.string());
    return made;
  }();
  return *h;
}

std::vector<TokenStream> inputs_of(const Macro& m) {
  // The attribute takes two streams, its own tokens (none here) and then the item; a derive takes
  // one. The item is therefore back() in both cases.
  if (m.slot == 2) return {TokenStream(), host().lex(m.input)};
  return {host().lex(m.input)};
}

// Takes the streams by value: the benchmarks pass a vector they keep, so each call moves out of
// its own copy, and BM_Macro's time includes making that copy.
TokenStream run(const Macro& m, std::vector<TokenStream> in) {
  switch (m.slot) {
    case 0:
      return kest_derive::entry::derive_deref(std::move(in[0]));
    case 1:
      return kest_derive::entry::derive_deref_mut(std::move(in[0]));
    case 2:
      return kest_derive::entry::kest_main(std::move(in[0]), std::move(in[1]));
    case 3:
      return kest_derive::entry::derive_enum_variant_meta(std::move(in[0]));
    default:
      return kest_derive::entry::derive_app_label(std::move(in[0]));
  }
}

void BM_Parse(benchmark::State& state, const Macro& m) {
  const TokenStream input = inputs_of(m).back();
  for (auto _ : state) {
    // The attribute's item is a function, which has its own parser; the derives share the other
    // one.
    if (m.slot == 2) {
      auto item = kest::syntax::parse_fn_item(input);
      benchmark::DoNotOptimize(item);
    } else {
      auto target = kest::syntax::parse_derive_target(input);
      benchmark::DoNotOptimize(target);
    }
  }
}

void BM_Macro(benchmark::State& state, const Macro& m) {
  const std::vector<TokenStream> inputs = inputs_of(m);
  for (auto _ : state) {
    TokenStream out = run(m, inputs);
    benchmark::DoNotOptimize(out);
  }
}

void BM_WireDecode(benchmark::State& state, const Macro& m) {
  // Encoded once before the loop, which leaves only the decoding and the release of its result in
  // the measured time.
  const wire::Encoded encoded = wire::encode(inputs_of(m).back());
  for (auto _ : state) {
    auto decoded = wire::decode(encoded.view());
    benchmark::DoNotOptimize(decoded);
  }
}

void BM_WireEncode(benchmark::State& state, const Macro& m) {
  const std::vector<TokenStream> inputs = inputs_of(m);
  std::vector<wire::Encoded> encoded;
  wire::InputIndex index;
  for (const TokenStream& s : inputs) encoded.push_back(wire::encode(s));
  // A separate loop, so that views are taken only once the vector has stopped growing and moving
  // its elements. The flag says that the stream decodes, as expand() reports it.
  for (const wire::Encoded& e : encoded) index.add(e.view(), true);
  const TokenStream out = run(m, inputs);
  for (auto _ : state) {
    auto answer = wire::encode(out, &index);
    benchmark::DoNotOptimize(answer);
  }
}

// The compiler's services, as cheap as possible.
bool debug_span(const void*, std::uint32_t, KestSink) {
  return true;
}
bool debug_str(const void*, KestBytes, KestSink) {
  return true;
}
// The one callback that does real work, because the AppLabel derive needs the manifest directory.
// The name comes as a pointer and a length, not as a terminated string.
bool env_var(const void*, KestBytes name, KestSink out) {
  const auto value =
      host().env_var(std::string_view(reinterpret_cast<const char*>(name.data), name.len));
  if (!value) return false;
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(value->data()), value->size());
  return true;
}
bool debug_os_error(const void*, std::int32_t, KestSink) {
  return true;
}

void BM_Call(benchmark::State& state, const Macro& m) {
  std::vector<wire::Encoded> encoded;
  for (const TokenStream& s : inputs_of(m)) encoded.push_back(wire::encode(s));
  std::vector<KestStream> streams;
  for (const wire::Encoded& e : encoded) {
    // Only pointers into the encoded streams are stored, so that vector must stay alive and
    // unchanged for as long as kest_expand is called.
    streams.push_back({e.records.data(), e.records.size(),
                       reinterpret_cast<const std::uint8_t*>(e.text.data()), e.text.size()});
  }
  const KestHost services{nullptr, &debug_span, &debug_str, &env_var, &debug_os_error};
  std::string text;
  std::vector<wire::Record> records;
  const KestSink out{&text, [](void* t, const std::uint8_t* d, std::size_t n) {
                       static_cast<std::string*>(t)->append(reinterpret_cast<const char*>(d), n);
                     }};
  const KestRecordSink out_records{&records, [](void* t, const wire::Record* r, std::size_t n) {
                                     auto* v = static_cast<std::vector<wire::Record>*>(t);
                                     v->insert(v->end(), r, r + n);
                                   }};
  for (auto _ : state) {
    // Both sinks append, so without clearing them the answers would pile up and the records
    // counter would grow with the number of iterations.
    text.clear();
    records.clear();
    // An item that a macro rejects still returns KEST_OK, with a compile error as its answer; only
    // a panic or another exception ends the benchmark here.
    if (kest_expand(m.slot, streams.data(), streams.size(), &services, out, out_records) !=
        KEST_OK) {
      state.SkipWithError("the call did not succeed");
      break;
    }
  }
  state.counters["records"] = static_cast<double>(records.size());
}

// Initializing this constant registers the benchmarks before main runs: five for each of the eight
// rows, with names such as BM_Call/Deref/named.
const int kRegistered = [] {
  for (const Macro& m : kMacros) {
    const std::string name = m.name;
    benchmark::RegisterBenchmark(("BM_Parse/" + name).c_str(), BM_Parse, m);
    benchmark::RegisterBenchmark(("BM_Macro/" + name).c_str(), BM_Macro, m);
    benchmark::RegisterBenchmark(("BM_WireDecode/" + name).c_str(), BM_WireDecode, m);
    benchmark::RegisterBenchmark(("BM_WireEncode/" + name).c_str(), BM_WireEncode, m);
    benchmark::RegisterBenchmark(("BM_Call/" + name).c_str(), BM_Call, m);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
