/*
 * Turns a sequence of choices into Rust-like token streams by recursive descent: item() and
 * loose() push a root entry, productions call each other down to the token writers, and take()
 * hands back the result. The token writers append to the top of stack_, where open() and close()
 * nest a group, so productions must pair them. One counter numbers the spans and is not reset
 * between streams, so handles stay distinct within one writer. Once the bytes end every choice is
 * 0, so alternative 0 must be one that ends: without bytes, item() writes `struct S<> {}` or `fn
 * S<>() {}`.
 */
#include "tests/fuzz/item_writer.hpp"

#include <array>
#include <utility>

namespace kest::fuzz {

namespace {

using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::Spacing;
using proc_macro::Span;

// Names an item may use, among them those the macros look for and the contextual keywords.
constexpr std::array kNames{
    "S",  "T",     "U",       "Foo",  "a",   "b",   "x",      "main",  "deref",  "value", "inner",
    "u8", "union", "default", "auto", "Vec", "Box", "Option", "usize", "String", "é",     "变量"};
// Raw identifiers (never one of the names that cannot be raw).
constexpr std::array kRawNames{"type", "main", "deref", "struct", "fn", "union"};
// Keywords where a name belongs.
constexpr std::array kOddNames{"Self",   "self",   "crate", "super", "_",   "dyn", "async",
                               "static", "struct", "where", "fn",    "pub", "mut"};
// Each entry is the text of one whole literal token, with its quotes, prefix and suffix, since
// lit() passes it on as it stands. None has a minus sign: generic_arg() writes that as punctuation
// of its own.
constexpr std::array kLiterals{
    "0",      "1usize",  "42u8",   "\"s\"", "r#\"x\"#",   "b'c'",  "'c'",          "1.5e3",
    "2.0f32", "b\"by\"", "c\"c\"", "0x_ff", "\"a\\\"b\"", "1_000", "'\\u{1F600}'", "br#\"\"#"};
// stray() writes these one at a time, so a `'` from here comes without a name, unlike the one in
// lifetime().
constexpr std::array kPunctChars{'=', '<', '>', '!', '~', '+', '-', '*', '/', '%', '^',
                                 '&', '|', '@', '.', ',', ';', ':', '#', '$', '?', '\''};
// Assignments and ranges count as operators here too. punct() splits the longer entries: `..=`
// becomes three tokens, the first two joint.
constexpr std::array kBinaryOps{"+", "-",  "*", "/", "%", "&&", "||", "==", "!=", "<",  "<=",
                                ">", ">=", "&", "|", "^", "<<", ">>", "=",  "+=", "..", "..="};

// Returns by value, because many callers pass a temporary array that is gone after their
// statement. The array must not be empty: pick() would answer 0 and the index would be out of
// range.
template <class Array>
auto pick_from(Choices& in, const Array& options) {
  return options[in.pick(static_cast<unsigned>(options.size()))];
}

}  // namespace

// Counts one level of nesting for as long as it lives.
class ItemWriter::Deeper {
 public:
  // The count goes up before the production asks deep(), so one entered at a depth of 159 already
  // counts as deep.
  explicit Deeper(ItemWriter& w) : w_(w) { ++w_.depth_; }
  ~Deeper() { --w_.depth_; }
  // A copy would lower depth_ twice for a single raise.
  Deeper(const Deeper&) = delete;
  Deeper& operator=(const Deeper&) = delete;

