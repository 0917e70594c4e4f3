// Inputs the parser refuses: the message and the token it points at. At the end of a group the
// diagnostic points at the closing delimiter, at the end of the input at the call site.

#include <gtest/gtest.h>

#include <string>

#include "proc_macro/wire.hpp"
#include "syntax/ast.hpp"
#include "tests/unit/small_stack.hpp"
#include "tests/unit/syntax/syntax_test_util.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;
using testing::with_fragments;

// Names the parser whose result a case judges: `Target` for parse_derive_target, `Fn` for
// parse_fn_item. Tests that run both parsers on one input ignore the other result.
enum class Entry { Target, Fn };

struct ErrorCase {
  Entry entry;
  const char* source;
  const char* message;
  // Compared with render_span's text: line and column counted from 1, `cs` for the call site, and
  // both ends for a group. In `enum E(u8);` the `(` stands at column 7 and the `)` at column 10,
  // so the offending group reads `1:7-1:10`.
  const char* span;
};

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, MessageAtTheOffendingToken) {
  const ErrorCase& c = GetParam();
  TestHost host;
  const TokenStream in = host.lex(c.source);
  // Both results stay alive to the end of the test because `d` below may refer to the error inside
  // either. The input is const, so the first parse cannot change what the second one sees.
  const auto target = parse_derive_target(in);
  const auto item = parse_fn_item(in);
  ASSERT_FALSE(c.entry == Entry::Target ? target.has_value() : item.has_value()) << c.source;
  const Diagnostic& d = c.entry == Entry::Target ? target.error() : item.error();
  // A refusal carries exactly one message, with no follow-up notes, and the checks below index
  // element 0, so a wrong count ends the test first.
  ASSERT_EQ(d.messages().size(), 1u);
  EXPECT_EQ(d.messages()[0].text, c.message) << c.source;
  EXPECT_EQ(host.render_span(d.messages()[0].start), c.span) << c.source;
  // The message covers one token tree, not a stretch between two tokens. A group counts as one
  // tree even when its span renders as a range.
  EXPECT_EQ(d.messages()[0].end, d.messages()[0].start);
}

