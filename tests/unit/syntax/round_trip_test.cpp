// Round trip of accepted items: parse, check what the parse found, print, and compare with the
// input token for token (text, spacing, spans, group structure and group spans).

#include <gtest/gtest.h>

#include <string>

#include "syntax/ast.hpp"
#include "tests/unit/syntax/syntax_test_util.hpp"
#include "tests/unit/test_host.hpp"

namespace kest::syntax {
namespace {

using kest::testing::TestHost;
using testing::same_tokens;
using testing::summary;

// One row of a table, used by both suites below. There is no field for the expected print, since
// the printed tokens are compared with the lexed source itself, so a new row needs only the input
// and the structure the parser should find in it.
struct Case {
  // Holds a complete item, because it is lexed and parsed by itself. Spacing between operator
  // characters matters here: it becomes the joint or alone state of each punctuation token, which
  // the round trip compares.
  const char* source;
  // Compared as exact text, so spaces count. A " ; " stands where the parser split a list, while a
  // comma it left inside one part stays " , ". In the row for B, "(u8 , u8) ; pub (crate) u16"
  // shows that the first parentheses were kept whole as a tuple type and that the next field began
  // after them.
  const char* summary;  // see syntax_test_util.hpp
};

// Builds the text for a failed parse. The host must be the one that lexed the input, because a
// span is only a handle into that host's list of locations.
std::string failure(const TestHost& host, const Diagnostic& d) {
  // Takes the first message alone, so a diagnostic with several is shortened to its first. It must
  // hold at least one, as front() on an empty container is undefined.
  const Message& m = d.messages().front();
  // The position is a line and column in the row's source. A span on the name in "struct F;" reads
  // "1:8", and one on the whole body of "struct G {}" reads "1:10-1:11", because a group's span is
  // shown as a range.
  return m.text + " at " + host.render_span(m.start);
}

// Adds nothing to its base and exists to tie one table to one test body. A TEST_P runs for each
// parameter set instantiated on its fixture, so sharing a fixture with the function items would
// send their rows through the wrong parser.
class DeriveTargetRoundTrip : public ::testing::TestWithParam<Case> {};

// Two independent properties are checked for each row. The summary shows how the parser divided
// the item, and the print shows that nothing was lost on the way. Either alone would miss errors:
// a parser that kept the whole input as one run could print it perfectly, and a correct summary
// says nothing about a dropped trailing comma.
TEST_P(DeriveTargetRoundTrip, ParsesAndPrintsItsInput) {
  // A new host for each row makes span handles start again from 1, so rows don't affect each
  // other. It has to live until the end of the test, because rendering looks up the recorded
  // locations.
  TestHost host;
  // Kept unchanged as the expected value for the last check. On a lex error, lex() records a test
  // failure and returns an empty stream, so the test still goes on to the parser.
  const TokenStream in = host.lex(GetParam().source);
  // The result holds either the parsed item or a Diagnostic. The same entry point takes structs,
  // enums and unions, and the item's kind decides which part of it the summary reads.
  auto target = parse_derive_target(in);
  // Has to be an ASSERT, since it leaves the test before the lines below dereference the result.
  // The streamed text is evaluated only on failure, so error() is not called on a successful
  // parse.
  ASSERT_TRUE(target) << failure(host, target.error());
  // An EXPECT, so the print is still checked after a mismatch. The commas are the hard part: in D2
  // the default "a < b" ends at the comma and a third field follows, while in D1 the comma in
  // "foo::<A, B>()" belongs to the expression and the field goes on.
  EXPECT_EQ(summary(*target), GetParam().summary);
  TokenStream out;
  // Printing must restore what the summary omits or moves. For "struct C<T>(T) where T: Copy;" the
  // summary puts the where clause before the fields, but the tokens must come out with the clause
  // after them and with the final semicolon.
  target->to_tokens(out);
  // Spans take part in the comparison, so a token that is built anew with another span fails even
  // when its text is right. On failure the printed stream comes first and the input second, each
  // with positions, which makes such a difference visible.
  EXPECT_TRUE(same_tokens(out, in)) << host.render(out) << "\n" << host.render(in);
}

// clang-format off
const Case kTargets[] = {
    {"struct F;",
     "struct F"},
    {"struct G {}",
     "struct G {}"},
    {"struct H();",
     "struct H ()"},
    {"struct I { a: u8, }",
     "struct I {a: u8}"},
    {"struct J(u8,);",
     "struct J (u8)"},
    {"#[derive(Clone)] #[doc = \"x\"] pub(in crate::a) struct A;",
     "# [derive (Clone)] # [doc = \"x\"] pub (in crate :: a) struct A"},
    {"pub(crate) struct S { pub a: u8, pub(super) b: u16, pub(in crate::m) c: u32, pub(self) d: u8 }",
     "pub (crate) struct S {pub a: u8 ; pub (super) b: u16 ; pub (in crate :: m) c: u32 ; pub (self) d: u8}"},
    {"struct B(pub (u8, u8), pub(crate) u16, pub(self) u32, pub(super) u64, pub(in super::x) i8, pub crate::X);",
     "struct B (pub (u8 , u8) ; pub (crate) u16 ; pub (self) u32 ; pub (super) u64 ; pub (in super :: x) i8 ; pub crate :: X)"},
    {"struct A<'a: 'b + 'c, 'b, #[cfg(x)] T: ?Sized + for<'x> Fn(&'x u8) -> u8 + 'a = dyn Send, U:, V: Tr +, const N: usize = { 3 + 1 }, const M: i32 = -1, const K: bool = true, const P: u8 = crate::X>;",
     "struct A<'a: 'b + 'c ; 'b ; # [cfg (x)] T: ? Sized + for < 'x > Fn (& 'x u8) -> u8 + 'a = dyn Send ; U:  ; V: Tr + ; const N: usize = {3 + 1} ; const M: i32 = - 1 ; const K: bool = true ; const P: u8 = crate :: X>"},
    {"struct A2<'a:, T: 'a + Copy, const N: usize, W = u8>(T);",
     "struct A2<'a:  ; T: 'a + Copy ; const N: usize ; W = u8> (T)"},
    {"struct W<T> where T: Iterator<Item = u8, Item2: Clone, Gat<'a> = u8>, for<'x> &'x T: Into<u8>, 'a: 'b + 'c, Vec<Vec<T>>: Sized, <T as Tr<A, B>>::Assoc: Clone, <T>::X:, [T; N]: Copy, (): , { a: T }",
     "struct W<T> where T : Iterator < Item = u8 , Item2 : Clone , Gat < 'a > = u8 > ; for < 'x > & 'x T : Into < u8 > ; 'a : 'b + 'c ; Vec < Vec < T >>: Sized ; < T as Tr < A , B >>:: Assoc : Clone ; < T >:: X : ; [T ; N] : Copy ; () : {a: T}"},
    {"struct C<T>(T) where T: Copy;",
     "struct C<T> where T : Copy (T)"},
    {"struct D<T> where T: Copy;",
     "struct D<T> where T : Copy"},
    {"struct E where;",
     "struct E where"},
    {"struct E2<T> where T: Copy, {}",
     "struct E2<T> where T : Copy {}"},
    {"struct T1<'a, T> { a: &'a mut T, b: *const T, c: *mut [u8], d: &&T, e: &'static str, f: &mut &'a T }",
     "struct T1<'a ; T> {a: & 'a mut T ; b: * const T ; c: * mut [u8] ; d: && T ; e: & 'static str ; f: & mut & 'a T}"},
    {"struct T2 { d: [T; N * 2], e: (), f: (T,), g: (A, B), h: (T), i: [[u8; 2]; 3], j: [u8; { N + 1 }], k: [u8; N], l: ((), ((),)) }",
     "struct T2 {d: [T ; N * 2] ; e: () ; f: (T ,) ; g: (A , B) ; h: (T) ; i: [[u8 ; 2] ; 3] ; j: [u8 ; {N + 1}] ; k: [u8 ; N] ; l: (() , (() ,))}"},
    {"struct T3 { i: for<'x> unsafe extern \"C\" fn(x: &'x u8, _: u8, ...) -> T, z: fn() -> !, al: extern fn(), am: unsafe fn(u8) -> u8, c: [fn(u8) -> u8; 3], d: fn(#[attr] u8, Vec<u8>) }",
     "struct T3 {i: for < 'x > unsafe extern \"C\" fn (x : & 'x u8 , _ : u8 , ...) -> T ; z: fn () -> ! ; al: extern fn () ; am: unsafe fn (u8) -> u8 ; c: [fn (u8) -> u8 ; 3] ; d: fn (# [attr] u8 , Vec < u8 >)}"},
    {"struct T4<'a> { j: dyn A + B + 'a, k: Box<dyn for<'x> Fn(&'x u8)>, l: Box<impl Trait + 'a>, m: Box<Trait + Send>, ah: &'a dyn Fn() -> u8, ai: Box<dyn Fn(u8) -> u8 + Send + Sync>, an: Box<dyn ~const Tr + async Fn()>, o: &(dyn A + Send), p: Box<dyn ?Sized + (Tr) + 'a>, aj: impl use<'a, T> + Send, q: Box<dyn for<'x> Tr<'x> +> }",
     "struct T4<'a> {j: dyn A + B + 'a ; k: Box < dyn for < 'x > Fn (& 'x u8) > ; l: Box < impl Trait + 'a > ; m: Box < Trait + Send > ; ah: & 'a dyn Fn () -> u8 ; ai: Box < dyn Fn (u8) -> u8 + Send + Sync > ; an: Box < dyn ~ const Tr + async Fn () > ; o: & (dyn A + Send) ; p: Box < dyn ? Sized + (Tr) + 'a > ; aj: impl use < 'a , T > + Send ; q: Box < dyn for < 'x > Tr < 'x > +>}"},
    {"struct T5 { n: !, o: _, p: m!(x), q: path::m![y], r: m!{z}, s: Vec<m!()> }",
     "struct T5 {n: ! ; o: _ ; p: m ! (x) ; q: path :: m ! [y] ; r: m ! {z} ; s: Vec < m ! () >}"},
    {"struct T6 { s: ::std::vec::Vec<u8>, t: self::X, u: super::Y, v: crate::Z, w: Self, x: Vec::<u8>, y: <Vec<T> as IntoIterator>::Item, z: <T>::X, q: <T as a::Tr<A, B>>::X<u8>::Y, r: <<T as A>::B as C>::D }",
     "struct T6 {s: :: std :: vec :: Vec < u8 > ; t: self :: X ; u: super :: Y ; v: crate :: Z ; w: Self ; x: Vec ::< u8 > ; y: < Vec < T > as IntoIterator >:: Item ; z: < T >:: X ; q: < T as a :: Tr < A , B >>:: X < u8 >:: Y ; r: << T as A >:: B as C >:: D}"},
    {"struct T7<'a> { aa: Foo<-1, { N }, 'a, 'static, 3, 'c', true>, ab: Vec<Vec<Vec<u8>>>, ac: HashMap<K, V>, ad: Box<dyn Iterator<Item = u8> + 'a>, ae: T::method(..), af: Box<dyn Tr<method(..): Send>>, ag: Foo<Item<'a> = u8, Item: Clone + 'a>, ah: Foo<N = 3, M = { 4 }>, ai: Foo<>, aj: Foo<fn() -> u8>, ak: Foo<[u8; 3], (u8,), &'a u8, *const u8, dyn A, impl B, !, _> }",
     "struct T7<'a> {aa: Foo <- 1 , {N} , 'a , 'static , 3 , 'c' , true > ; ab: Vec < Vec < Vec < u8 >>> ; ac: HashMap < K , V > ; ad: Box < dyn Iterator < Item = u8 > + 'a > ; ae: T :: method (..) ; af: Box < dyn Tr < method (..) : Send >> ; ag: Foo < Item < 'a > = u8 , Item : Clone + 'a > ; ah: Foo < N = 3 , M = {4} > ; ai: Foo <> ; aj: Foo < fn () -> u8 > ; ak: Foo < [u8 ; 3] , (u8 ,) , & 'a u8 , * const u8 , dyn A , impl B , !, _ >}"},
    {"struct D1 { ab: u8 = 5, ac: Vec<u8> = foo::<A, B>(), ad: u8 = <T as Tr<A, B>>::X, ae: u8 = x as Foo<A, B>, af: fn(u8) = |a, b| a + b, ag: u8 = 1 << 2 < 3, ah: u8 = a <<= b, ai: u8 }",
     "struct D1 {ab: u8 = 5 ; ac: Vec < u8 > = foo ::< A , B > () ; ad: u8 = < T as Tr < A , B >>:: X ; ae: u8 = x as Foo < A , B > ; af: fn (u8) = | a , b | a + b ; ag: u8 = 1 << 2 < 3 ; ah: u8 = a <<= b ; ai: u8}"},
    {"struct D2(u8 = 1, #[a] pub u16 = a < b, u32 = S { a, b }.a);",
     "struct D2 (u8 = 1 ; # [a] pub u16 = a < b ; u32 = S {a , b} . a)"},
    {"enum K { A, B(u8), C { a: u8 }, D = 1, E = foo(a, b), F = |a, b| a, G = a < b, }",
     "enum K {A ; B (u8) ; C {a: u8} ; D = 1 ; E = foo (a , b) ; F = | a , b | a ; G = a < b}"},
    {"enum L where Self: Sized {}",
     "enum L where Self : Sized {}"},
    {"enum R { #[doc = \"x\"] A = 1 as u8 as isize, B = -(2), C = { 3 }, D = X::<A, B>::Y, E = <u8 as Into<u16>>::into(1) as isize, F = if a < b { 1 } else { 2 }, G = ||1, H = move |x: Vec<u8>, y| -> u8 { 1 }, I = 'a: loop { break 'a 1 }, J = async move {}, K = a || b, L = a | b, M = a |= b, N = x.f::<A, B>(), O = #[attr] |a, b| a, P = for<'a> |a: &'a u8, b| a, Q = |(a, b): (u8, u16), Foo::<X, Y> { c }| c, R = a.b.0.await?, S = m!(a, b), T = a as Vec<u8> < b, U = x < <T as A<B, C>>::D }",
     "enum R {# [doc = \"x\"] A = 1 as u8 as isize ; B = - (2) ; C = {3} ; D = X ::< A , B >:: Y ; E = < u8 as Into < u16 >>:: into (1) as isize ; F = if a < b {1} else {2} ; G = || 1 ; H = move | x : Vec < u8 >, y | -> u8 {1} ; I = 'a : loop {break 'a 1} ; J = async move {} ; K = a || b ; L = a | b ; M = a |= b ; N = x . f ::< A , B > () ; O = # [attr] | a , b | a ; P = for < 'a > | a : & 'a u8 , b | a ; Q = | (a , b) : (u8 , u16) , Foo ::< X , Y > {c} | c ; R = a . b . 0 . await ? ; S = m ! (a , b) ; T = a as Vec < u8 > < b ; U = x < < T as A < B , C >>:: D}"},
    {"enum V { pub A, #[x] pub(crate) B(pub u8), C }",
     "enum V {pub A ; # [x] pub (crate) B (pub u8) ; C}"},
    {"enum E0 {}",
     "enum E0 {}"},
    {"enum E1<T: Tr<A, B> = Foo<X, Y>> { A(T) }",
     "enum E1<T: Tr < A , B > = Foo < X , Y >> {A (T)}"},
    {"union M<T: Copy> where T: Clone { a: T, b: u8 }",
     "union M<T: Copy> where T : Clone {a: T ; b: u8}"},
    {"pub(crate) union N { a: u8, }",
     "pub (crate) union N {a: u8}"},
    {"struct r#S { r#type: r#u8, r#struct: r#union::r#fn }",
     "struct r#S {r#type: r#u8 ; r#struct: r#union :: r#fn}"},
    {"struct union { union: union }",
     "struct union {union: union}"},
    {"struct S2015 { a: dyn, b: dyn::X, c: Box<dyn> }",
     "struct S2015 {a: dyn ; b: dyn :: X ; c: Box < dyn >}"},
    {"struct Ünï { ä: Größe<Ω> }",
     "struct Ünï {ä: Größe < Ω >}"},
    {"struct P<T = Vec<Vec<u8>>>(T);",
     "struct P<T = Vec < Vec < u8 >>> (T)"},
    {"struct Q<T: Tr<A = B, C = D>>(T);",
     "struct Q<T: Tr < A = B , C = D >> (T)"},
    {"struct St<T: 'static +>(T);",
     "struct St<T: 'static +> (T)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Items, DeriveTargetRoundTrip, ::testing::ValuesIn(kTargets));

// Gives the function table its own suite, with the same row type but another parser and another
// summary overload.
class FnItemRoundTrip : public ::testing::TestWithParam<Case> {};

// Follows the same steps as the test above, for a function's qualifiers, arguments, return type
// and body. The body is not divided into statements: the last row keeps "let x = 1 ; struct Inner
// ; fn nested () {}" as one run of tokens.
TEST_P(FnItemRoundTrip, ParsesAndPrintsItsInput) {
  TestHost host;
  const TokenStream in = host.lex(GetParam().source);
  // Inner attributes are taken off the front of the body and stored apart from the statements. For
  // "{ #![a] }" that leaves one attribute and an empty statement list.
  auto item = parse_fn_item(in);
  // Guards the dereferences below in the same way as for derive targets.
  ASSERT_TRUE(item) << failure(host, item.error());
  // Receivers carry the mark "self=", which tells "self: Box<Self>" from an ordinary typed
  // argument. In the row for v, "self::A: u8" starts with the same word but is a path pattern, so
  // its expected text has no mark.
  EXPECT_EQ(summary(*item), GetParam().summary);
  TokenStream out;
  // Optional pieces have to survive even when they hold nothing. The row for r has a where keyword
  // with no predicates, and the row for n has a comma after its last argument, which its summary
  // doesn't show.
  item->to_tokens(out);
  // For the body this also compares the spans of both braces, so the separated inner attributes
  // and statements must be put back into one group that still has its original delimiters' spans.
  EXPECT_TRUE(same_tokens(out, in)) << host.render(out) << "\n" << host.render(in);
}

// clang-format off
const Case kFns[] = {
    {"pub const async unsafe extern \"C\" fn f<'a, T, const N: usize>(&'a self, mut x: u8, (a, b): (u8, u16), Foo { a, b }: Foo, _: Vec<u8, A>, #[attr] y: impl Fn(A, B) -> C + Send, ref mut z: u8, s @ 1..=5: u8, ...) -> impl Iterator<Item = T> + 'a where T: Clone { #![allow(x)] #![doc = \"y\"] body(); }",
     "pub const async unsafe extern \"C\" fn f<'a ; T ; const N: usize>(self=& 'a self ; mut x : u8 ; (a , b) : (u8 , u16) ; Foo {a , b} : Foo ; _ : Vec < u8 , A > ; # [attr] y : impl Fn (A , B) -> C + Send ; ref mut z : u8 ; s @ 1 ..= 5 : u8 ; ...) -> impl Iterator < Item = T > + 'a where T : Clone [#! [allow (x)] #! [doc = \"y\"] ] {body () ;}"},
    {"fn g(self) {}",
     "fn g(self=self) [] {}"},
    {"fn h(mut self) {}",
     "fn h(self=mut self) [] {}"},
    {"fn i(&self) {}",
     "fn i(self=& self) [] {}"},
    {"fn j(&mut self) {}",
     "fn j(self=& mut self) [] {}"},
    {"fn k(&'a self) {}",
     "fn k(self=& 'a self) [] {}"},
    {"fn l(&'a mut self) {}",
     "fn l(self=& 'a mut self) [] {}"},
    {"fn m(self: Box<Self>) {}",
     "fn m(self=self : Box < Self >) [] {}"},
    {"fn n(mut self: Pin<&mut Self>, x: u8,) {}",
     "fn n(self=mut self : Pin <& mut Self > ; x : u8) [] {}"},
    {"fn z(#[attr] self, #[a] #[b] &self) {}",
     "fn z(# [attr] self=self ; # [a] # [b] self=& self) [] {}"},
    {"unsafe extern \"C\" fn o(x: u8, args: ...) {}",
     "unsafe extern \"C\" fn o(x : u8 ; args : ...) [] {}"},
    {"safe fn p() {}",
     "safe fn p() [] {}"},
    {"extern fn q() {}",
     "extern fn q() [] {}"},
    {"extern \"C-unwind\" fn q2() {}",
     "extern \"C-unwind\" fn q2() [] {}"},
    {"async fn r() -> Result<(), Box<dyn Error + Send + Sync>> where {}",
     "async fn r() -> Result < () , Box < dyn Error + Send + Sync >> where [] {}"},
    {"fn s() where T: A, {}",
     "fn s() where T : A [] {}"},
    {"fn t<T>() -> T where T: Default { T::default() }",
     "fn t<T>() -> T where T : Default [] {T :: default ()}"},
    {"fn u(x: &dyn A, y: &mut dyn B, z: &(dyn C + Send)) {}",
     "fn u(x : & dyn A ; y : & mut dyn B ; z : & (dyn C + Send)) [] {}"},
    {"fn v(<T as Tr>::X: u8, Foo::<A, B>(x): u8, self::A: u8, &(a, b): &(u8, u8), [a, .., b]: [u8; 3]) {}",
     "fn v(< T as Tr >:: X : u8 ; Foo ::< A , B > (x) : u8 ; self :: A : u8 ; & (a , b) : & (u8 , u8) ; [a , .., b] : [u8 ; 3]) [] {}"},
    {"#[inline] pub(crate) default unsafe fn w() {}",
     "# [inline] pub (crate) default unsafe fn w() [] {}"},
    {"fn x() -> impl Fn(u8) -> u8 + Send { |x| x }",
     "fn x() -> impl Fn (u8) -> u8 + Send [] {| x | x}"},
    {"const fn y<const N: usize>() -> [u8; N] { [0; N] }",
     "const fn y<const N: usize>() -> [u8 ; N] [] {[0 ; N]}"},
    {"fn r#match(r#in: u8) -> r#u8 { #![a] }",
     "fn r#match(r#in : u8) -> r#u8 [#! [a] ] {}"},
    {"fn main() { let x = 1; struct Inner; fn nested() {} }",
     "fn main() [] {let x = 1 ; struct Inner ; fn nested () {}}"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Items, FnItemRoundTrip, ::testing::ValuesIn(kFns));

}  // namespace
}  // namespace kest::syntax
