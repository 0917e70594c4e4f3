// Runs the parser over real Rust sources: every struct, enum and union item and every function
// item with a body, found at the top level of a file and inside `mod {}`, `impl {}`, `trait {}`
// and `extern {}` bodies, must parse, print back to exactly its input tokens, and split its
// generics into impl generics without defaults and type generics that are names only.
//
//   corpus_check DIR...    (prints counts and every failure; exits 1 when anything failed)

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "proc_macro/lexer.hpp"
#include "syntax/ast.hpp"

namespace {

namespace fs = std::filesystem;
using kest::proc_macro::Delimiter;
using kest::proc_macro::Group;
using kest::proc_macro::Ident;
using kest::proc_macro::Punct;
using kest::proc_macro::Span;
using kest::proc_macro::SpanMaker;
using kest::proc_macro::TokenStream;
using kest::proc_macro::TokenTree;

// Records the byte offset of each span, to report failures by line and column.
class OffsetSpans : public SpanMaker {
 public:
  Span make(std::size_t begin, std::size_t) override {
    // A handle is the position in begins_ plus one: the first span made gets handle 1, and where()
    // subtracts the one again. Only the start offset is kept.
    begins_.push_back(begin);
    return Span(static_cast<std::uint32_t>(begins_.size()));
  }
  // Makes handles start from 1 again, so spans from an earlier text must not be looked up
  // afterwards.
  void reset() { begins_.clear(); }
  // `line:column` of a span in `text`, or `call site`.
  std::string where(Span span, const std::string& text) const {
    // A handle beyond the recorded offsets has no position in the text either.
    if (span.is_call_site() || span.handle() > begins_.size()) return "call site";
    const std::size_t offset = begins_[span.handle() - 1];
    std::size_t line = 1, column = 1;
    // Columns count characters and not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over.
    // In `é x`, the `x` is at byte 3 but reported in column 3, since `é` takes two bytes and one
    // column.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    return std::to_string(line) + ":" + std::to_string(column);
  }

 private:
  std::vector<std::size_t> begins_;
};

bool same_tree(const TokenTree& a, const TokenTree& b);

bool same_stream(const TokenStream& a, const TokenStream& b) {
  // Equal sizes also make the index into b valid in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_tree(a[i], b[i])) return false;
  }
  return true;
}

bool same_tree(const TokenTree& a, const TokenTree& b) {
  // Once the variant indexes agree, the accessors called on b below cannot be null. Spans are
  // compared too, so a token with the right text but a call-site span counts as different.
  if (a.variant().index() != b.variant().index() || a.span() != b.span()) return false;
  if (const Group* g = a.group()) {
    const Group* h = b.group();
    // A group has separate spans for its opening and closing delimiters; the content is compared
    // recursively through same_stream.
    return g->delimiter() == h->delimiter() && g->span_open() == h->span_open() &&
           g->span_close() == h->span_close() && same_stream(g->stream(), h->stream());
  }
  if (const Ident* i = a.ident()) {
    return i->name() == b.ident()->name() && i->is_raw() == b.ident()->is_raw();
  }
  if (const Punct* p = a.punct()) {
    return p->as_char() == b.punct()->as_char() && p->spacing() == b.punct()->spacing();
  }
  return a.literal()->text() == b.literal()->text();
}

// Null is allowed and gives false, so lookups past the end of a stream need no test of their own.
bool is_kw(const TokenTree* t, std::string_view kw) {
  return t && t->ident() && t->ident()->is_keyword(kw);
}
bool is_p(const TokenTree* t, char ch) {
  return t && t->punct() && t->punct()->as_char() == ch;
}

// One instance collects the totals for all files. `failures` counts reports and not items, as one
// item can produce several.
struct Counts {
  std::size_t files = 0, lexed = 0, structs = 0, enums = 0, unions = 0, fns = 0, failures = 0;
};

class Checker {
 public:
  // Keeps references only, so the path, the text, the spans and the counters must outlive the
  // checker.
  Checker(const std::string& path, const std::string& text, const OffsetSpans& spans, Counts& n)
      : path_(path), text_(text), spans_(spans), n_(n) {}