constexpr Entry T = Entry::Target;
constexpr Entry F = Entry::Fn;
// Shared by the rows where no item keyword is found. `union` alone gets it at 1:1, whereas
// `struct` alone is taken as the keyword and fails on the missing name: `union` is a keyword in
// Rust only by context.
const char kKeyword[] = "expected `struct`, `enum` or `union`";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, ParseErrorTest, ::testing::Values(
    //            123456789012345678901234567
    ErrorCase{T, "", kKeyword, "cs"},
    ErrorCase{T, "pub", kKeyword, "cs"},
    ErrorCase{T, "fn f() {}", kKeyword, "1:1"},
    ErrorCase{T, "union", kKeyword, "1:1"},
    ErrorCase{T, "#[a] pub(crate) trait X {}", kKeyword, "1:17"},
    ErrorCase{T, "struct", "expected identifier", "cs"},
    ErrorCase{T, "struct 1;", "expected identifier", "1:8"},
    ErrorCase{T, "struct S", "expected `{`, `(` or `;`", "cs"},
    ErrorCase{T, "struct S = 1;", "expected `{`, `(` or `;`", "1:10"},
    ErrorCase{T, "struct S where T: X", "expected `{` or `;`", "cs"},
    ErrorCase{T, "struct S(u8)", "expected `;`", "cs"},
    ErrorCase{T, "struct S(u8) where T: X", "expected `;`", "cs"},
    ErrorCase{T, "struct S; x", "unexpected token", "1:11"},
    ErrorCase{T, "struct S {} ;", "unexpected token", "1:13"},
    ErrorCase{T, "struct S<T", "expected `,` or `>`", "cs"},
    ErrorCase{T, "struct S<T U>;", "expected `,` or `>`", "1:12"},
    ErrorCase{T, "struct S<1>;", "expected generic parameter", "1:10"},
    ErrorCase{T, "struct S<const N>;", "expected `:`", "1:17"},
    ErrorCase{T, "struct S<const N: u8 = +>;", "expected expression", "1:24"},
    ErrorCase{T, "struct S<T: 1>;", "expected `,` or `>`", "1:13"},
    ErrorCase{T, "struct S<T> where T;", "expected `:`", "1:20"},
    ErrorCase{T, "struct S<T> where 'a 'b;", "expected `:`", "1:22"},
    ErrorCase{T, "struct S { a }", "expected `:`", "1:14"},
    ErrorCase{T, "struct S { a: }", "expected type", "1:15"},
    ErrorCase{T, "struct S { a: u8 b: u8 }", "expected `,`", "1:18"},
    ErrorCase{T, "struct S { #[x] }", "expected identifier", "1:17"},
    ErrorCase{T, "struct S { a: u8 = }", "expected expression", "1:20"},
    ErrorCase{T, "struct S { a: Vec<u8 }", "expected `,` or `>`", "1:22"},
    ErrorCase{T, "struct S { a: &'a }", "expected type", "1:19"},
    ErrorCase{T, "struct S { a: *u8 }", "expected `const` or `mut`", "1:16"},
    ErrorCase{T, "struct S { a: [u8; ] }", "expected expression", "1:20"},
    ErrorCase{T, "struct S { a: [u8 u16] }", "expected `;` or `]`", "1:19"},
    ErrorCase{T, "struct S { a: (u8 u16) }", "expected `,` or `)`", "1:19"},
    ErrorCase{T, "struct S { a: <T as Tr> }", "expected `::`", "1:25"},
    ErrorCase{T, "struct S { a: <T as Tr u8> }", "expected `>`", "1:24"},
    ErrorCase{T, "struct S { a: fn }", "expected `(`", "1:18"},
    ErrorCase{T, "struct S { a: unsafe u8 }", "expected `fn`", "1:22"},
    ErrorCase{T, "struct S { a: impl }", "expected trait or lifetime", "1:20"},
    ErrorCase{T, "struct S { a: 1 }", "expected type", "1:15"},
    ErrorCase{T, "struct S { a: {} }", "expected type", "1:15-1:16"},
    ErrorCase{T, "struct S(u8 u16);", "expected `,`", "1:13"},
    ErrorCase{T, "enum E", "expected `{`", "cs"},
    ErrorCase{T, "enum E(u8);", "expected `{`", "1:7-1:10"},
    ErrorCase{T, "enum E { A B }", "expected `,`", "1:12"},
    ErrorCase{T, "enum E { 1 }", "expected identifier", "1:10"},
    ErrorCase{T, "enum E { A = }", "expected expression", "1:14"},
    ErrorCase{T, "enum E { A = , B }", "expected expression", "1:14"},
    ErrorCase{T, "enum E { A = x as , B }", "expected type", "1:19"},
    ErrorCase{T, "enum E { A = |a: | a }", "expected type", "1:18"},
    ErrorCase{T, "enum E { A = |a: u8 b| a }", "expected `,` or `|`", "1:21"},
    ErrorCase{T, "enum E { A = f::<u8 }", "expected `,` or `>`", "1:21"},
    ErrorCase{T, "union U;", "expected `{`", "1:8"},
    ErrorCase{T, "union U { a }", "expected `:`", "1:13"}));

