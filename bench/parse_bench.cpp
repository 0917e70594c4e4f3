// Parsing derive inputs: a typical struct (ten fields of varied types, a lifetime, a bounded type
// parameter, a const parameter and a where clause) with the split and printing of its generics,
// and structs of growing size to show that parsing is linear in the input.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "proc_macro/lexer.hpp"
#include "syntax/ast.hpp"

namespace {

using kest::proc_macro::Span;
using kest::proc_macro::TokenStream;

// Gives every token its own span handle, as the compiler's input has.
class CountingSpans : public kest::proc_macro::SpanMaker {
 public:
  Span make(std::size_t, std::size_t) override { return Span(++next_); }

 private:
  std::uint32_t next_ = 0;
};

TokenStream lex_or_die(const std::string& text) {
  CountingSpans spans;
  auto tokens = kest::proc_macro::lex(text, &spans);
  if (!tokens) {
    std::cerr << "bench input does not lex: " << tokens.error().message << "\n";
    std::abort();
  }
  return std::move(tokens).value();
}

const char kTypical[] = R"(
#[derive(Deref)]
pub struct Record<'a, T: Clone + Send + 'a, const N: usize> where T: core::fmt::Debug {
    pub id: u64,
    name: &'a str,
    #[deref]
    values: Vec<T>,
    buffer: [u8; N],
    map: std::collections::HashMap<String, Vec<Option<T>>>,
    callback: Box<dyn Fn(&T) -> bool + Send + 'a>,
    parent: Option<&'a Record<'a, T, N>>,
    pair: (u32, i64),
    raw: *const u8,
    tag: core::marker::PhantomData<fn() -> T>,
}
)";

kest::syntax::DeriveTarget parse_or_die(TokenStream tokens) {
  auto target = kest::syntax::parse_derive_target(std::move(tokens));
  if (!target) {
    std::cerr << "bench input does not parse: " << target.error().messages()[0].text << "\n";
    std::abort();
  }
  return std::move(target).value();
}

// The input copy that a macro call receives, alone, to tell it apart from the parse.
void BM_CopyTypicalInput(benchmark::State& state) {
  const TokenStream tokens = lex_or_die(kTypical);
  for (auto _ : state) {
    TokenStream copy = tokens;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyTypicalInput);

void BM_ParseTypicalStruct(benchmark::State& state) {
  const TokenStream tokens = lex_or_die(kTypical);
  for (auto _ : state) {
    auto target = parse_or_die(tokens);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_ParseTypicalStruct);

void BM_ParseAndSplitTypicalStruct(benchmark::State& state) {
  const TokenStream tokens = lex_or_die(kTypical);
  for (auto _ : state) {
    auto target = parse_or_die(tokens);
    const auto split = kest::syntax::split_for_impl(target.generics);
    TokenStream out;
    split.impl_generics.to_tokens(out);
    split.type_generics.to_tokens(out);
    kest::syntax::where_to_tokens(split.where_clause, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ParseAndSplitTypicalStruct);

// `struct Wide<'a, T> { f0: ..., f1: ..., ... }` with `state.range(0)` fields of rotating types.
void BM_ParseFields(benchmark::State& state) {
  const char* types[] = {"u8", "Vec<T>", "&'a str", "[u8; 4]", "Option<Box<dyn Fn(T) -> T>>"};
  std::string text = "struct Wide<'a, T> {";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    text += " f" + std::to_string(i) + ": " + types[i % 5] + ",";
  }
  text += " }";
  const TokenStream tokens = lex_or_die(text);
  for (auto _ : state) {
    auto target = parse_or_die(tokens);
    benchmark::DoNotOptimize(target);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseFields)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