 private:
  ItemWriter& w_;
};

ItemWriter::ItemWriter(Choices& choices) : in_(choices) {
  const unsigned mode = in_.pick(8);
  // Half of the values give a clean input, three in eight rare noise and one in eight heavy noise.
  // A first byte of 13 gives mode 5, so about one odd form in 48 chances.
  noise_ = mode < 4 ? 0 : mode < 7 ? 48 : 6;
  // Only noisy inputs can get 2, which costs punct() a further byte wherever two marks meet.
  gluing_ = in_.pick(noise_ ? 3 : 2);
}

bool ItemWriter::odd() {
  // The test for used-up bytes matters because pick() then answers 0, which would make every later
  // chance an odd one. Without noise no byte is read here.
  return noise_ != 0 && !in_.used_up() && in_.pick(noise_) == 0;
}

TokenStream ItemWriter::item(ItemKind kind) {
  // The root entry only collects: take() uses nothing but its stream, so its delimiter and zero
  // handles never reach the output.
  stack_.push_back({Delimiter::None, 0, 0, {}});
  item_tokens(kind);
  return take();
}

TokenStream ItemWriter::loose() {
  stack_.push_back({Delimiter::None, 0, 0, {}});
  // list() runs its production at least once, so the stream is never empty.
  list(6, "", [&] { odd() ? stray() : loose_tree(); });
  return take();
}

// --- tokens

void ItemWriter::ident(std::string_view name, bool raw) {
  stack_.back().stream.push(Ident(std::string(name), Span(++spans_), raw));
}

// Only the first character looks back, and only within the same stream. The two `>` that end
// `Vec<Vec<u8>>` come from separate calls; with gluing_ at 1 the second call makes the first `>`
// joint.
void ItemWriter::punct(std::string_view chars) {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    TokenStream& out = stack_.back().stream;
    // The punctuation before this one, glued to it or not.
    if (i == 0 && !out.empty() && out[out.size() - 1].punct()) {
      const Punct& before = *out[out.size() - 1].punct();
      // A `'` was written joint to the name after it and has to stay so, whatever the spacing
      // mode.
      if (before.as_char() != '\'' && gluing_ != 0) {
        const bool joint = gluing_ == 1 || in_.pick(2) == 1;
        // Spacing is changed by putting a new token in the old one's place. It keeps the old
        // handle, so spans_ does not move.
        out[out.size() - 1] =
            Punct(before.as_char(), joint ? Spacing::Joint : Spacing::Alone, before.span());
      }
    }
    // `->` gives a joint `-` and a `>` that stands alone. A `'` is joint even at the end of
    // `chars`, because lifetime() writes its name as the next token.
    const bool joint = i + 1 < chars.size() || chars[i] == '\'';
    out.push(Punct(chars[i], joint ? Spacing::Joint : Spacing::Alone, Span(++spans_)));
  }
}

void ItemWriter::lit(std::string_view text) {
  stack_.back().stream.push(Literal(std::string(text), Span(++spans_)));
}

void ItemWriter::open(Delimiter delimiter) {
  // A group takes three handles: the whole and the opening delimiter here, before its contents,
  // and the closing one in close(). An empty group opened when spans_ is 4 gets 5, 6 and 7.
  const std::uint32_t span = ++spans_;
  const std::uint32_t open = ++spans_;
  stack_.push_back({delimiter, span, open, {}});
}

void ItemWriter::close() {
  // Moved out before the pop, so that the parent is on top when the group is pushed. There must be
  // a parent: the root entry is for take() to remove, not for close().
  Open top = std::move(stack_.back());
  stack_.pop_back();
  stack_.back().stream.push(
      Group(top.delimiter, std::move(top.stream), Span(top.span), Span(top.open), Span(++spans_)));
}

// Folds any group still open into its parent, then removes the root, which leaves stack_ empty for
// the next stream.
TokenStream ItemWriter::take() {
  while (stack_.size() > 1) close();
  TokenStream out = std::move(stack_.back().stream);
  stack_.pop_back();
  return out;
}

template <class Production>
void ItemWriter::list(unsigned max, std::string_view separator, Production production) {
  // At least one when the bytes allow; stop early by choice.
  for (unsigned n = 0; n < max; ++n) {
    // The first round skips this test, so a list has at least one element even without bytes. A
    // caller that wants an empty list as well decides that before it calls.
    if (n > 0 && in_.pick(3) == 0) break;
    if (n > 0 && !separator.empty()) punct(separator);
    production();
    if (in_.used_up()) break;
  }
  // Only comma lists can end in a separator, one time in four. Testing for 1 leaves it out once
  // the bytes are used up.
  if (separator == "," && in_.pick(4) == 1) punct(separator);
}

// --- items

void ItemWriter::item_tokens(ItemKind kind) {
  const Deeper d(*this);
  outer_attrs();
  visibility();
  if (odd()) {
    switch (in_.pick(3)) {
      case 0:
        // The wrong kind of item for the macro: a struct where a function is due, and the other
        // way round.
        return kind == ItemKind::Function ? struct_item() : fn_item();
      case 1:
        return list(8, "", [&] { stray(); });
      default:
        ident(in_.pick(2) ? "impl" : "trait");
        name();
        open(Delimiter::Brace);
        return close();
    }
  }
  if (kind == ItemKind::Function) return fn_item();
  // Of the nine values four give a struct, three an enum, one a union and one a struct in a group.
  switch (in_.pick(9)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return struct_item();
    case 4:
    case 5:
    case 6:
      ident("enum");
      name();
      generics();
      if (in_.pick(2)) where_clause();
      open(Delimiter::Brace);
      if (in_.pick(6)) list(8, ",", [&] { variant(); });
      return close();
    case 7:
      ident("union");
      name();
      generics();
      if (in_.pick(2)) where_clause();
      return named_fields();
    default:
      // A struct in an invisible group, as `$i:item` passes it on.
      open(Delimiter::None);
      // Attributes and visibility are already written, so they stand before the group and not
      // inside it.
      struct_item();
      return close();
  }
}