// Function items must have a body and must use up the whole input. In `fn f() {} fn g() {}` the
// first item ends at column 9, so the second `fn`, at column 11, is the unexpected token. In `fn
// f() where T {}` the predicate lacks its `:` when the body group comes, so the error takes the
// span of that group, columns 16 to 17.
INSTANTIATE_TEST_SUITE_P(Fns, ParseErrorTest, ::testing::Values(
    //            123456789012345678901234567
    ErrorCase{F, "struct S;", "expected `fn`", "1:1"},
    ErrorCase{F, "pub", "expected `fn`", "cs"},
    ErrorCase{F, "async const fn f() {}", "expected `fn`", "1:7"},
    ErrorCase{F, "fn f();", "expected `{`", "1:7"},
    ErrorCase{F, "fn f()", "expected `{`", "cs"},
    ErrorCase{F, "fn f() -> u8;", "expected `{`", "1:13"},
    ErrorCase{F, "fn f", "expected `(`", "cs"},
    ErrorCase{F, "fn () {}", "expected identifier", "1:4-1:5"},
    ErrorCase{F, "fn f<>[] {}", "expected `(`", "1:7-1:8"},
    ErrorCase{F, "fn f(x) {}", "expected `:`", "1:7"},
    ErrorCase{F, "fn f(x: ) {}", "expected type", "1:9"},
    ErrorCase{F, "fn f(: u8) {}", "expected pattern", "1:6"},
    ErrorCase{F, "fn f(a: u8 b: u8) {}", "expected `,`", "1:12"},
    ErrorCase{F, "fn f(&self: u8) {}", "expected `,`", "1:11"},
    ErrorCase{F, "fn f() -> {}", "expected type", "1:11-1:12"},
    ErrorCase{F, "fn f() where T {}", "expected `:`", "1:16-1:17"},
    ErrorCase{F, "fn f() {} fn g() {}", "unexpected token", "1:11"},
    ErrorCase{F, "fn f() { #![a b] }", "unexpected token", "1:15"}));
// clang-format on

// Builds `struct S { a: TYPE }` and similar inputs of any size without a lexer round.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  // The final length is known, so the loop appends without growing the buffer again: `Vec<`
  // repeated 20,000 times takes 80,000 bytes.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Owns its source because the text is built at run time, unlike the literals in ErrorCase. The
// name stands for the case in failure output, where the source would be far too long.
struct DepthCase {
  const char* name;
  std::string source;
  Entry entry;
};

// Nesting is bounded by nothing but the input: types, bounds, arguments, expressions, patterns
// and groups 20,000 levels deep parse on a 2 MiB stack (where recursing would overflow it) and
// print back exactly as they came (compared through the wire encoding, which does not recurse).
TEST(DepthTest, DeepNestingParsesAndPrintsBack) {
  const std::size_t n = 20000;
  // Counts levels made of real delimiters, which the lexer turns into nested groups, while `n`
  // counts levels written with plain tokens such as `&`, `<` or `*const`.
  const std::size_t g = 20000;
  // One copy of the repeated text is one level. With a count of 2, `arrays` would hold `[[u8; 1];
  // 1]` and `qualified paths` would hold `<<T as Tr>::C as Tr>::C`.
  const DepthCase cases[] = {
      {"references", "struct S { a: " + repeat("&", n) + "u8 }", T},
      {"generics", "struct S(" + repeat("Vec<", n) + "u8" + repeat(">", n) + ");", T},
      {"tuples", "struct S(" + repeat("(", g) + "u8," + repeat(")", g) + ");", T},
      {"arrays", "struct S(" + repeat("[", g) + "u8" + repeat("; 1]", g) + ");", T},
      {"pointers", "struct S(" + repeat("*const ", n) + "u8);", T},
      {"fn pointers", "struct S(" + repeat("for<'a> fn(&'a u8) -> ", n) + "u8);", T},
      {"trait objects", "struct S(" + repeat("Box<dyn Tr<", n) + "u8" + repeat(">>", n) + ");", T},
      {"fn sugar", "struct S(" + repeat("Fn(", g) + repeat(")", g) + ");", T},
      {"bindings", "struct S<T: " + repeat("Tr<Item: ", n) + "X" + repeat(">", n) + ">;", T},
      {"bounds", "struct S<T: " + repeat("(", g) + "Tr" + repeat(")", g) + ">;", T},
      {"const default", "struct S<const N: u8 = " + repeat("{", g) + "1" + repeat("}", g) + ">;",
       T},
      {"where", "struct S where " + repeat("Vec<", n) + "u8" + repeat(">", n) + ": Copy;", T},
      {"attribute", "struct S(#[deref(" + repeat("(", g) + repeat(")", g) + ")] u8);", T},
      {"qualified paths", "enum E { A = " + repeat("<", n) + "T" + repeat(" as Tr>::C", n) + " }",
       T},
      {"casts",
       "enum E { A = 1 as " + repeat("&", n) + "u8, B = (" + repeat("(", g) + "2" + repeat(")", g) +
           ") }",
       T},
      {"fn output", "fn f() -> " + repeat("&", n) + "u8 {}", F},
      {"fn pattern", "fn f(" + repeat("<", n) + "T" + repeat(" as Tr>::C", n) + ": u8) {}", F},
      {"fn body", "fn f() {" + repeat("{", g) + repeat("}", g) + "}", F},
  };
  for (const DepthCase& c : cases) {
    TestHost host;
    const TokenStream in = host.lex(c.source);
    ASSERT_FALSE(in.empty()) << c.name;
    TokenStream out;
    // Parsing, printing and the destruction of the parsed item happen on the 2 MiB stack, as the
    // item is local to the lambda, so a destructor that recursed would overflow there too.
    // Capturing by reference works because run_on_stack joins the thread before it returns, which
    // also makes `out` ready to read.
    kest::testing::run_on_stack(kest::testing::kSpawnedThreadStack, [&] {
      if (c.entry == T) {
        const auto target = parse_derive_target(in);
        // A failed ASSERT returns from the lambda and not from the test, so the loop goes on:
        // `out` stays empty and the comparison below fails for the same case. The streamed error
        // text is evaluated on failure, when there is an error to read.
        ASSERT_TRUE(target) << c.name << ": " << target.error().messages()[0].text;
        target->to_tokens(out);
      } else {
        const auto item = parse_fn_item(in);
        ASSERT_TRUE(item) << c.name << ": " << item.error().messages()[0].text;
        item->to_tokens(out);
      }
    });
    const auto printed = proc_macro::wire::encode(out), given = proc_macro::wire::encode(in);
    // Compares through EXPECT_TRUE rather than EXPECT_EQ so that a mismatch prints the case name
    // and not two encodings of tens of thousands of tokens.
    EXPECT_TRUE(printed.records == given.records && printed.text == given.text) << c.name;
  }
}