  // Walks the items of one stream (a file, or the body of a mod, impl, trait or extern block).
  void walk(const TokenStream& s) {
    const auto& t = s.trees();
    std::size_t i = 0;
    while (i < t.size()) {
      const std::size_t start = i;
      // Gives null past the end, which is_kw and is_p accept.
      const auto at = [&](std::size_t k) { return k < t.size() ? &t[k] : nullptr; };
      // Attributes (inner ones too: they stand at the head of a body).
      while (is_p(at(i), '#')) {
        std::size_t k = i + 1;
        if (is_p(at(k), '!')) ++k;
        // A `#` without a group is no attribute; i then stays on it.
        if (!at(k) || !at(k)->group()) break;
        i = k + 1;
      }
      if (is_kw(at(i), "pub")) {
        ++i;
        // Takes the restriction of `pub(crate)` and the like as well.
        if (at(i) && at(i)->group() && at(i)->group()->delimiter() == Delimiter::Parenthesis) ++i;
      }
      // `union` is a keyword only in this position, so it counts only when a name follows.
      if (is_kw(at(i), "struct") || is_kw(at(i), "enum") ||
          (is_kw(at(i), "union") && at(i + 1) && at(i + 1)->ident())) {
        const std::string kind = at(i)->ident()->name();
        // Only a struct can end in `;`; enums and unions run to their braces.
        const std::size_t end = item_end(t, i, /*stop_at_semi=*/kind == "struct");
        // The slice goes back to `start`, so outer attributes and visibility are part of the item
        // that must print back unchanged.
        check_target(slice(t, first_outer(t, start), end), kind);
        i = end;
        continue;
      }
      // Qualifiers and `fn`.
      std::size_t k = i;
      for (const char* q : {"default", "const", "async", "safe", "unsafe"}) {
        // k is only a probe: `const X: u8 = 1;` moves it past `const`, but no `fn` follows and i
        // stays put. Requiring an identifier behind the qualifier keeps `unsafe {` and `const {`
        // out.
        if (is_kw(at(k), q) && at(k + 1) && at(k + 1)->ident()) ++k;
      }
      if (is_kw(at(k), "extern")) {
        ++k;
        if (at(k) && at(k)->literal()) ++k;
      }
      if (is_kw(at(k), "fn")) {
        const std::size_t end = item_end(t, k, true);
        // Declarations ending in `;`, as in traits and extern blocks, are passed over and not
        // counted.
        if (end > 0 && t[end - 1].group() && t[end - 1].group()->delimiter() == Delimiter::Brace) {
          check_fn(slice(t, first_outer(t, start), end));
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
          // Recurses into the body only. Function bodies are never walked, so items nested in them
          // are not checked on their own.
          walk(t[end - 1].group()->stream());
        }
        i = end;
        continue;
      }
      // Anything else: up to its `;` or its closing body.
      i = std::max(item_end(t, i, true), start + 1);
    }
  }

 private:
  static TokenStream slice(const TokenStream::Trees& t, std::size_t from, std::size_t to) {
    // Copies the half-open range [from, to) into a stream of its own.
    return TokenStream(TokenStream::Trees(t.begin() + static_cast<std::ptrdiff_t>(from),
                                          t.begin() + static_cast<std::ptrdiff_t>(to)));
  }

  // The item starts at its first outer attribute: inner attributes before it belong to the
  // enclosing body.
  static std::size_t first_outer(const TokenStream::Trees& t, std::size_t start) {
    std::size_t i = start;
    while (i + 2 < t.size() && is_p(&t[i], '#') && is_p(&t[i + 1], '!')) i += 3;
    return i;
  }

