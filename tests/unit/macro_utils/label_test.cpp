#include "kest_macro_utils/src/label.hpp"

#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "syntax/builder.hpp"
#include "tests/unit/test_host.hpp"

namespace kest_macro_utils::label {
namespace {

using kest::syntax::Path;
using kest::syntax::TokenBuilder;
using kest::testing::TestHost;

// The trait paths the label derive passes, every token at the call site.
Path relative_path() {
  TokenBuilder b;
  b.ident("kest_app").path_sep().ident("AppLabel");
  return kest::syntax::parse_path(std::move(b).finish()).value();
}
Path absolute_path() {
  TokenBuilder b;
  b.path_sep().ident("kest").path_sep().ident("app").path_sep().ident("AppLabel");
  return kest::syntax::parse_path(std::move(b).finish()).value();
}
const char kRelative[] = "kest_app@cs :@cs:@cs AppLabel@cs";
const char kAbsolute[] = ":@cs:@cs kest@cs :@cs:@cs app@cs :@cs:@cs AppLabel@cs";

// `Self: 'static + Send + Sync + Clone + Eq + Debug + Hash`, absolute paths, at the call site.
const char kPredicate[] =
    "Self@cs :@cs '@csstatic@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Send@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs marker@cs :@cs:@cs Sync@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs clone@cs :@cs:@cs Clone@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs cmp@cs :@cs:@cs Eq@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs fmt@cs :@cs:@cs Debug@cs "
    "+@cs :@cs:@cs core@cs :@cs:@cs hash@cs :@cs:@cs Hash@cs";

// The whole output around `impl_head`, which runs from `impl` to where the label predicate
// starts.
std::string expected_impl(const std::string& impl_head, const std::string& trait) {
  return "const@cs _@cs :@cs (@cs )@cs =@cs {@cs extern@cs crate@cs alloc@cs ;@cs " + impl_head +
         kPredicate +
         " {@cs fn@cs dyn_clone@cs (@cs &@cs self@cs )@cs -@cs>@cs alloc@cs :@cs:@cs boxed@cs "
         ":@cs:@cs Box@cs <@cs dyn@cs " +
         trait +
         " >@cs {@cs alloc@cs :@cs:@cs boxed@cs :@cs:@cs Box@cs :@cs:@cs new@cs (@cs :@cs:@cs "
         "core@cs :@cs:@cs clone@cs :@cs:@cs Clone@cs :@cs:@cs clone@cs (@cs self@cs )@cs )@cs "
         "}@cs }@cs }@cs ;@cs";
}

TEST(DeriveLabelTest, StructsAndEnumsGetTheImplementation) {
  struct Case {
    const char* source;
    bool absolute;
    // From `impl` up to the label predicate, the trait path written as `TRAIT`.
    const char* impl_head;
  };
  const Case cases[] = {
      // A fresh `where` at the call site, the predicate alone.
      {"struct Marker;", false, "impl@cs TRAIT for@cs Marker@1:8 where@cs "},
      {"struct Empty {}", true, "impl@cs TRAIT for@cs Empty@1:8 where@cs "},
      {"enum Never {}", false, "impl@cs TRAIT for@cs Never@1:6 where@cs "},
      // Attributes and visibility stay out of the output.
      //  1234567890123456789012345678901234567890
      {"#[derive(Clone)] pub enum E { A, B(u8) }", true, "impl@cs TRAIT for@cs E@1:27 where@cs "},
      //  12345678901234567890123456789012345678
      {"struct Wrapper<T>(T);", false,
       "impl@cs <@1:15 T@1:16 >@1:17 TRAIT for@cs Wrapper@1:8 <@1:15 T@1:16 >@1:17 where@cs "},
      // The input's where clause with a call-site comma before the predicate.
      {"struct Wrapper<T>(T) where T: Copy;", false,
       "impl@cs <@1:15 T@1:16 >@1:17 TRAIT for@cs Wrapper@1:8 <@1:15 T@1:16 >@1:17 where@1:22 "
       "T@1:28 :@1:29 Copy@1:31 ,@cs "},
      // The input's own trailing comma (joint, as `,;` was lexed), and no second one.
      {"struct Wrapper<T>(T) where T: Copy,;", false,
       "impl@cs <@1:15 T@1:16 >@1:17 TRAIT for@cs Wrapper@1:8 <@1:15 T@1:16 >@1:17 where@1:22 "
       "T@1:28 :@1:29 Copy@1:31 ,@1:35"},
      // A bare `where` is the input's, followed directly by the predicate.
      {"struct Wrapper<T>(T) where;", false,
       "impl@cs <@1:15 T@1:16 >@1:17 TRAIT for@cs Wrapper@1:8 <@1:15 T@1:16 >@1:17 where@1:22 "},
      // Split generics: lifetimes first, bounds kept in the impl, defaults dropped.
      //  1234567890123456789012345678901234567890123456789012345678901234
      {"pub struct N<T: Clone = u8, 'a> { a: &'a T } ", true,
       "impl@cs <@1:13 '@1:29a@1:30 ,@cs T@1:14 :@1:15 Clone@1:17 ,@1:27 >@1:31 TRAIT for@cs "
       "N@1:12 <@1:13 '@1:29a@1:30 ,@cs T@1:14 ,@1:27 >@1:31 where@cs "},
      {"enum E<T> where T: Copy { A(T) }", false,
       "impl@cs <@1:7 T@1:8 >@1:9 TRAIT for@cs E@1:6 <@1:7 T@1:8 >@1:9 where@1:11 T@1:17 "
       ":@1:18 Copy@1:20 ,@cs "},
  };
  for (const Case& c : cases) {
    TestHost host;
    auto target = kest::syntax::parse_derive_target(host.lex(c.source));
    ASSERT_TRUE(target.has_value()) << c.source;
    const std::string trait = c.absolute ? kAbsolute : kRelative;
    std::string head = c.impl_head;
    head.replace(head.find("TRAIT"), 5, trait);
    const Path path = c.absolute ? absolute_path() : relative_path();
    EXPECT_EQ(host.render(derive_label(std::move(target).value(), "AppLabel", path)),
              expected_impl(head, trait))
        << c.source;
  }
}

TEST(DeriveLabelTest, UnionIsAnsweredAtTheSpanOfItsFirstToken) {
  struct Case {
    const char* source;
    const char* trait_name;
    const char* span;
  };
  const Case cases[] = {
      {"union U { a: u8 }", "AppLabel", "1:1"},
      {"pub(crate) union U { a: u8 }", "AppLabel", "1:1"},
      {"#[repr(C)] #[allow(dead_code)] pub union U { a: u8 }", "AppLabel", "1:1"},
      {"/// A union.\n/// More.\npub union U { a: u8 }", "AppLabel", "1:1"},
      {"\n  union U<T: Copy> where T: Clone { a: T }", "AppLabel", "2:3"},
      {"\n pub union U { a: u8 }", "OtherLabel", "2:2"},
  };
  for (const Case& c : cases) {
    TestHost host;
    auto target = kest::syntax::parse_derive_target(host.lex(c.source));
    ASSERT_TRUE(target.has_value()) << c.source;
    const std::string s = c.span;
    EXPECT_EQ(host.render(derive_label(std::move(target).value(), c.trait_name, absolute_path())),
              ":@" + s + ":@" + s + " core@" + s + " :@" + s + ":@" + s + " compile_error@" + s +
                  " !@" + s + " (@" + s + " \"Cannot derive " + c.trait_name +
                  " for unions.\"@cs )@" + s + " ;@" + s)
        << c.source;
  }
}

}  // namespace
}  // namespace kest_macro_utils::label