// Malformed deep input gets the message it gets when shallow, at the token where it goes wrong.
TEST(DepthTest, DeepMistakesGetTheirOrdinaryMessages) {
  // The table above has shallow relatives of these inputs. `Vec<` followed by nothing lacks an
  // argument and gives "expected `>`", whereas `Vec<u8` followed by nothing gives "expected `,` or
  // `>`", because a comma could follow the argument.
  const struct {
    std::string source;
    Entry entry;
    const char* message;
  } cases[] = {
      {"struct S { a: " + repeat("&", 100000) + " }", T, "expected type"},
      {"struct S { a: " + repeat("Vec<", 10000) + " }", T, "expected `>`"},
      {"struct S(" + repeat("(", 1000) + "u8 u8" + repeat(")", 1000) + ");", T,
       "expected `,` or `)`"},
      {"struct S where " + repeat("Vec<", 10000) + ";", T, "expected type"},
      {"enum E { A = " + repeat("<", 10000) + "T }", T, "expected `>`"},
      {"fn f(" + repeat("<", 10000) + "T: u8) {}", F, "expected `>`"},
  };
  for (const auto& c : cases) {
    TestHost host;
    const TokenStream in = host.lex(c.source);
    // Both parsers run here directly on the test's own thread. The one that is not judged meets a
    // foreign keyword at the start of the input, and its result is ignored.
    const auto target = parse_derive_target(in);
    const auto item = parse_fn_item(in);
    ASSERT_FALSE(c.entry == T ? target.has_value() : item.has_value()) << c.source.substr(0, 40);
    const Diagnostic& d = c.entry == T ? target.error() : item.error();
    EXPECT_EQ(d.messages()[0].text, c.message) << c.source.substr(0, 40);
  }
}

