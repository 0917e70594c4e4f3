#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;

// The attributes of the only field of `struct S { ATTRS a: u8 }`.
std::vector<Attribute> field_attrs(TestHost& host, const std::string& attrs) {
  // The attribute text is spliced in before the field, so one string may hold several attributes
  // or none.
  auto target = parse_derive_target(host.lex("struct S { " + attrs + " a: u8 }"));
  if (!target) {
    // ADD_FAILURE records the error and lets the function go on, which the ASSERT macros can't do
    // here because they return void. The caller's size check then sees an empty vector and ends
    // the test.
    ADD_FAILURE() << attrs << ": " << target.error().messages()[0].text;
    return {};
  }
  // The vector is copied out because target dies on return.
  return target->fields[0].attrs;
}

// The strings hold the to_string form of the tokens, not the source text. A Bare attribute has an
// empty rest.
struct FormCase {
  const char* attr;
  MetaForm form;
  const char* path;
  const char* rest;  // the list group, or the value after `=`
};

TEST(AttributeTest, Forms) {
  const FormCase cases[] = {
      {"#[a]", MetaForm::Bare, "a", ""},
      {"#[a::b]", MetaForm::Bare, "a :: b", ""},
      {"#[::a]", MetaForm::Bare, ":: a", ""},
      {"#[r#deref]", MetaForm::Bare, "r#deref", ""},
      {"#[a(x, y)]", MetaForm::List, "a", "(x , y)"},
      {"#[a[x]]", MetaForm::List, "a", "[x]"},
      {"#[a{x}]", MetaForm::List, "a", "{x}"},
      {"#[a()]", MetaForm::List, "a", "()"},
      {"#[unsafe(no_mangle)]", MetaForm::List, "unsafe", "(no_mangle)"},
      {"#[a = 1]", MetaForm::NameValue, "a", "1"},
      {"#[doc = include_str!(\"x\")]", MetaForm::NameValue, "doc", "include_str ! (\"x\")"},
  };
  for (const FormCase& c : cases) {
    TestHost host;
    auto attrs = field_attrs(host, c.attr);
    // Needed before attrs[0], which would be out of range if the helper had failed.
    ASSERT_EQ(attrs.size(), 1u) << c.attr;
    const Attribute& a = attrs[0];
    EXPECT_EQ(a.style(), AttrStyle::Outer);
    EXPECT_EQ(a.form, c.form) << c.attr;
    TokenStream path;
    a.path.to_tokens(path);
    EXPECT_EQ(path.to_string(), c.path) << c.attr;
    // The list is dereferenced for the List form alone, since the optional group is not expected
    // in the other forms. Wrapping it in a TokenStream prints its delimiters too, so `#[a[x]]`
    // gives `[x]` and stays distinct from `(x)`.
    const std::string rest = c.form == MetaForm::List        ? TokenStream({*a.list}).to_string()
                             : c.form == MetaForm::NameValue ? a.value.to_string()
                                                             : "";
    EXPECT_EQ(rest, c.rest) << c.attr;
    // Printing the attribute must give back the tokens it was parsed from, whichever form was
    // chosen.
    TokenStream printed;
    a.to_tokens(printed);
    EXPECT_EQ(printed.to_string(), host.lex(c.attr).to_string());
  }
}

TEST(AttributeTest, InnerAttributesOfABody) {
  TestHost host;
  auto item = parse_fn_item(host.lex("fn f() { #![allow(x)] #![doc = \"d\"] g(); }"));
  ASSERT_TRUE(item);
  // Both `#![...]` attributes are taken out of the body, so stmts below starts at `g`.
  ASSERT_EQ(item->block.inner_attrs.size(), 2u);
  EXPECT_EQ(item->block.inner_attrs[0].style(), AttrStyle::Inner);
  EXPECT_EQ(item->block.inner_attrs[1].form, MetaForm::NameValue);
  EXPECT_EQ(item->block.stmts.to_string(), "g () ;");
}

TEST(AttributeTest, MetaFragmentInInvisibleDelimiters) {
  // `#[$m]` with `$m:meta` matched to `doc = "x"`.
  TestHost host;
  TokenStream brackets;
  // The None group has no visible delimiter, yet it is one token tree inside the brackets. The
  // parser has to look into it to find the path `doc` and the `=`.
  brackets.push(Group(Delimiter::None, host.lex("doc = \"x\"")));
  TokenStream in = host.lex("struct S;");
  TokenStream target;
  target.push(Punct('#', Spacing::Alone));
  target.push(Group(Delimiter::Bracket, brackets));
  // The stream is assembled by hand as `#`, the bracket group, then `struct S;`.
  target.extend(in);
  auto parsed = parse_derive_target(target);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->attrs[0].path.is_ident("doc"));
  EXPECT_EQ(parsed->attrs[0].form, MetaForm::NameValue);
}

// An attribute with no arguments yields its path. Anything after the path is refused, even an
// empty list such as `#[deref()]`.
TEST(AttributeTest, RequireBare) {
  const struct {
    const char* attr;
    const char* span;  // empty: accepted
  } cases[] = {
      {"#[deref]", ""},       {"#[deref(x)]", "1:8"},  {"#[deref()]", "1:8"}, {"#[deref[]]", "1:8"},
      {"#[deref{x}]", "1:8"}, {"#[deref = 1]", "1:9"}, {"#[deref=1]", "1:8"},
  };
  for (const auto& c : cases) {
    TestHost host;
    auto target = parse_derive_target(host.lex(std::string(c.attr) + " struct S;"));
    ASSERT_TRUE(target) << c.attr;
    auto bare = target->attrs[0].require_bare();
    if (*c.span == '\0') {
      ASSERT_TRUE(bare) << c.attr;
      // The result is a pointer into target, not a copy, so it is usable only while target lives.
      EXPECT_EQ(*bare, &target->attrs[0].path);
      continue;
    }
    ASSERT_FALSE(bare) << c.attr;
    const auto& messages = bare.error().messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "unexpected token in attribute");
    // The error points at the first token after the path: in `#[deref = 1]` the `=` stands at
    // column 9, and without the space at column 8. For a list it is the opening delimiter alone,
    // so `#[deref(x)]` gives `1:8` and not a range up to the closing one.
    EXPECT_EQ(host.render_span(messages[0].start), c.span) << c.attr;
    EXPECT_EQ(messages[0].end, messages[0].start);
  }
}

// When the brackets end too early, the closing bracket is the place reported: `#[a =]` lacks a
// value and points at `]` in column 6. A token left over after a complete attribute is reported
// itself, as `y` at column 8 in `#[a(x) y]`.
TEST(AttributeTest, MalformedAttributes) {
  const struct {
    const char* attr;
    const char* message;
    const char* span;
  } cases[] = {
      {"#[]", "expected identifier", "1:3"},    {"#[1]", "expected identifier", "1:3"},
      {"#[a b]", "unexpected token", "1:5"},    {"#[a(x) y]", "unexpected token", "1:8"},
      {"#[a =]", "expected expression", "1:6"}, {"#[a::]", "expected identifier", "1:6"},
  };
  for (const auto& c : cases) {
    TestHost host;
    auto target = parse_derive_target(host.lex(std::string(c.attr) + " struct S;"));
    ASSERT_FALSE(target) << c.attr;
    EXPECT_EQ(target.error().messages()[0].text, c.message) << c.attr;
    EXPECT_EQ(host.render_span(target.error().messages()[0].start), c.span) << c.attr;
  }
}

}  // namespace
}  // namespace kest::syntax
