// The split of generics for an impl, where clauses, and the printing rules for what generators
// add (call-site commas, colons and separators).

#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;

// Works for any node with a to_tokens member, including the views that a split returns. The
// rendering shows each token with its span, so a test sees whether a token was kept from the input
// or added at the call site.
template <class Node>
std::string render(const TestHost& host, const Node& node) {
  TokenStream out;
  node.to_tokens(out);
  return host.render(out);
}

// The two expected strings are renderings with spans. Both are empty where no generics are to be
// printed.
struct SplitCase {
  const char* source;
  const char* impl_generics;
  const char* type_generics;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, LifetimesFirstDefaultsDroppedCommasKept) {
  TestHost host;
  auto target = parse_derive_target(host.lex(GetParam().source));
  ASSERT_TRUE(target);
  // The split refers to target's generics, so target must stay alive while the parts are printed.
  const SplitGenerics split = split_for_impl(target->generics);
  EXPECT_EQ(render(host, split.impl_generics), GetParam().impl_generics);
  EXPECT_EQ(render(host, split.type_generics), GetParam().type_generics);
}

// In the third case `'a` and `'b` move ahead of `T` and `U`. `'a` brings its comma from column 15,
// `'b` was last and had none, so it gets one at the call site, and `U` keeps its comma from column
// 18 as a trailing one. The type generics repeat the parameters without bounds, defaults or the
// `const` and its type. An empty `<>` prints nothing, the same as no generics at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        // Each parameter keeps its own input comma; the comma after `'a` is its own.
        //         123456789012345678901234567890123456789012345678
        SplitCase{"struct W<T: Clone = u8, 'a, const N: usize = 3>;",
                  "<@1:9 '@1:25a@1:26 ,@1:27 T@1:10 :@1:11 Clone@1:13 ,@1:23 const@1:29 N@1:35 "
                  ":@1:36 usize@1:38 >@1:47",
                  "<@1:9 '@1:25a@1:26 ,@1:27 T@1:10 ,@1:23 N@1:35 >@1:47"},
        // The last lifetime moved before a parameter has no comma: one at the call site.
        //         12345678901234
        SplitCase{"struct W<T, 'a>;", "<@1:9 '@1:13a@1:14 ,@cs T@1:10 ,@1:11 >@1:15",
                  "<@1:9 '@1:13a@1:14 ,@cs T@1:10 ,@1:11 >@1:15"},
        //         12345678901234567890123
        SplitCase{"struct W<T, 'a, U, 'b>;",
                  "<@1:9 '@1:13a@1:14 ,@1:15 '@1:20b@1:21 ,@cs T@1:10 ,@1:11 U@1:17 ,@1:18 >@1:22",
                  "<@1:9 '@1:13a@1:14 ,@1:15 '@1:20b@1:21 ,@cs T@1:10 ,@1:11 U@1:17 ,@1:18 >@1:22"},
        // A colon with empty bounds is dropped.
        //         123456789012345678901234567
        SplitCase{"struct W<'a:, T:, U: Copy>;",
                  "<@1:9 '@1:10a@1:11 ,@1:13 T@1:15 ,@1:17 U@1:19 :@1:20 Copy@1:22 >@1:26",
                  "<@1:9 '@1:10a@1:11 ,@1:13 T@1:15 ,@1:17 U@1:19 >@1:26"},
        // Lifetime bounds are kept; attributes are kept in impl generics only. The input `<`
        // is joint (a `#` follows it) and stays so.
        //         1234567890123456789012345678901234567890
        SplitCase{"struct W<#[cfg(a)] 'a: 'b, #[cfg(b)] T>;",
                  "<@1:9#@1:10 [@1:11 cfg@1:12 (@1:15 a@1:16 )@1:17 ]@1:18 '@1:20a@1:21 :@1:22 "
                  "'@1:24b@1:25 ,@1:26 #@1:28 [@1:29 cfg@1:30 (@1:33 b@1:34 )@1:35 ]@1:36 "
                  "T@1:38 >@1:39",
                  "<@1:9'@1:20a@1:21 ,@1:26 T@1:38 >@1:39"},
        SplitCase{"struct W;", "", ""}, SplitCase{"struct W<>;", "", ""}));