TEST(DepthTest, LongFlatInputIsNotNesting) {
  // Chains that the parser walks in loops: bounds, path segments, closures, casts, fields.
  const std::string sources[] = {
      "struct S<T: " + repeat("A + ", 20000) + "B>;",
      "struct S(" + repeat("a::", 20000) + "B);",
      "enum E { A = " + repeat("|a, b| ", 20000) + "0 }",
      "enum E { A = 1" + repeat(" as u8", 20000) + " }",
      "struct S { " + repeat("a: u8, ", 20000) + "}",
      "struct S where " + repeat("T: A, ", 20000) + ";",
  };
  // Success of the parse is the whole check for these inputs; nothing is printed back.
  for (const std::string& s : sources) {
    TestHost host;
    auto target = parse_derive_target(host.lex(s));
    EXPECT_TRUE(target) << s.substr(0, 40) << ": " << target.error().messages()[0].text;
  }
}

// Each row is lexed, has its placeholders swapped for invisible groups, and is parsed as a derive
// target. Two checks follow: the text of the fields or discriminants shows that the parser saw
// through the groups, and the rendered output shows that it kept them.
TEST(InvisibleDelimitersTest, FragmentsWhereTypesPathsBoundsAndExpressionsStand) {
  const struct {
    const char* source;
    // Entry N replaces each `__N` of the source, so one fragment can stand in several places:
    // `Vec<__0>, [__0; __1]` with `u8` and `3` becomes `Vec<u8>, [u8; 3]`. An empty string gives
    // an empty group, which is what a `$vis` that matched nothing leaves behind.
    std::vector<const char*> fragments;
    const char* fields;  // the fields' types, or the variants' discriminants
  } cases[] = {
      {"struct S(__0, u8);", {"Vec<u8>"}, "Vec < u8 > | u8"},
      {"struct S(__0::Assoc);", {"T"}, "T :: Assoc"},
      {"struct S(Vec<__0>, [__0; __1]);", {"u8", "3"}, "Vec < u8 > | [u8 ; 3]"},
      {"struct S { __0 a: u8 }", {"pub(crate)"}, "u8"},
      {"struct S { __0 a: u8 }", {""}, "u8"},
      {"struct S(__0 u8);", {"pub"}, "u8"},
      {"struct S<T: __0 + Copy>(T);", {"Clone + Send"}, "T"},
      {"struct S<T>(T) where __0: Copy;", {"Vec<T>"}, "T"},
      {"struct S<T>(T) where T: __0;", {"Iterator<Item = u8>"}, "T"},
      {"struct S<const N: usize = __0>;", {"{ 3 }"}, ""},
      {"enum E { A = __0, B = __1 as u8 }", {"1 + 2", "x"}, "1 + 2 | x as u8"},
      {"struct S { a: u8 = __0 }", {"a, b"}, "u8"},
      {"struct S(<T as __0>::X, Box<dyn __0 + Send>);",
       {"a::Tr"},
       "< T as a :: Tr >:: X | Box < dyn a :: Tr + Send >"},
      {"struct S(extern __0 fn());", {"\"C\""}, "extern \"C\" fn ()"},
      // `$lt:lifetime` in parameters, references, bounds, binders, arguments and predicates.
      {"struct S<__0, 'b: __0>(&__0 u8, &__0 mut &'b u8);", {"'a"}, "& 'a u8 | & 'a mut & 'b u8"},
      {"struct S<'b, __0: 'b + 'b, T: __0 + Copy>(T) where __0: 'b, T: __0;", {"'a"}, "T"},
      {"struct S(for<__0> fn(&__0 u8), Box<dyn for<__0> Fn(&__0 u8) + __0>, Cow<__0, str>);",
       {"'a"},
       "for < 'a > fn (& 'a u8) | Box < dyn for < 'a > Fn (& 'a u8) + 'a > | Cow < 'a , str >"},
      {"struct S<F: for<__0> Fn(&__0 u8)>(F) where for<__0> F: Fn(&__0 u8);", {"'a"}, "F"},
      // `$l:literal` (maybe negative) as a const argument and default, after a `-`.
      {"struct S<const N: isize = -__0, const M: i8 = __1>(B<-__0>, B<__1>, [u8; __0]);",
       {"3", "-1"},
       "B <- 3 > | B < - 1 > | [u8 ; 3]"},
      // `$p:path` as an attribute's path and in `pub(in ...)`.
      {"pub(in __0) struct S { pub(in __0) a: u8, #[__1(x)] #[__1 = 1] b: u8 }",
       {"crate::m", "a::b"},
       "u8 | u8"},
      {"enum E<__0> { A(&__0 u8), B = -__1 }", {"'a", "3"}, " | - 3"},
  };
  for (const auto& c : cases) {
    TestHost host;
    std::vector<TokenStream> fragments;
    for (const char* f : c.fragments) fragments.push_back(host.lex(f));
    const TokenStream in = with_fragments(host.lex(c.source), fragments);
    auto target = parse_derive_target(in);
    ASSERT_TRUE(target) << c.source << ": " << target.error().messages()[0].text;
    std::string found;
    if (target->kind == BodyKind::Enum) {
      for (std::size_t i = 0; i < target->variants.size(); ++i) {
        // A variant without a discriminant adds an empty string but still takes part in the
        // separators, so `A(&__0 u8), B = -__1` with `3` for `__1` gives ` | - 3`.
        found += (i ? " | " : "") + target->variants[i].discriminant.to_string();
      }
    } else {
      for (std::size_t i = 0; i < target->fields.size(); ++i) {
        found += (i ? " | " : "") + target->fields[i].ty.tokens.to_string();
      }
    }
    EXPECT_EQ(found, c.fields) << c.source;
    TokenStream out;
    target->to_tokens(out);
    // Compares with `in`, the stream after substitution. Unlike to_string, render shows the
    // invisible groups and the spans, so a group lost in printing would show here though it cannot
    // show in `found`.
    EXPECT_EQ(host.render(out), host.render(in)) << c.source;
  }
}