void ItemWriter::struct_item() {
  ident("struct");
  name();
  generics();
  // The where clause goes before the braces of a struct with named fields but after the
  // parentheses of a tuple struct. The tuple and unit forms need the closing semicolon.
  switch (in_.pick(3)) {
    case 0:
      if (in_.pick(2)) where_clause();
      return named_fields();
    case 1:
      tuple_fields();
      if (in_.pick(2)) where_clause();
      return punct(";");
    default:
      if (in_.pick(2)) where_clause();
      return punct(";");
  }
}

// Testing for 1 ends the loop with the bytes, since pick() answers 0 from then on; a test for 0
// would never stop there.
void ItemWriter::outer_attrs() {
  while (in_.pick(4) == 1) attribute(odd());
}

void ItemWriter::attribute(bool inner) {
  punct("#");
  if (inner) punct("!");
  open(Delimiter::Bracket);
  meta();
  close();
}

void ItemWriter::meta() {
  const Deeper d(*this);
  if (odd()) {
    switch (in_.pick(4)) {
      case 0:
        // Nothing at all: `#[]`.
        return;
      case 1:
        ident("deref");
        return ident(in_.pick(2) ? "x" : "deref");
      default:
        return stray();
    }
  }
  switch (in_.pick(9)) {
    case 0:
    case 1:
      return ident("deref");
    case 2:
      // A marker with arguments.
      ident("deref");
      open(
          pick_from(in_, std::array{Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace}));
      if (in_.pick(2)) name();
      return close();
    case 3:
      ident(in_.pick(2) ? "deref" : "doc");
      punct("=");
      return literal();
    case 4:
      ident("cfg_attr");
      open(Delimiter::Parenthesis);
      ident("test");
      punct(",");
      ident("deref");
      return close();
    case 5:
      ident("repr");
      open(Delimiter::Parenthesis);
      // Entries are picked independently, so repeats such as `repr(u8, u8)` can come up.
      list(3, ",", [&] { ident(pick_from(in_, std::array{"C", "u8", "transparent"})); });
      return close();
    case 6:
      // `#[$m]` with `$m:meta`.
      open(Delimiter::None);
      // This production can nest in itself, so a deep one leaves the group empty.
      if (!deep()) meta();
      return close();
    default:
      mod_path();
      if (in_.pick(2)) {
        open(Delimiter::Parenthesis);
        list(3, ",", [&] { mod_path(); });
        close();
      }
      return;
  }
}

void ItemWriter::visibility() {
  if (odd()) {
    if (in_.pick(2)) return ident("crate");
    ident("pub");
    open(Delimiter::Parenthesis);
    // Gives forms like `pub(a::b)`, a path without the `in` that the regular form below writes.
    mod_path();
    return close();
  }
  // The values 0, 7 and 8 write nothing, so an item has no visibility once the bytes end.
  switch (in_.pick(9)) {
    case 1:
    case 2:
      return ident("pub");
    case 3:
    case 4:
      ident("pub");
      open(Delimiter::Parenthesis);
      ident(pick_from(in_, std::array{"crate", "self", "super"}));
      return close();
    case 5:
      ident("pub");
      open(Delimiter::Parenthesis);
      ident("in");
      mod_path();
      return close();
    case 6:
      // `$v:vis`, possibly empty.
      open(Delimiter::None);
      if (in_.pick(2)) ident("pub");
      return close();
    default:
      return;
  }
}

void ItemWriter::name() {
  if (odd()) return ident(pick_from(in_, kOddNames));
  // A byte of 13 leaves 1 and gives a raw name. The text carries no `r#`; the flag alone marks it.
  if (in_.pick(12) == 1) return ident(pick_from(in_, kRawNames), true);
  ident(pick_from(in_, kNames));
}