TEST(SplitTest, WhereClauseIsTheParsedOne) {
  TestHost host;
  auto with = parse_derive_target(host.lex("struct S<T>(T) where T: Copy;"));
  auto without = parse_derive_target(host.lex("struct S<T>(T);"));
  ASSERT_TRUE(with && without);
  // The pointers are compared, not the contents: the split hands out the address of the parsed
  // clause, and null when there is none.
  EXPECT_EQ(split_for_impl(with->generics).where_clause, &*with->generics.where_clause);
  EXPECT_EQ(split_for_impl(without->generics).where_clause, nullptr);
}

TEST(SplitTest, ParametersAddedByAGeneratorGetCallSiteTokens) {
  TestHost host;
  auto target = parse_derive_target(host.lex("struct S<T, 'a>;"));
  ASSERT_TRUE(target);
  // A copy is changed here as a generator would do it. With both angle brackets removed, printing
  // has to supply them at the call site.
  Generics g = target->generics;
  g.lt.reset();
  g.gt.reset();
  auto& t = std::get<TypeParam>(g.params[0].param);
  t.bounds = host.lex("Clone");  // bounds without a colon
  // The impl form moves `'a` to the front and adds the missing colon before the bounds. The colon
  // and the brackets are new and so at the call site, while `Clone` keeps the position 1:1 from
  // its own lexing.
  EXPECT_EQ(render(host, ImplGenerics{&g}),
            "<@cs '@1:13a@1:14 ,@cs T@1:10 :@cs Clone@1:1 ,@1:11 >@cs");
  // Printing the plain Generics keeps the parameters in their stored order and adds no colon, so
  // only the brackets are filled in.
  EXPECT_EQ(render(host, g), "<@cs T@1:10 Clone@1:1 ,@1:11 '@1:13a@1:14 >@cs");
}

TEST(WhereClauseTest, PrintsNothingWithoutPredicates) {
  TestHost host;
  auto target = parse_derive_target(host.lex("struct S<T> where { t: T }"));
  ASSERT_TRUE(target);
  // The clause exists although `where` is followed straight by the body. Printing must therefore
  // look at the predicates and not at the presence of the clause.
  ASSERT_TRUE(target->generics.where_clause);
  TokenStream out;
  // One stream collects a parsed clause without predicates, a null pointer and a fresh clause, so
  // a stray `where` from any of them would make it non-empty.
  where_to_tokens(&*target->generics.where_clause, out);
  where_to_tokens(nullptr, out);
  WhereClause::fresh().to_tokens(out);
  EXPECT_TRUE(out.empty());
}

TEST(WhereClauseTest, PushAddsACommaOnlyWhereOneIsMissing) {
  TestHost host;
  //                                         1234567890123456789012345
  auto plain = parse_derive_target(host.lex("struct S<T> where T: A {}"));
  auto trailing = parse_derive_target(host.lex("struct S<T> where T: A, {}"));
  auto predicate = parse_where_predicate(host.lex("U: B"));
  ASSERT_TRUE(plain && trailing && predicate);

  // The clause is copied, so the pushes leave the parsed target as it was.
  WhereClause w = *plain->generics.where_clause;
  EXPECT_EQ(render(host, w), "where@1:13 T@1:19 :@1:20 A@1:22");
  // The parsed predicate `T: A` has no comma after it, so one is added at the call site before the
  // new predicate.
  w.push(*predicate);
  EXPECT_EQ(render(host, w), "where@1:13 T@1:19 :@1:20 A@1:22 ,@cs U@1:1 :@1:2 B@1:4");

  WhereClause t = *trailing->generics.where_clause;
  // The source already has a comma at column 23, which then serves as the separator. Adding
  // another would give two in a row.
  t.push(*predicate);
  EXPECT_EQ(render(host, t), "where@1:13 T@1:19 :@1:20 A@1:22 ,@1:23 U@1:1 :@1:2 B@1:4");

  WhereClause f = WhereClause::fresh();
  // The first push into an empty clause adds no comma, the second adds one. The clause never ends
  // in a comma of its own making.
  f.push(*predicate);
  f.push(*predicate);
  EXPECT_EQ(render(host, f), "where@cs U@1:1 :@1:2 B@1:4 ,@cs U@1:1 :@1:2 B@1:4");
}

