#pragma once
// Token trees near Rust's item grammar, written from a fuzzer's bytes: every byte picks one
// alternative of a production, so that most inputs are whole items (attributes, visibility,
// generics, where clauses, fields, variants, fn signatures and bodies) with a few odd trees in
// them. Each production also has the alternatives that the compiler's own streams hold and text
// cannot: invisible groups (what `macro_rules!` fragments arrive in) and stray tokens.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "proc_macro/token.hpp"

namespace kest::fuzz {

using proc_macro::Delimiter;
using proc_macro::TokenStream;

// The fuzzer's bytes as a sequence of choices.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // A number below `n`: the next byte modulo `n`, or 0 once the bytes are used up, so that every
  // production ends in its simplest form.
  unsigned pick(unsigned n) {
    if (pos_ == size_ || n <= 1) return 0;
    return data_[pos_++] % n;
  }
  bool used_up() const { return pos_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

enum class ItemKind : std::uint8_t {
  Derive,    // mostly structs, enums and unions
  Function,  // mostly fn items
};

class ItemWriter {
 public:
  explicit ItemWriter(Choices& choices);

  // One item, as a derive or an attribute receives it.
  TokenStream item(ItemKind kind);
  // A few loose trees (an attribute's own tokens).
  TokenStream loose();

  // Span handles given so far, across every stream this writer wrote: 1..span_count().
  std::uint32_t span_count() const { return spans_; }

 private:
  // Productions.
  void item_tokens(ItemKind kind);
  void struct_item();
  void outer_attrs();
  void attribute(bool inner);
  void meta();
  void visibility();
  void name();
  void lifetime();
  void generics();
  void generic_param();
  void where_clause();
  void where_predicate();
  // `for<'a, ...>`
  void binder();
  void bounds();
  void bound();
  void path(bool in_expr);
  // A path without arguments, as visibilities and attributes have.
  void mod_path();
  void generic_args(bool turbofish);
  void generic_arg();
  void type();
  void types_in(Delimiter delimiter);
  void fn_pointer();
  void expr();
  void pattern();
  void block();
  void statement();
  void named_fields();
  void tuple_fields();
  void variant();
  void fn_item();
  void fn_arg();
  // A tree of a macro's arguments: any token but a lone `'`, groups balanced.
  void loose_tree();
  // Any tree at all, where it does not belong.
  void stray();
  void literal();

  // Tokens.
  void ident(std::string_view name, bool raw = false);
  // One punctuation token per character: all but the last joint.
  void punct(std::string_view chars);
  void lit(std::string_view text);
  void open(Delimiter delimiter);
  void close();
  TokenStream take();

  // Calls `production` `count` times at most (each further one by choice), with `separator`
  // between them and, by choice, after the last.
  template <class Production>
  void list(unsigned max, std::string_view separator, Production production);

  // Nesting of productions, bounded so that a long input cannot recurse without limit here.
  bool deep() const { return depth_ >= kMaxDepth; }
  class Deeper;
  static constexpr int kMaxDepth = 160;

  struct Open {
    Delimiter delimiter;
    std::uint32_t span, open;
    TokenStream stream;
  };

  Choices& in_;
  std::vector<Open> stack_;
  std::uint32_t spans_ = 0;
  int depth_ = 0;
  // True, now and then, where a production may take an odd form (a stray tree, a keyword for a
  // name, qualifiers out of order): about one in `noise_`, never when it is 0 (chosen per input,
  // so that many inputs are well-formed items).
  bool odd();
  unsigned noise_ = 0;
  // How punctuation is spaced: 0 as the productions write it, 1 joint before any punctuation (as
  // rustc lexes text without blanks), 2 each by choice.
  unsigned gluing_ = 0;
};

}  // namespace kest::fuzz