void ItemWriter::lifetime() {
  punct("'");
  ident(pick_from(in_, std::array{"a", "b", "static", "_"}));
}

void ItemWriter::literal() {
  lit(pick_from(in_, kLiterals));
}

// --- generics

void ItemWriter::generics() {
  // There are two ways to have no parameters: no brackets at all, chosen here, and an empty `<>`,
  // chosen below.
  if (in_.pick(3) == 1) return;
  punct("<");
  if (in_.pick(8)) list(4, ",", [&] { generic_param(); });
  punct(">");
}

void ItemWriter::generic_param() {
  const Deeper d(*this);
  if (odd()) return stray();
  if (in_.pick(6) == 1) outer_attrs();
  // Each parameter picks its kind without regard to the ones before it, so a lifetime may follow a
  // type, and a parameter without a default may follow one that has it.
  switch (in_.pick(6)) {
    case 0:
      lifetime();
      if (in_.pick(2)) {
        punct(":");
        list(3, "+", [&] { lifetime(); });
      }
      return;
    case 1:
      ident("const");
      name();
      punct(":");
      type();
      if (in_.pick(3) == 1) {
        punct("=");
        generic_arg();
      }
      return;
    default:
      name();
      if (in_.pick(2)) {
        punct(":");
        bounds();
      }
      if (in_.pick(3) == 1) {
        punct("=");
        type();
      }
      return;
  }
}

void ItemWriter::where_clause() {
  ident("where");
  list(4, ",", [&] { where_predicate(); });
}

void ItemWriter::where_predicate() {
  const Deeper d(*this);
  if (odd()) return stray();
  switch (in_.pick(4)) {
    case 0:
      lifetime();
      punct(":");
      return list(3, "+", [&] { lifetime(); });
    case 1:
      binder();
      type();
      punct(":");
      return bounds();
    default:
      type();
      punct(":");
      return bounds();
  }
}

void ItemWriter::binder() {
  ident("for");
  punct("<");
  list(2, ",", [&] { lifetime(); });
  punct(">");
}

void ItemWriter::bounds() {
  list(3, "+", [&] { bound(); });
}

void ItemWriter::bound() {
  const Deeper d(*this);
  // Parentheses and path arguments lead back to this production, so a deep bound ends in a plain
  // name without reading a byte.
  if (deep()) return ident("Copy");
  if (odd()) return stray();
  switch (in_.pick(10)) {
    case 0:
      return lifetime();
    case 1:
      punct("?");
      return ident("Sized");
    case 2:
      binder();
      return path(false);
    case 3:
      open(Delimiter::Parenthesis);
      bound();
      return close();
    case 4:
      punct("~");
      ident("const");
      return path(false);
    case 5:
      // Precise capturing.
      ident("use");
      punct("<");
      if (in_.pick(2)) list(2, ",", [&] { in_.pick(2) ? lifetime() : name(); });
      return punct(">");
    case 6:
      // `$t:path` in bound position.
      open(Delimiter::None);
      path(false);
      return close();
    default:
      return path(false);
  }
}

// --- paths and types

void ItemWriter::mod_path() {
  if (in_.pick(5) == 1) punct("::");
  list(3, "::", [&] {
    // These words can come up in any segment, not just the first, as in `a::crate`.
    in_.pick(4) ? name() : ident(pick_from(in_, std::array{"crate", "self", "super"}));
  });
}

// `in_expr` marks a place where a bare `<` would read as a comparison, so arguments are written as
// `::<...>`. The `Fn(A)` form is left out there, since its parentheses would read as a call.
void ItemWriter::path(bool in_expr) {
  const Deeper d(*this);
  if (in_.pick(5) == 1) punct("::");
  list(3, "::", [&] {
    name();
    // Leaves the lambda only: list() may still add segments, which then go without arguments too.
    if (deep()) return;
    switch (in_.pick(6)) {
      case 0:
        return generic_args(in_expr);
      case 1:
        if (in_expr) return;
        // `Fn(A, B) -> C`
        types_in(Delimiter::Parenthesis);
        if (in_.pick(2)) {
          punct("->");
          type();
        }
        return;
      default:
        return;
    }
  });
}

void ItemWriter::generic_args(bool turbofish) {
  // In a type the leading `::` is optional and comes one time in six.
  if (turbofish || in_.pick(6) == 1) punct("::");
  punct("<");
  if (in_.pick(8)) list(4, ",", [&] { generic_arg(); });
  punct(">");
}