TEST(WherePredicateTest, ParsesExactlyOnePredicate) {
  TestHost host;
  // The accepted forms include a lifetime predicate, a `for<'a>` binder, a qualified path and `T:`
  // with no bounds at all.
  for (const char* ok : {"T: Clone + 'a", "'a: 'b + 'c", "for<'a> &'a T: Fn(&'a u8)",
                         "T:", "<T as Tr>::X: Copy", "Vec<T>: Sized"}) {
    auto p = parse_where_predicate(host.lex(ok));
    ASSERT_TRUE(p) << ok;
    // The predicate keeps its whole source as tokens, so nothing may be dropped or rearranged.
    EXPECT_EQ(p->tokens.to_string(), host.lex(ok).to_string());
  }
  auto two = parse_where_predicate(host.lex("T: A, U: B"));
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().messages()[0].text, "unexpected token");
  // The first predicate ends before the comma at column 5, and that comma is the first token left
  // over.
  EXPECT_EQ(host.render_span(two.error().messages()[0].start), "1:5");
  auto empty = parse_where_predicate(TokenStream());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().messages()[0].text, "expected type");
  // An empty stream has no token to point at, so the error lies at the call site.
  EXPECT_EQ(host.render_span(empty.error().messages()[0].start), "cs");
}

struct IsIdentCase {
  const char* path;
  const char* text;
  bool expected;
};

// is_ident holds for a path of one plain segment whose name matches exactly. A leading `::`, a
// second segment or generic arguments rule it out. The comparison respects case and counts the
// `r#` prefix as part of the name, so `r#deref` is not `deref`.
TEST(PathTest, IsIdent) {
  const IsIdentCase cases[] = {
      {"deref", "deref", true},       {"r#deref", "deref", false}, {"r#deref", "r#deref", true},
      {"a::deref", "deref", false},   {"::deref", "deref", false}, {"deref<T>", "deref", false},
      {"deref::<T>", "deref", false}, {"Deref", "deref", false},   {"deref", "Deref", false},
  };
  for (const IsIdentCase& c : cases) {
    TestHost host;
    auto path = parse_path(host.lex(c.path));
    ASSERT_TRUE(path) << c.path;
    EXPECT_EQ(path->is_ident(c.text), c.expected) << c.path << " vs " << c.text;
  }
}

TEST(PathTest, ParsesSegmentsWithArguments) {
  TestHost host;
  //                               12345678901234567
  auto path = parse_path(host.lex("::a::b<T>::c::<U>"));
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->leading_colon);
  ASSERT_EQ(path->segments.size(), 3u);
  // Arguments belong to their segment and keep their angle brackets. In `c::<U>` the `::` at
  // columns 13 and 14 is part of the arguments as well, and is not counted as a separator between
  // segments, which is why there are three segments.
  EXPECT_EQ(host.render(path->segments[1].arguments), "<@1:7 T@1:8 >@1:9");
  EXPECT_EQ(host.render(path->segments[2].arguments), ":@1:13:@1:14<@1:15 U@1:16 >@1:17");
  EXPECT_EQ(render(host, *path),
            ":@1:1:@1:2 a@1:3 :@1:4:@1:5 b@1:6 <@1:7 T@1:8 >@1:9:@1:10:@1:11 c@1:12 :@1:13:@1:14"
            "<@1:15 U@1:16 >@1:17");

  auto fn_sugar = parse_path_segment(host.lex("FnMut(u8) -> u16"));
  ASSERT_TRUE(fn_sugar);
  // The parenthesised inputs and the return type of the `Fn` sugar are held together as the
  // arguments of one segment.
  EXPECT_EQ(fn_sugar->arguments.to_string(), "(u8) -> u16");
}

// A path stops before a separator that no segment follows, so `a::` reports the first colon at
// column 2. A single segment stops there too, which is why `a::b` fails at the same column when
// parsed as a segment. `a<T` runs out of input inside the arguments and is reported at the call
// site.
TEST(PathTest, LeftOverTokensAreAnError) {
  const struct {
    const char* source;
    bool segment;
    const char* message;
    const char* span;
  } cases[] = {
      {"a b", false, "unexpected token", "1:3"},       {"a::", false, "unexpected token", "1:2"},
      {"a::b", true, "unexpected token", "1:2"},       {"", false, "expected identifier", "cs"},
      {"<T>::a", false, "expected identifier", "1:1"}, {"a<T", false, "expected `,` or `>`", "cs"},
  };
  for (const auto& c : cases) {
    TestHost host;
    const TokenStream in = host.lex(c.source);
    // The parse result is a temporary that dies with this statement, so the diagnostic is stored
    // by value. Its error is taken unchecked, so every source in the table has to be one that
    // fails.
    Diagnostic d = c.segment ? parse_path_segment(in).error() : parse_path(in).error();
    ASSERT_EQ(d.messages().size(), 1u);
    EXPECT_EQ(d.messages()[0].text, c.message) << c.source;
    EXPECT_EQ(host.render_span(d.messages()[0].start), c.span) << c.source;
  }
}