TEST(InvisibleDelimitersTest, FunctionFromMacroRules) {
  // `$vis fn $name($arg: $ty) -> $ret $body` with `extern $abi` and a `$body:block`.
  TestHost host;
  // The order fixes the numbers used below: `__0` is the visibility, `__1` the ABI, `__2` the
  // pattern, `__3` its type, `__4` the return type and `__5` the body.
  std::vector<TokenStream> fragments;
  for (const char* f : {"pub", "\"C\"", "(a, b)", "(u8, u8)", "Vec<u8>", "{ #![a] body(); }"}) {
    fragments.push_back(host.lex(f));
  }
  TokenStream body;
  // Wraps the body once here, and with_fragments wraps it again, so the parser meets a None group
  // inside a None group before it reaches the braces.
  body.push(Group(Delimiter::None, fragments[5]));
  fragments[5] = body;  // nested: a fragment passed on through a second macro
  const TokenStream in =
      with_fragments(host.lex("__0 extern __1 fn f(__2: __3) -> __4 __5"), fragments);
  auto item = parse_fn_item(in);
  ASSERT_TRUE(item) << item.error().messages()[0].text;
  EXPECT_EQ(item->sig.inputs.size(), 1u);
  // One entry for each invisible layer round the braces; both have to be kept for the body to
  // print back unchanged.
  EXPECT_EQ(item->block.fragment.groups.size(), 2u);
  EXPECT_EQ(item->block.inner_attrs.size(), 1u);
  EXPECT_EQ(item->block.stmts.to_string(), "body () ;");
  TokenStream out;
  item->to_tokens(out);
  EXPECT_EQ(host.render(out), host.render(in));
}

TEST(InvisibleDelimitersTest, LifetimeFragmentsInAFunctionSignature) {
  TestHost host;
  // The fragment stands in six places: as parameter, bound, and predicate, and in the receiver,
  // the argument type and the return type.
  const TokenStream in = with_fragments(
      host.lex("fn main<__0, T: __0>(&__0 self, x: &__0 T) -> &__0 T where __0: 'static { x }"),
      {host.lex("'a")});
  auto item = parse_fn_item(in);
  ASSERT_TRUE(item) << item.error().messages()[0].text;
  ASSERT_EQ(item->sig.inputs.size(), 2u);
  // Behind the `&` comes an invisible group and not a bare lifetime, and the parser still has to
  // find `self` after it.
  EXPECT_TRUE(item->sig.inputs[0].is_receiver);
  EXPECT_EQ(item->sig.generics.params.size(), 2u);
  TokenStream out;
  item->to_tokens(out);
  EXPECT_EQ(host.render(out), host.render(in));
}