void ItemWriter::generic_arg() {
  const Deeper d(*this);
  switch (in_.pick(9)) {
    case 0:
      return lifetime();
    case 1:
      return literal();
    case 2:
      open(Delimiter::Brace);
      expr();
      return close();
    case 3:
      // `Item = T`, `Item: Bound`, `Item<'a> = T`
      name();
      if (in_.pick(4) == 1) generic_args(false);
      if (in_.pick(2)) {
        punct("=");
        return type();
      }
      punct(":");
      return bounds();
    case 4:
      punct("-");
      return literal();
    default:
      return type();
  }
}

void ItemWriter::types_in(Delimiter delimiter) {
  open(delimiter);
  // One element gives a parenthesized `(T)`, or the tuple `(T,)` when list() adds its trailing
  // comma.
  if (in_.pick(6)) list(4, ",", [&] { type(); });
  close();
}

void ItemWriter::type() {
  const Deeper d(*this);
  if (deep()) return ident("u8");
  if (odd()) return stray();
  // Path gets six of the twenty values: 0 and the five without a case of their own. Value 0 has to
  // be a form that ends: if it were `&`, running out of bytes would repeat `&` until deep() cut it
  // off.
  switch (in_.pick(20)) {
    case 0:
      return path(false);
    case 15:
      punct("&");
      if (in_.pick(2)) lifetime();
      if (in_.pick(2)) ident("mut");
      return type();
    case 1:
      punct("*");
      ident(in_.pick(2) ? "const" : "mut");
      return type();
    case 2:
      open(Delimiter::Bracket);
      type();
      if (in_.pick(2)) {
        punct(";");
        expr();
      }
      return close();
    case 3:
      return types_in(Delimiter::Parenthesis);
    case 4:
      return fn_pointer();
    case 5:
      ident(in_.pick(2) ? "impl" : "dyn");
      return bounds();
    case 6:
      return in_.pick(2) ? punct("!") : ident("_");
    case 7:
      // `<T as Trait>::Assoc`
      punct("<");
      type();
      // Without the trait part the result is `<T>::name`.
      if (in_.pick(2)) {
        ident("as");
        path(false);
      }
      punct(">");
      punct("::");
      return name();
    case 8:
      // A macro in type position.
      name();
      punct("!");
      open(
          pick_from(in_, std::array{Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace}));
      list(3, "", [&] { loose_tree(); });
      return close();
    case 9:
      // `$t:ty`
      open(Delimiter::None);
      type();
      return close();
    case 10:
    case 11:
      // `Option<...>`, the usual way types nest.
      ident(pick_from(in_, std::array{"Option", "Vec", "Box"}));
      punct("<");
      type();
      return punct(">");
    case 12:
      open(Delimiter::Parenthesis);
      type();
      return close();
    case 13:
      ident("Self");
      punct("::");
      return name();
    default:
      return path(false);
  }
}

void ItemWriter::fn_pointer() {
  // The qualifiers keep the order of Rust's grammar, as in `for<'a> unsafe extern "C" fn()`, and
  // each is left out three times in four.
  if (in_.pick(4) == 1) binder();
  if (in_.pick(4) == 1) ident("unsafe");
  if (in_.pick(4) == 1) {
    ident("extern");
    if (in_.pick(2)) lit("\"C\"");
  }
  ident("fn");
  open(Delimiter::Parenthesis);
  if (in_.pick(4)) {
    list(3, ",", [&] {
      // Names are chosen per parameter, so `fn(a: u8, u8)` mixes both forms.
      if (in_.pick(3) == 1) {
        in_.pick(4) ? name() : ident("_");
        punct(":");
      }
      type();
    });
  }
  if (in_.pick(8) == 1) punct("...");
  close();
  if (in_.pick(2)) {
    punct("->");
    type();
  }
}

// --- expressions, patterns, blocks

