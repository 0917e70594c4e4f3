#include "kest_derive/src/derefs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "tests/unit/derive/expand.hpp"
#include "tests/unit/syntax/syntax_test_util.hpp"

namespace kest_derive::derefs {
namespace {

using kest::testing::compile_error;
using kest::testing::expand;
using kest::testing::TestHost;

// The fixed head `impl ::core::ops::TRAIT for`, all at the call site.
std::string head(const std::string& trait) {
  // The result ends in a space, so an expectation carries straight on with the type's name.
  return "impl@cs :@cs:@cs core@cs :@cs:@cs ops@cs :@cs:@cs " + trait + "@cs for@cs ";
}

// Only the struct's name and the field's type keep source positions: `S` at column 8 and `u8` at
// column 10. `->` shows as `-@cs>@cs` because each punctuation character is a token with its own
// span.
TEST(DerefTest, PositionalFieldWithoutGenerics) {
  TestHost host;
  EXPECT_EQ(expand(host, derive_deref, "struct S(u8);"),
            head("Deref") +
                "S@1:8 {@cs type@cs Target@cs =@cs u8@1:10 ;@cs fn@cs deref@cs (@cs &@cs self@cs "
                ")@cs -@cs>@cs &@cs Self@cs :@cs:@cs Target@cs {@cs &@cs self@cs .@cs 0@cs }@cs "
                "}@cs");
}

// No `type Target` appears here: the method returns `Self::Target`, which the type's `Deref` impl
// has to supply.
TEST(DerefMutTest, PositionalFieldWithoutGenerics) {
  TestHost host;
  EXPECT_EQ(expand(host, derive_deref_mut, "struct S(u8);"),
            head("DerefMut") +
                "S@1:8 {@cs fn@cs deref_mut@cs (@cs &@cs mut@cs self@cs )@cs -@cs>@cs &@cs mut@cs "
                "Self@cs :@cs:@cs Target@cs {@cs &@cs mut@cs self@cs .@cs 0@cs }@cs }@cs");
}

// The member after `self.` is the field's own identifier, so it stays raw and points at column 28;
// a rebuilt name would show `@cs` or lose its `r#`.
TEST(DerefTest, MarkedNamedFieldKeepsItsSpanAndRawness) {
  TestHost host;
  //                       1234567890123456789012345678901234567
  const char* source = "struct S { a: u8, #[deref] r#type: Vec<u8> }";
  EXPECT_EQ(expand(host, derive_deref, source),
            head("Deref") +
                "S@1:8 {@cs type@cs Target@cs =@cs Vec@1:36 <@1:39 u8@1:40 >@1:42 ;@cs fn@cs "
                "deref@cs (@cs &@cs self@cs )@cs -@cs>@cs &@cs Self@cs :@cs:@cs Target@cs {@cs "
                "&@cs self@cs .@cs r#type@1:28 }@cs }@cs");
}

// Positions count from zero, so the marked second field becomes `.1`. The index has no token in
// the source to borrow a span from, hence `1@cs`.
TEST(DerefTest, MarkedPositionalFieldIsItsIndex) {
  TestHost host;
  EXPECT_EQ(expand(host, derive_deref_mut, "struct S(u8, #[deref] u16);"),
            head("DerefMut") +
                "S@1:8 {@cs fn@cs deref_mut@cs (@cs &@cs mut@cs self@cs )@cs -@cs>@cs &@cs mut@cs "
                "Self@cs :@cs:@cs Target@cs {@cs &@cs mut@cs self@cs .@cs 1@cs }@cs }@cs");
}

TEST(DerefTest, GenericsAreSplitAndWhereClauseCopied) {
  TestHost host;
  //                    1234567890123456789012345678901234567890123456789012345
  const char* source = "struct W<T: Clone = u8, 'a, const N: usize = 2>(&'a [T; N]) where T: Copy;";
  // Cut just before the trait path, leaving only `impl` and its parameter list. Commas travel with
  // the parameter they followed: the one at 1:27 stays behind `'a` and the one at 1:23 behind `T`,
  // though their order is now reversed.
  const std::string out = expand(host, derive_deref, source);
  // Lifetimes first, defaults dropped, a call-site comma where the reordering needs one.
  EXPECT_EQ(out.substr(0, out.find(" :@cs:@cs core")),
            "impl@cs <@1:9 '@1:25a@1:26 ,@1:27 T@1:10 :@1:11 Clone@1:13 ,@1:23 const@1:29 N@1:35 "
            ":@1:36 usize@1:38 >@1:47");
  // From the type's name to the body, the parameters are mere arguments: `T` loses its bound and
  // `N` its `const` and type, while the where clause is copied with its spans.
  const std::string after_name = out.substr(out.find("W@1:8"));
  EXPECT_EQ(after_name.substr(0, after_name.find(" {@cs")),
            "W@1:8 <@1:9 '@1:25a@1:26 ,@1:27 T@1:10 ,@1:23 N@1:35 >@1:47 where@1:61 T@1:67 :@1:68 "
            "Copy@1:70");
}

// `'a` is last in the source and has no comma of its own, so moving it ahead of `T` needs a new
// one at the call site. `T` keeps its comma from 1:11, which ends up trailing before `>`.
TEST(DerefTest, LifetimeMovedFirstGetsACallSiteComma) {
  TestHost host;
  //                    123456789012345678901234
  const char* source = "struct W<T, 'a>(&'a T);";
  const std::string out = expand(host, derive_deref, source);
  EXPECT_NE(out.find("impl@cs <@1:9 '@1:13a@1:14 ,@cs T@1:10 ,@1:11 >@1:15 :@cs:@cs core"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("W@1:8 <@1:9 '@1:13a@1:14 ,@cs T@1:10 ,@1:11 >@1:15 {@cs"), std::string::npos)
      << out;
}

// A bare `where` is legal Rust, but it must not be copied: the body's brace has to follow `>`
// directly.
TEST(DerefTest, WhereClauseWithoutPredicatesWritesNothing) {
  TestHost host;
  const std::string out = expand(host, derive_deref, "struct S<T> where { t: T }");
  EXPECT_EQ(out.find("where"), std::string::npos);
  EXPECT_NE(out.find("S@1:8 <@1:9 T@1:10 >@1:11 {@cs"), std::string::npos);
}

// Failures, each in both derives; `{}` in the message is the trait name.
struct FailureCase {
  const char* source;
  const char* message;
  const char* start;  // span of the path and `!`
  const char* end;    // span of the braces and literal; empty: same as start
};

// Each case runs through both derives, which must agree on the span and, apart from the trait
// name, on the message.
class DerefFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DerefFailureTest, GivesCompileErrorAtItsSpan) {
  const FailureCase& c = GetParam();
  for (bool is_mut : {false, true}) {
    TestHost host;
    std::string message = c.message;
    // Messages without `{}`, such as the duplicate and malformed marker ones, are the same for
    // both traits and stay unchanged.
    if (auto at = message.find("{}"); at != std::string::npos) {
      message.replace(at, 2, is_mut ? "DerefMut" : "Deref");
    }
    const std::string out =
        is_mut ? expand(host, derive_deref_mut, c.source) : expand(host, derive_deref, c.source);
    EXPECT_EQ(out, compile_error(message, c.start, c.end)) << c.source;
  }
}

const char kMultiField[] =
    "deriving {} on multi-field structs requires one field to have the `#[deref]` attribute";
const char kDuplicate[] = "`#[deref]` attribute can only be used on a single field";

// Columns count from 1. In the first duplicate case the second `#` is at 28 and its brackets run
// from 29 to 35, giving `1:28` and `1:29-1:35`. Malformed markers are reported at the first token
// after `deref`: the `=` of `#[deref = 1]` is at 31. That marker is also the second one, which
// shows that its form is checked before it counts as a duplicate.
INSTANTIATE_TEST_SUITE_P(
    Cases, DerefFailureTest,
    ::testing::Values(
        FailureCase{"enum E { A(u8) }", "{} can only be derived on structs", "cs", ""},
        FailureCase{"union U { a: u8 }", "{} can only be derived on structs", "cs", ""},
        FailureCase{"struct S;", "{} cannot be derived on field-less structs", "cs", ""},
        FailureCase{"struct S {}", "{} cannot be derived on field-less structs", "cs", ""},
        FailureCase{"struct S();", "{} cannot be derived on field-less structs", "cs", ""},
        FailureCase{"struct S { a: u8, b: u8 }", kMultiField, "cs", ""},
        // Not markers: raw `r#deref`, a two-segment path, another case.
        FailureCase{"struct S { #[r#deref] a: u8, #[x::deref] #[Deref] b: u8 }", kMultiField, "cs",
                    ""},
        //           123456789012345678901234567890123456789
        FailureCase{"struct S { #[deref] a: u8, #[deref] b: u8 }", kDuplicate, "1:28", "1:29-1:35"},
        FailureCase{"struct S(#[deref] #[deref] u8, u8);", kDuplicate, "1:19", "1:20-1:26"},
        // Three markers: only the second is reported.
        FailureCase{"struct S(#[deref] u8, #[deref] u8, #[deref] u8);", kDuplicate, "1:23",
                    "1:24-1:30"},
        // The form test comes before the duplicate test, in scan order.
        FailureCase{"struct S(#[deref] u8, #[deref = 1] u8);", "unexpected token in attribute",
                    "1:31", ""},
        FailureCase{"struct S(#[deref()] u8, #[deref] u8);", "unexpected token in attribute",
                    "1:17", ""},
        FailureCase{"struct S(#[deref[x]] u8, u8);", "unexpected token in attribute", "1:17", ""}));

TEST(DerefTest, MarkerThroughMacroRulesFragments) {
  // `#[$p]` and `#[$p(x)]` with `$p:path` = `deref`, and `#[$m]` with `$m:meta` = `deref`.
  TestHost host;
  // `__0` in the source stands for the first fragment in the list, here the tokens of `deref`.
  const auto expand_with = [&](const char* source) {
    return host.render(
        derive_deref(kest::syntax::testing::with_fragments(host.lex(source), {host.lex("deref")})));
  };
  const std::string chosen = expand_with("struct S(u8, #[__0] u16);");
  // A marker that arrives as a fragment must still count, so the second field is chosen. With
  // `(x)` behind it, it is recognised and then rejected at the parenthesis in column 15.
  EXPECT_NE(chosen.find("self@cs .@cs 1@cs"), std::string::npos) << chosen;
  //                                    1234567890123456
  EXPECT_EQ(expand_with("struct S(#[__0(x)] u8, u8);"),
            compile_error("unexpected token in attribute", "1:15"));
}

// With a single field there is nothing to choose, so markers that would fail on a multi-field
// struct, malformed or repeated, still give an impl.
TEST(DerefTest, OneFieldIgnoresItsAttributes) {
  for (const char* source : {"struct S(#[deref(x)] u8);", "struct S(#[deref = 1] u8);",
                             "struct S(#[deref] #[deref] u8);"}) {
    TestHost host;
    const std::string out = expand(host, derive_deref, source);
    // `rfind` with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("impl@cs", 0), 0u) << source << " gave " << out;
  }
}

TEST(GetDerefFieldTest, BothDerivesChooseTheSameField) {
  TestHost host;
  auto target = kest::syntax::parse_derive_target(host.lex("struct S { a: u8, #[deref] b: u16 }"));
  ASSERT_TRUE(target);
  for (bool is_mut : {false, true}) {
    auto field = get_deref_field(*target, is_mut);
    ASSERT_TRUE(field);
    // Compares addresses: the type returned is a pointer into `target`, not a copy, so `target`
    // must outlive the result.
    EXPECT_EQ(field->second, &target->fields[1].ty);
    kest::proc_macro::TokenStream member;
    field->first.to_tokens(member);
    EXPECT_EQ(host.render(member), "b@1:28");
  }
}

TEST(ToMemberTest, PositionalFieldGetsUnsuffixedIndexAtCallSite) {
  TestHost host;
  auto target = kest::syntax::parse_derive_target(host.lex("struct S(u8);"));
  ASSERT_TRUE(target);
  kest::proc_macro::TokenStream member;
  // The index comes from the position passed in, not from the field: 7 is written although the
  // struct has one field.
  to_member(target->fields[0], 7).to_tokens(member);
  EXPECT_EQ(host.render(member), "7@cs");
}

TEST(ToMemberTest, PositionBeyondFieldIndexRangePanics) {
  TestHost host;
  auto target = kest::syntax::parse_derive_target(host.lex("struct S(u8);"));
  ASSERT_TRUE(target);
  // 4294967294 is the largest index accepted; the next value, the maximum of 32 unsigned bits,
  // panics rather than giving a compile error.
  EXPECT_NO_THROW(to_member(target->fields[0], 4294967294u));
  EXPECT_THROW(to_member(target->fields[0], 4294967295u), kest::proc_macro::Panic);
}

}  // namespace
}  // namespace kest_derive::derefs