  // One past the item's last token: its `;` or its brace body outside any `<...>`.
  static std::size_t item_end(const TokenStream::Trees& t, std::size_t from, bool stop_at_semi) {
    // Tracks `<...>` so that a const argument such as the `{ N }` in `Foo<{ N }>` is not taken for
    // the body.
    int angle = 0;
    for (std::size_t i = from; i < t.size(); ++i) {
      const TokenTree& tt = t[i];
      if (const Punct* p = tt.punct()) {
        // The `>` of `->` or `=>` closes nothing. In `fn f<F: Fn() -> u8>() {}` the depth goes to
        // 1 at `<`, stays there at the arrow, returns to 0 at the last `>`, and the braces then
        // end the item.
        const bool after_joint =
            i > 0 && t[i - 1].punct() && t[i - 1].punct()->is_joint() &&
            (t[i - 1].punct()->as_char() == '-' || t[i - 1].punct()->as_char() == '=');
        if (p->as_char() == '<') ++angle;
        if (p->as_char() == '>' && !after_joint && angle > 0) --angle;
        // The `;` in `[u8; 4]` is hidden inside its bracket group, so one seen here ends the item.
        if (p->as_char() == ';' && stop_at_semi) return i + 1;
      } else if (const Group* g = tt.group()) {
        if (g->delimiter() == Delimiter::Brace && angle <= 0) return i + 1;
      }
    }
    // With no end found, the item takes the rest of the stream.
    return t.size();
  }

  void failure(Span span, const std::string& what, const TokenStream& item) {
    ++n_.failures;
    std::string head = item.to_string();
    // Cuts at 160 bytes so that one long item does not flood the report.
    if (head.size() > 160) head = head.substr(0, 160) + " ...";
    std::cout << path_ << ":" << spans_.where(span, text_) << ": " << what << "\n    in: " << head
              << "\n";
  }