void ItemWriter::expr() {
  const Deeper d(*this);
  if (deep()) return literal();
  if (odd()) return stray();
  switch (in_.pick(20)) {
    case 0:
      return path(true);
    case 1:
      punct(pick_from(in_, std::array{"-", "!", "*", "&"}));
      return expr();
    case 2:
    case 3:
      // Operands follow one another without a group, so the stream does not show how they were
      // nested: `a + b * x` can come from either operand being the compound one.
      expr();
      punct(pick_from(in_, kBinaryOps));
      return expr();
    case 4:
      open(Delimiter::Parenthesis);
      expr();
      return close();
    case 5:
      return block();
    case 6:
      // A call.
      path(true);
      open(Delimiter::Parenthesis);
      if (in_.pick(3)) list(3, ",", [&] { expr(); });
      return close();
    case 7:
      expr();
      punct(".");
      name();
      if (in_.pick(2)) {
        open(Delimiter::Parenthesis);
        close();
      }
      return;
    case 8:
      ident("if");
      expr();
      block();
      if (in_.pick(2)) {
        ident("else");
        block();
      }
      return;
    case 9:
      ident("match");
      expr();
      open(Delimiter::Brace);
      list(3, ",", [&] {
        pattern();
        punct("=>");
        expr();
      });
      return close();
    case 10:
      // A closure.
      punct("|");
      // Without parameters the bars come from two separate calls, so they form a joint `||` only
      // if gluing_ makes them so.
      if (in_.pick(2)) list(2, ",", [&] { pattern(); });
      punct("|");
      return expr();
    case 11:
      expr();
      ident("as");
      return type();
    case 12:
      open(Delimiter::Bracket);
      if (in_.pick(3)) list(3, ",", [&] { expr(); });
      return close();
    case 13:
      // A struct literal.
      path(true);
      open(Delimiter::Brace);
      list(2, ",", [&] {
        name();
        punct(":");
        expr();
      });
      return close();
    case 14:
      name();
      punct("!");
      open(Delimiter::Parenthesis);
      list(3, "", [&] { loose_tree(); });
      return close();
    case 15:
      // `$e:expr`
      open(Delimiter::None);
      expr();
      return close();
    case 16:
      ident(pick_from(in_, std::array{"loop", "unsafe", "async", "const"}));
      return block();
    default:
      return literal();
  }
}

void ItemWriter::pattern() {
  const Deeper d(*this);
  if (deep()) return ident("_");
  if (odd()) return stray();
  switch (in_.pick(10)) {
    case 0:
      ident(in_.pick(2) ? "mut" : "ref");
      return name();
    case 1:
      open(Delimiter::Parenthesis);
      if (in_.pick(3)) list(3, ",", [&] { pattern(); });
      return close();
    case 2:
      punct("&");
      return pattern();
    case 3:
      path(true);
      open(Delimiter::Brace);
      list(2, ",", [&] { in_.pick(3) ? name() : punct(".."); });
      return close();
    case 4:
      // The two ends of a range are picked separately and need not be of the same type.
      literal();
      if (in_.pick(2)) {
        punct("..=");
        literal();
      }
      return;
    case 5:
      name();
      punct("@");
      return pattern();
    case 6:
      // `$p:pat`
      open(Delimiter::None);
      pattern();
      return close();
    case 7:
      return ident("_");
    default:
      return name();
  }
}

void ItemWriter::block() {
  const Deeper d(*this);
  open(Delimiter::Brace);
  // Written before any statement, where Rust expects an inner attribute.
  if (in_.pick(8) == 1) attribute(true);
  // A deep block is just `{}`, which ends the cycle from here through statement(), item_tokens()
  // and fn_item() back to block().
  if (!deep() && in_.pick(4)) list(4, "", [&] { statement(); });
  close();
}

void ItemWriter::statement() {
  const Deeper d(*this);
  if (odd()) return stray();
  switch (in_.pick(6)) {
    case 0:
      ident("let");
      pattern();
      if (in_.pick(2)) {
        punct(":");
        type();
      }
      punct("=");
      expr();
      return punct(";");
    case 1:
      // The cast relies on ItemKind having exactly the values 0 and 1; a further kind would need a
      // larger pick.
      return item_tokens(static_cast<ItemKind>(in_.pick(2)));
    default:
      expr();
      // One expression in three has no semicolon, wherever it stands in the block.
      if (in_.pick(3)) punct(";");
      return;
  }
}

// --- fields, variants, functions

void ItemWriter::named_fields() {
  open(Delimiter::Brace);
  if (in_.pick(6)) {
    list(8, ",", [&] {
      // The level is counted per field and given back when the lambda returns, so a long list does
      // not add depth.
      const Deeper d(*this);
      outer_attrs();
      visibility();
      // Attributes and visibility are already out, so the stray tree replaces only the `name:
      // type` part.
      if (odd()) return stray();
      name();
      punct(":");
      type();
    });
  }
  close();
}

