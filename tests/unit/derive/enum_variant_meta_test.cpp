/*
 * Checks the derive that gives an enum two methods, one returning a variant's index and one its
 * name. Each test expands a source text with `expand` and compares the rendered tokens, either
 * whole or by searching for a fragment where the rest is not of interest. The expected text is put
 * together from shared pieces around the match arms and the name list, which change with the enum.
 * The generated name method calls the index method and uses the result to index a static array, so
 * arms and names must be in the same order.
 */
#include "kest_derive/src/enum_variant_meta.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/derive/expand.hpp"

namespace kest_derive::enum_variant_meta {
namespace {

using kest::testing::compile_error;
using kest::testing::expand;
using kest::testing::TestHost;

// Stops right after `match` because the matched expression differs: `self` for an enum with
// variants, `*self` for one without.
const char kIndexHead[] =
    "pub@cs fn@cs enum_variant_index@cs (@cs &@cs self@cs )@cs -@cs>@cs usize@cs {@cs match@cs ";
const char kNameHead[] =
    "pub@cs fn@cs enum_variant_name@cs (@cs &@cs self@cs )@cs -@cs>@cs &@cs '@csstatic@cs str@cs "
    "{@cs static@cs variants@cs :@cs &@cs [@cs &@cs str@cs ]@cs =@cs &@cs [@cs ";
// Starts by closing the name array, so the quoted names go directly before it, and ends with the
// brace that closes the impl.
const char kNameTail[] =
    "]@cs ;@cs let@cs index@cs =@cs self@cs .@cs enum_variant_index@cs (@cs )@cs ;@cs variants@cs "
    "[@cs index@cs ]@cs }@cs }@cs";

// Each variant gives one arm and one string: `Circle` is arm 0 and the first name, `Square` arm 1
// and the second. Both lists end in a trailing comma.
TEST(EnumVariantMetaTest, ArmsAndNamesInDeclarationOrder) {
  TestHost host;
  //                       123456789012345678901234567890
  EXPECT_EQ(expand(host, derive_enum_variant_meta, "enum Shape { Circle, Square }"),
            std::string("impl@cs Shape@1:6 {@cs ") + kIndexHead +
                "self@cs {@cs "
                "Shape@1:6 :@cs:@cs Circle@1:14 {@cs .@cs.@cs }@cs =@cs>@cs 0usize@cs ,@cs "
                "Shape@1:6 :@cs:@cs Square@1:22 {@cs .@cs.@cs }@cs =@cs>@cs 1usize@cs ,@cs "
                "}@cs }@cs " +
                kNameHead + "\"Circle\"@cs ,@cs \"Square\"@cs ,@cs " + kNameTail);
}

// Rust does not accept a match without arms on a reference, so `self` has to be dereferenced
// first. The name method is still written, with an empty array.
TEST(EnumVariantMetaTest, EnumWithoutVariantsMatchesOnTheDereferencedSelf) {
  TestHost host;
  EXPECT_EQ(expand(host, derive_enum_variant_meta, "enum Never {}"),
            std::string("impl@cs Never@1:6 {@cs ") + kIndexHead + "*@cs self@cs {@cs }@cs }@cs " +
                kNameHead + kNameTail);
}

TEST(EnumVariantMetaTest, VariantShapesDiscriminantsAndAttributesDoNotMatter) {
  TestHost host;
  //                    1234567890123456789012345678901234567890123456789012345678
  const char* source = "#[repr(u8)] enum E { #[x] A = 5, B(u8, u16), C { c: u8 } }";
  const std::string out = expand(host, derive_enum_variant_meta, source);
  // The index is the position, not the discriminant: `A = 5` still gets `0usize`. The pattern `{
  // .. }` fits unit, tuple and struct variants alike, so the arms need no case for the shape.
  EXPECT_NE(out.find("{@cs E@1:18 :@cs:@cs A@1:27 {@cs .@cs.@cs }@cs =@cs>@cs 0usize@cs ,@cs "
                     "E@1:18 :@cs:@cs B@1:34 {@cs .@cs.@cs }@cs =@cs>@cs 1usize@cs ,@cs "
                     "E@1:18 :@cs:@cs C@1:46 {@cs .@cs.@cs }@cs =@cs>@cs 2usize@cs ,@cs }@cs"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("repr"), std::string::npos);
  // The generated code has no attributes of its own, so any `#` would have been copied from the
  // input.
  EXPECT_EQ(out.find("#"), std::string::npos);
}

TEST(EnumVariantMetaTest, RawVariantIsCopiedRawAndNamedWithItsPrefix) {
  TestHost host;
  const std::string out = expand(host, derive_enum_variant_meta, "enum K { r#type, Ünï }");
  EXPECT_NE(out.find("K@1:6 :@cs:@cs r#type@1:10 {@cs"), std::string::npos) << out;
  EXPECT_NE(out.find("K@1:6 :@cs:@cs Ünï@1:18 {@cs"), std::string::npos) << out;
  EXPECT_NE(out.find("[@cs \"r#type\"@cs ,@cs \"Ünï\"@cs ,@cs ]@cs ;@cs"), std::string::npos)
      << out;
}

TEST(EnumVariantMetaTest, GenericEnumKeepsItsSplitGenerics) {
  TestHost host;
  //                    12345678901234567890123456789012345678901234567
  const char* source = "pub enum E<'a, T: 'a = u8> where T: Copy { A(&'a T) }";
  const std::string out = expand(host, derive_enum_variant_meta, source);
  // `T: 'a = u8` loses its default in the impl generics and its bound as well after the type name.
  // The lifetime is already first, so every comma keeps its source position.
  EXPECT_EQ(out.rfind("impl@cs <@1:11 '@1:12a@1:13 ,@1:14 T@1:16 :@1:17 '@1:19a@1:20 >@1:26 "
                      "E@1:10 <@1:11 '@1:12a@1:13 ,@1:14 T@1:16 >@1:26 where@1:28 T@1:34 :@1:35 "
                      "Copy@1:37 {@cs pub@cs",
                      0),
            0u)
      << out;
  // The arms name the enum by its bare identifier.
  EXPECT_NE(out.find("{@cs E@1:10 :@cs:@cs A@1:44 {@cs"), std::string::npos) << out;
}

TEST(EnumVariantMetaTest, StructsAndUnionsAreRefused) {
  for (const char* source :
       {"struct S;", "struct S(u8);", "struct S { a: u8 }", "union U { a: u8 }"}) {
    TestHost host;
    // No span is passed, so the error is expected at the call site whatever the shape of the
    // refused item.
    EXPECT_EQ(expand(host, derive_enum_variant_meta, source),
              compile_error("Only enums are supported"))
        << source;
  }
}

TEST(EnumVariantMetaTest, ParseErrorComesFirst) {
  TestHost host;
  // The source is wrong in two ways, a struct and a field without a type. Only the parse error may
  // be reported, so parsing has to come before the check for an enum.
  const std::string out = expand(host, derive_enum_variant_meta, "struct S { a: }");
  EXPECT_NE(out.find("compile_error"), std::string::npos);
  EXPECT_EQ(out.find("Only enums are supported"), std::string::npos) << out;
}

}  // namespace
}  // namespace kest_derive::enum_variant_meta