  // Impl generics keep no defaults and parse back as a parameter list; type generics are names.
  void check_generics(const kest::syntax::Generics& g, const TokenStream& item) {
    const auto split = kest::syntax::split_for_impl(g);
    TokenStream impl;
    split.impl_generics.to_tokens(impl);
    TokenStream ty;
    split.type_generics.to_tokens(ty);
    // Holds for a written `<>` too: neither form may print anything without parameters.
    if (g.params.empty()) {
      if (!impl.empty() || !ty.empty()) failure(item[0].span(), "generics printed for none", item);
      return;
    }
    TokenStream probe;
    // Wraps the printed generics as `struct Probe<..>;`, so that the item parser can read them
    // back. A failure to parse means that the printed list is not valid on its own.
    probe.push(Ident("struct", Span()));
    probe.push(Ident("Probe", Span()));
    probe.extend(impl);
    probe.push(Punct(';', kest::proc_macro::Spacing::Alone));
    auto reparsed = kest::syntax::parse_derive_target(probe);
    if (!reparsed) {
      failure(item[0].span(), "impl generics do not parse back: " + impl.to_string(), item);
      return;
    }
    const auto& params = reparsed->generics.params;
    bool lifetimes_done = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const auto& p = params[i].param;
      // Once a type or const parameter has been seen, any later lifetime breaks the order that the
      // printing promises.
      if (!params[i].is_lifetime()) lifetimes_done = true;
      if (params[i].is_lifetime() && lifetimes_done) {
        failure(item[0].span(), "lifetime after a type or const: " + impl.to_string(), item);
      }
      const auto* t = std::get_if<kest::syntax::TypeParam>(&p);
      const auto* c = std::get_if<kest::syntax::ConstParam>(&p);
      // A default always starts with its `=`, so the presence of that token is enough to detect
      // one.
      if ((t && t->eq) || (c && c->eq)) {
        failure(item[0].span(), "impl generics keep a default: " + impl.to_string(), item);
      }
    }
    // Compares with the generics of the original item, as the probe by itself could not show that
    // a parameter was dropped.
    if (params.size() != g.params.size()) {
      failure(item[0].span(), "impl generics lost or gained a parameter", item);
    }
    // Type generics: `<` name (`,` name)* `,`? `>` with a name being `'a` or an identifier.
    std::size_t k = 1, names = 0;
    // For `<'a, T>`, six tokens: k starts at 1, passes the quote and `a` to 3, steps over the
    // comma to 4, then takes `T` to 5, the closing `>`, with two names counted. A trailing comma
    // is accepted in the same way.
    bool ok = ty.size() >= 2 && is_p(&ty[0], '<') && is_p(&ty[ty.size() - 1], '>');
    while (ok && k + 1 < ty.size()) {
      if (is_p(&ty[k], '\'') && k + 1 < ty.size() && ty[k + 1].ident()) {
        k += 2;
      } else if (ty[k].ident()) {
        k += 1;
      } else {
        ok = false;
        break;
      }
      ++names;
      if (k + 1 < ty.size()) {
        // The name must end at a comma; anything else, such as a leftover `:` or `=`, clears `ok`,
        // and the loop condition then stops the scan.
        if (!is_p(&ty[k], ',')) ok = false;
        ++k;
      }
    }
    // The count catches a list that is well formed but has lost a name.
    if (!ok || names != g.params.size()) {
      failure(item[0].span(), "type generics are not names only: " + ty.to_string(), item);
    }
  }

  void check_target(const TokenStream& item, const std::string& kind) {
    // Counted before parsing, so the totals include items that fail.
    if (kind == "struct") ++n_.structs;
    if (kind == "enum") ++n_.enums;
    if (kind == "union") ++n_.unions;
    auto parsed = kest::syntax::parse_derive_target(item);
    if (!parsed) {
      const auto& m = parsed.error().messages().front();
      // Reported at the span of the parser's first message, which leads to the offending token and
      // not just to the item.
      failure(m.start, kind + " does not parse: " + m.text, item);
      return;
    }
    TokenStream printed;
    parsed->to_tokens(printed);
    // A difference does not end the check: the generics are still tested, so one item can be
    // reported for both.
    if (!same_stream(printed, item)) {
      failure(item[0].span(), kind + " prints differently: " + printed.to_string(), item);
    }
    check_generics(parsed->generics, item);
  }

  void check_fn(const TokenStream& item) {
    ++n_.fns;
    auto parsed = kest::syntax::parse_fn_item(item);
    if (!parsed) {
      // Only the first message is shown, as for types.
      const auto& m = parsed.error().messages().front();
      failure(m.start, "fn does not parse: " + m.text, item);
      return;
    }
    TokenStream printed;
    parsed->to_tokens(printed);
    if (!same_stream(printed, item)) {
      failure(item[0].span(), "fn prints differently: " + printed.to_string(), item);
    }
    check_generics(parsed->sig.generics, item);
  }

  const std::string& path_;
  const std::string& text_;
  const OffsetSpans& spans_;
  Counts& n_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: corpus_check DIR...\n";
    // Exit code 2 keeps wrong usage apart from a run that found failures.
    return 2;
  }
  std::vector<std::string> files;
  for (int a = 1; a < argc; ++a) {
    std::error_code ec;
    // With `ec`, errors in opening or stepping through a directory end that walk instead of
    // throwing.
    for (fs::recursive_directory_iterator it(argv[a], ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  // Directory order is unspecified; sorting makes the output of two runs comparable.
  std::sort(files.begin(), files.end());

  Counts n;
  std::vector<std::string> unlexed;
  OffsetSpans spans;
  for (const std::string& path : files) {
    ++n.files;
    // Binary mode keeps line endings untouched, so offsets in the text match the bytes of the
    // file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Must precede lexing: the handles of this file then index only its own offsets.
    spans.reset();
    auto tokens = kest::proc_macro::lex(text, &spans);
    if (!tokens) {
      // Reported by byte offset: the spans of a failed lex are not kept.
      unlexed.push_back(path + ": byte " + std::to_string(tokens.error().offset) + ": " +
                        tokens.error().message);
      continue;
    }
    ++n.lexed;
    // The temporary checker lives for this statement only, well within the life of the text and
    // spans it refers to.
    Checker(path, text, spans, n).walk(*tokens);
  }

  for (const std::string& u : unlexed) std::cout << "not lexed: " << u << "\n";
  std::cout << "files: " << n.files << " (lexed " << n.lexed << ", not lexed " << unlexed.size()
            << ")\n"
            << "items: " << n.structs << " structs, " << n.enums << " enums, " << n.unions
            << " unions, " << n.fns << " fns with a body\n"
            << "failures: " << n.failures << "\n";
  // Depends on reported failures alone: files that could not be lexed are listed and counted above
  // but do not change the exit code.
  return n.failures == 0 ? 0 : 1;
}