void ItemWriter::tuple_fields() {
  open(Delimiter::Parenthesis);
  if (in_.pick(6)) {
    list(8, ",", [&] {
      const Deeper d(*this);
      outer_attrs();
      visibility();
      type();
    });
  }
  close();
}

void ItemWriter::variant() {
  const Deeper d(*this);
  outer_attrs();
  // A visibility on a variant is one of the odd forms; visibility() may still choose to write
  // nothing.
  if (odd()) visibility();
  name();
  switch (in_.pick(5)) {
    case 0:
      named_fields();
      break;
    case 1:
      tuple_fields();
      break;
    default:
      break;
  }
  // The value is chosen whatever the fields were, so `S(u8) = 0` can come up as well as `S = 0`.
  if (in_.pick(3) == 1) {
    punct("=");
    expr();
  }
}

void ItemWriter::fn_item() {
  // Qualifiers in their order, each by choice, and now and then one that does not belong.
  if (odd()) ident(pick_from(in_, std::array{"default", "const", "pub", "async", "unsafe"}));
  // One byte decides four qualifiers, one per bit: 5 gives `const unsafe fn`, 10 gives `async
  // extern fn`.
  const unsigned qualifiers = in_.pick(16);
  if (qualifiers & 1) ident("const");
  if (qualifiers & 2) ident("async");
  if (qualifiers & 4) ident(in_.pick(4) ? "unsafe" : "safe");
  if (qualifiers & 8) {
    ident("extern");
    if (in_.pick(2)) lit("\"C\"");
  }
  ident("fn");
  // Two functions in three are called `main`; the others, and those written after the bytes end,
  // get a name from name().
  in_.pick(3) ? ident("main") : name();
  generics();
  open(Delimiter::Parenthesis);
  if (in_.pick(3)) list(4, ",", [&] { fn_arg(); });
  close();
  if (in_.pick(3) == 1) {
    punct("->");
    type();
  }
  if (in_.pick(4) == 1) where_clause();
  if (in_.pick(8) == 1) {
    punct(";");
  } else {
    block();
  }
}

void ItemWriter::fn_arg() {
  const Deeper d(*this);
  if (in_.pick(6) == 1) outer_attrs();
  if (odd()) return stray();
  // Every argument makes this choice anew, so a `self` form can stand in any position and more
  // than once.
  switch (in_.pick(8)) {
    case 0:
      punct("&");
      if (in_.pick(2)) lifetime();
      if (in_.pick(2)) ident("mut");
      return ident("self");
    case 1:
      if (in_.pick(2)) ident("mut");
      ident("self");
      if (in_.pick(2)) {
        punct(":");
        type();
      }
      return;
    case 2:
      return punct("...");
    default:
      pattern();
      punct(":");
      return type();
  }
}

void ItemWriter::loose_tree() {
  const Deeper d(*this);
  switch (in_.pick(6)) {
    case 0:
      return name();
    case 1:
      return punct(pick_from(in_, kBinaryOps));
    case 2:
      return literal();
    case 3:
      return lifetime();
    case 4:
      // Invisible groups are not among the choices here; stray() does offer them.
      open(
          pick_from(in_, std::array{Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace}));
      if (!deep()) list(3, "", [&] { loose_tree(); });
      return close();
    default:
      return punct(pick_from(in_, std::array{",", ";", "#", "$", "=>", "::", "?"}));
  }
}

void ItemWriter::stray() {
  const Deeper d(*this);
  switch (in_.pick(8)) {
    case 0:
      return ident(pick_from(in_, kOddNames));
    case 1:
    case 2: {
      const char ch = pick_from(in_, kPunctChars);
      // The view covers the local `ch`, which is enough because punct() copies the character into
      // its token before it returns.
      return punct(std::string_view(&ch, 1));
    }
    case 3:
      return literal();
    case 4:
      return lifetime();
    case 5:
      open(pick_from(in_, std::array{Delimiter::Parenthesis, Delimiter::Bracket, Delimiter::Brace,
                                     Delimiter::None}));
      // Trees inside a stray group are stray as well; a deep group stays empty.
      if (!deep()) list(3, "", [&] { stray(); });
      return close();
    case 6:
      return punct(pick_from(in_, kBinaryOps));
    default:
      return ident(pick_from(in_, kNames));
  }
}

}  // namespace kest::fuzz