TEST(PathTest, FragmentInInvisibleDelimitersIsLookedThrough) {
  TestHost host;
  TokenStream in;
  // The whole path is a single None group here, and both of its segments must still be found.
  in.push(Group(Delimiter::None, host.lex("a::b")));
  auto path = parse_path(in);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->segments.size(), 2u);
}

TEST(PathTest, PushSegmentInsertsASeparatorOnlyWhereNeeded) {
  TestHost host;
  // A default Span renders as `cs`, so this segment is told apart from anything that was lexed.
  const PathSegment b{Ident("b", Span()), {}};

  Path empty;
  // No separator goes before the first segment of an empty path.
  empty.push_segment(b);
  EXPECT_EQ(render(host, empty), "b@cs");

  Path rooted;
  rooted.leading_colon = PathSep::at();
  // The leading `::` already separates, so the segment follows it directly.
  rooted.push_segment(b);
  EXPECT_EQ(render(host, rooted), ":@cs:@cs b@cs");

  auto one = parse_path(host.lex("a"));
  ASSERT_TRUE(one);
  // `a` has no separator after it, so a `::` is added at the call site.
  one->push_segment(b);
  EXPECT_EQ(render(host, *one), "a@1:1 :@cs:@cs b@cs");

  Path ends_in_sep = *parse_path(host.lex("a"));
  // The path is made to end in a separator with span 1:1. The push must use that one, and the span
  // in the result shows that it was not replaced or doubled.
  ends_in_sep.segments.push_punct(PathSep::at(ends_in_sep.segments[0].ident.span()));
  ends_in_sep.push_segment(b);
  EXPECT_EQ(render(host, ends_in_sep), "a@1:1 :@1:1:@1:1 b@cs");
}

TEST(IndexTest, PositionsUpToTheLastIndexFit) {
  TestHost host;
  EXPECT_EQ(render(host, index_from_position(0)), "0@cs");
  // 4294967294 is one below the largest 32-bit unsigned value and the highest position allowed.
  EXPECT_EQ(render(host, index_from_position(4294967294u)), "4294967294@cs");
  // The exception is caught by hand because its message is checked too. If nothing is thrown,
  // ADD_FAILURE reports it.
  try {
    index_from_position(4294967295u);
    ADD_FAILURE() << "no panic";
  } catch (const proc_macro::Panic& p) {
    EXPECT_EQ(p.message(), "assertion failed: position < u32::MAX as usize");
  }
  // The low 32 bits of 2 to the power 40 are zero, so a check made after narrowing to 32 bits
  // would accept this position as index 0.
  EXPECT_THROW(index_from_position(std::size_t{1} << 40), proc_macro::Panic);
}

TEST(MemberTest, IdentifierOrIndex) {
  TestHost host;
  const TokenStream in = host.lex("r#type");
  // A named member keeps its raw prefix and its input span, while an index made from a position is
  // at the call site.
  EXPECT_EQ(render(host, Member{*in[0].ident()}), "r#type@1:1");
  EXPECT_EQ(render(host, Member{index_from_position(3)}), "3@cs");
}

// Two leading spaces put the first token at column 3, so a span taken from the start of the line
// would show. Only that first token counts: `#` for an attribute, else `pub` or the keyword, and
// `pub(crate)` gives no range up to its closing parenthesis.
TEST(DeriveTargetTest, WholeSpanIsTheFirstPrintedToken) {
  TestHost host;
  const struct {
    const char* source;
    const char* span;
  } cases[] = {{"  #[a] pub struct S;", "1:3"},
               {"  pub(crate) struct S;", "1:3"},
               {"  enum E {}", "1:3"},
               {"  union U { a: u8 }", "1:3"}};
  for (const auto& c : cases) {
    auto target = parse_derive_target(host.lex(c.source));
    ASSERT_TRUE(target) << c.source;
    EXPECT_EQ(host.render_span(target->whole_span()), c.span) << c.source;
  }
}

}  // namespace
}  // namespace kest::syntax