TEST(InvisibleDelimitersTest, SplitGenericsKeepALifetimeFragment) {
  // The lifetime moves to the front and keeps its invisible group and spans.
  TestHost host;
  //                                          12345678901234567
  const TokenStream in = with_fragments(host.lex("struct S<T, __0>(T);"), {host.lex("'a")});
  auto target = parse_derive_target(in);
  ASSERT_TRUE(target) << target.error().messages()[0].text;
  const SplitGenerics split = split_for_impl(target->generics);
  TokenStream impl_generics, type_generics;
  split.impl_generics.to_tokens(impl_generics);
  split.type_generics.to_tokens(type_generics);
  // `<`, `T`, its comma and `>` keep their columns 9, 10, 11 and 16. The fragment was lexed on its
  // own, so `'a` sits at 1:1 and 1:2, and its group has call-site delimiters because
  // with_fragments gives it no span. The lifetime was last and had no comma after it, so the comma
  // that now follows it is new and has the call site's span.
  EXPECT_EQ(host.render(impl_generics), "<@1:9 ⟦@cs '@1:1a@1:2 ⟧@cs ,@cs T@1:10 ,@1:11 >@1:16");
  EXPECT_EQ(host.render(type_generics), "<@1:9 ⟦@cs '@1:1a@1:2 ⟧@cs ,@cs T@1:10 ,@1:11 >@1:16");
}

TEST(InvisibleDelimitersTest, FragmentsThatDoNotHoldTheNodeAreRefused) {
  // An invisible group stands for a node only when it holds exactly that node.
  const struct {
    // In the first row `'a` alone would fit the parameter slot, but `'b` is left over, so the
    // group as a whole is refused. In the last row the failure shows up as a missing item keyword
    // and not as a bad path.
    const char* source;
    const char* fragment;
    const char* message;
  } cases[] = {
      {"struct S<__0>;", "'a 'b", "expected generic parameter"},
      {"struct S(#[__0(x)] u8);", "a b", "unexpected token"},
      {"pub(in __0) struct S;", "a + b", "expected `struct`, `enum` or `union`"},
  };
  for (const auto& c : cases) {
    TestHost host;
    const auto target =
        parse_derive_target(with_fragments(host.lex(c.source), {host.lex(c.fragment)}));
    ASSERT_FALSE(target) << c.source;
    EXPECT_EQ(target.error().messages()[0].text, c.message) << c.source;
  }
}

TEST(InvisibleDelimitersTest, FragmentBodyAfterAWhereClause) {
  // A `$body:block` right after a where clause, with and without its trailing comma; a predicate
  // that starts with a fragment still parses.
  for (const char* source : {"fn f<T>() where T: Copy, __0", "fn f<T>() where T: Copy __0",
                             "fn f<T>() where __1: Copy, __0"}) {
    TestHost host;
    const std::vector<TokenStream> fragments = {host.lex("{ g(); }"), host.lex("Vec<T>")};
    // After the clause an invisible group may open another predicate or be the body. In the third
    // source `__1` is followed by `:` and becomes a predicate, while `__0` holds the braces and
    // ends the clause.
    const TokenStream in = with_fragments(host.lex(source), fragments);
    auto item = parse_fn_item(in);
    ASSERT_TRUE(item) << source << ": " << item.error().messages()[0].text;
    EXPECT_EQ(item->block.stmts.to_string(), "g () ;") << source;
    TokenStream out;
    item->to_tokens(out);
    EXPECT_EQ(host.render(out), host.render(in)) << source;
  }
}

}  // namespace
}  // namespace kest::syntax
