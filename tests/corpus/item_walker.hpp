#pragma once
// Finds the items of real Rust sources in their tokens, for the tools that run the parser and the
// macros over them (corpus_check, realworld_items).

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "proc_macro/token.hpp"

namespace kest::corpus {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Punct;
using proc_macro::TokenStream;
using proc_macro::TokenTree;

inline bool is_kw(const TokenTree* t, std::string_view kw) {
  return t && t->ident() && t->ident()->is_keyword(kw);
}
inline bool is_p(const TokenTree* t, char ch) {
  return t && t->punct() && t->punct()->as_char() == ch;
}

inline TokenStream slice(const TokenStream::Trees& t, std::size_t from, std::size_t to) {
  return TokenStream(TokenStream::Trees(t.begin() + static_cast<std::ptrdiff_t>(from),
                                        t.begin() + static_cast<std::ptrdiff_t>(to)));
}

// The item starts at its first outer attribute: inner attributes before it belong to the
// enclosing body.
inline std::size_t first_outer(const TokenStream::Trees& t, std::size_t start) {
  std::size_t i = start;
  while (i + 2 < t.size() && is_p(&t[i], '#') && is_p(&t[i + 1], '!')) i += 3;
  return i;
}

// One past the item's last token: its `;` or its brace body outside any `<...>`.
inline std::size_t item_end(const TokenStream::Trees& t, std::size_t from, bool stop_at_semi) {
  int angle = 0;
  for (std::size_t i = from; i < t.size(); ++i) {
    const TokenTree& tt = t[i];
    if (const Punct* p = tt.punct()) {
      const bool after_joint =
          i > 0 && t[i - 1].punct() && t[i - 1].punct()->is_joint() &&
          (t[i - 1].punct()->as_char() == '-' || t[i - 1].punct()->as_char() == '=');
      if (p->as_char() == '<') ++angle;
      if (p->as_char() == '>' && !after_joint && angle > 0) --angle;
      if (p->as_char() == ';' && stop_at_semi) return i + 1;
    } else if (const Group* g = tt.group()) {
      if (g->delimiter() == Delimiter::Brace && angle <= 0) return i + 1;
    }
  }
  return t.size();
}

// Calls `visit(kind, item, in_module)` for every struct, enum and union item and every fn item with
// a body in `s` (a file, or the body of a mod, impl, trait or extern block), and in the bodies of
// the mod, impl, trait and extern blocks in it. `kind` is "struct", "enum", "union" or "fn"; `item`
// holds the item's tokens from its first outer attribute on; `in_module` is false inside impl,
// trait and extern bodies. Macro bodies and fn bodies are not entered.
template <class Visit>
void walk_items(const TokenStream& s, Visit&& visit, bool in_module = true) {
  const auto& t = s.trees();
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t start = i;
    const auto at = [&](std::size_t k) { return k < t.size() ? &t[k] : nullptr; };
    // Attributes (inner ones too: they stand at the head of a body).
    while (is_p(at(i), '#')) {
      std::size_t k = i + 1;
      if (is_p(at(k), '!')) ++k;
      if (!at(k) || !at(k)->group()) break;
      i = k + 1;
    }
    if (is_kw(at(i), "pub")) {
      ++i;
      if (at(i) && at(i)->group() && at(i)->group()->delimiter() == Delimiter::Parenthesis) ++i;
    }
    if (is_kw(at(i), "struct") || is_kw(at(i), "enum") ||
        (is_kw(at(i), "union") && at(i + 1) && at(i + 1)->ident())) {
      const std::string kind = at(i)->ident()->name();
      const std::size_t end = item_end(t, i, /*stop_at_semi=*/kind == "struct");
      visit(kind, slice(t, first_outer(t, start), end), in_module);
      i = end;
      continue;
    }
    // Qualifiers and `fn`.
    std::size_t k = i;
    for (const char* q : {"default", "const", "async", "safe", "unsafe"}) {
      if (is_kw(at(k), q) && at(k + 1) && at(k + 1)->ident()) ++k;
    }
    if (is_kw(at(k), "extern")) {
      ++k;
      if (at(k) && at(k)->literal()) ++k;
    }
    if (is_kw(at(k), "fn")) {
      const std::size_t end = item_end(t, k, true);
      if (end > 0 && t[end - 1].group() && t[end - 1].group()->delimiter() == Delimiter::Brace) {
        visit(std::string("fn"), slice(t, first_outer(t, start), end), in_module);
      }
      i = end;
      continue;
    }
    // Bodies that hold items: `mod m {}`, `impl ... {}`, `trait T ... {}`, `extern "C" {}`.
    k = i;
    while (is_kw(at(k), "unsafe") || is_kw(at(k), "default") || is_kw(at(k), "auto")) ++k;
    if (is_kw(at(k), "mod") || is_kw(at(k), "impl") || is_kw(at(k), "trait") ||
        (is_kw(at(k), "extern") && !is_kw(at(k + 1), "crate"))) {
      const std::size_t end = item_end(t, k, true);
      if (end > 0 && t[end - 1].group() && t[end - 1].group()->delimiter() == Delimiter::Brace) {
        walk_items(t[end - 1].group()->stream(), visit, in_module && is_kw(at(k), "mod"));
      }
      i = end;
      continue;
    }
    // Anything else: up to its `;` or its closing body.
    i = std::max(item_end(t, i, true), start + 1);
  }
}

}  // namespace kest::corpus
