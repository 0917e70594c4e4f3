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
#include "tests/corpus/item_walker.hpp"

namespace {

namespace fs = std::filesystem;
using kest::corpus::is_p;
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
  // The handle is the number of spans recorded so far, so it is one more than the span's index in
  // `begins_`: the first token recorded gets handle 1 and sits at index 0. `where` subtracts the
  // one again.
  Span make(std::size_t begin, std::size_t) override {
    begins_.push_back(begin);
    return Span(static_cast<std::uint32_t>(begins_.size()));
  }
  // Handles start again at 1 after this, so a span of the previous file would resolve to a place
  // in the next one. Report a file's failures before resetting for another.
  void reset() { begins_.clear(); }
  // `line:column` of a span in `text`, or `call site`.
  std::string where(Span span, const std::string& text) const {
    // A handle beyond the recorded ones is reported as `call site` instead of being used as an
    // index.
    if (span.is_call_site() || span.handle() > begins_.size()) return "call site";
    const std::size_t offset = begins_[span.handle() - 1];
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so columns count
        // code points. In `é x` the `x` is at byte 3 but at column 3, since the two bytes of `é`
        // count once.
        ++column;
      }
    }
    return std::to_string(line) + ":" + std::to_string(column);
  }

 private:
  std::vector<std::size_t> begins_;
};

// Declared ahead because the two comparisons call each other, one level deeper for each group.
bool same_tree(const TokenTree& a, const TokenTree& b);

bool same_stream(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_tree(a[i], b[i])) return false;
  }
  return true;
}

// Spans take part in the comparison, so a token printed with the right text but a different span
// counts as a difference.
bool same_tree(const TokenTree& a, const TokenTree& b) {
  // Once the variant indexes agree, `b` holds the same kind of tree as `a`, which is why its
  // accessors below are used without a null test.
  if (a.variant().index() != b.variant().index() || a.span() != b.span()) return false;
  if (const Group* g = a.group()) {
    const Group* h = b.group();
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

// One instance is shared by the checkers of all files. `failures` alone decides the exit code.
struct Counts {
  std::size_t files = 0, lexed = 0, structs = 0, enums = 0, unions = 0, fns = 0, failures = 0;
};

class Checker {
 public:
  Checker(const std::string& path, const std::string& text, const OffsetSpans& spans, Counts& n)
      : path_(path), text_(text), spans_(spans), n_(n) {}

  // Checks every item of one stream.
  void walk(const TokenStream& s) {
    // The ignored flag tells whether the item stands outside impl, trait and extern bodies; here
    // items are checked wherever they stand.
    kest::corpus::walk_items(s, [&](const std::string& kind, const TokenStream& item, bool) {
      if (kind == "fn") {
        check_fn(item);
      } else {
        check_target(item, kind);
      }
    });
  }

 private:
  void failure(Span span, const std::string& what, const TokenStream& item) {
    ++n_.failures;
    std::string head = item.to_string();
    // Cuts only the quoted item; messages that embed printed tokens keep them whole.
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
    // Without parameters both halves must print no token at all, not even an empty `<>`. Returning
    // here also spares the checks below, which expect angle brackets.
    if (g.params.empty()) {
      if (!impl.empty() || !ty.empty()) failure(item[0].span(), "generics printed for none", item);
      return;
    }
    // The parser reads whole items, so the impl generics are put into a unit struct: `<T: Clone>`
    // becomes `struct Probe<T: Clone>;`, and its parameter list is what gets inspected.
    TokenStream probe;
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
    // Set at the first type or const parameter and never cleared, so `<T, 'a>` fails at `'a` while
    // `<'a, T>` passes.
    bool lifetimes_done = false;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const auto& p = params[i].param;
      if (!params[i].is_lifetime()) lifetimes_done = true;
      if (params[i].is_lifetime() && lifetimes_done) {
        failure(item[0].span(), "lifetime after a type or const: " + impl.to_string(), item);
      }
      const auto* t = std::get_if<kest::syntax::TypeParam>(&p);
      const auto* c = std::get_if<kest::syntax::ConstParam>(&p);
      if ((t && t->eq) || (c && c->eq)) {
        failure(item[0].span(), "impl generics keep a default: " + impl.to_string(), item);
      }
    }
    // The probe can parse well and still lack a parameter, so its count is held against that of
    // the source item.
    if (params.size() != g.params.size()) {
      failure(item[0].span(), "impl generics lost or gained a parameter", item);
    }
    // Type generics: `<` name (`,` name)* `,`? `>` with a name being `'a` or an identifier.
    std::size_t k = 1, names = 0;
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
      // Before the closing `>`, a name must be followed by a comma. This rejects `<T: Clone>` at
      // the colon, while `<T,>` passes because the comma leaves `k` on the `>`.
      if (k + 1 < ty.size()) {
        if (!is_p(&ty[k], ',')) ok = false;
        ++k;
      }
    }
    if (!ok || names != g.params.size()) {
      failure(item[0].span(), "type generics are not names only: " + ty.to_string(), item);
    }
  }

  // Items are counted before they are parsed, so the totals include the ones that fail.
  void check_target(const TokenStream& item, const std::string& kind) {
    if (kind == "struct") ++n_.structs;
    if (kind == "enum") ++n_.enums;
    if (kind == "union") ++n_.unions;
    auto parsed = kest::syntax::parse_derive_target(item);
    if (!parsed) {
      // Only the first message is reported, placed at its own start and not at the start of the
      // item.
      const auto& m = parsed.error().messages().front();
      failure(m.start, kind + " does not parse: " + m.text, item);
      return;
    }
    TokenStream printed;
    parsed->to_tokens(printed);
    // A difference in printing does not end the check: the generics come from the parsed form and
    // are still tested, so one item can add several failures.
    if (!same_stream(printed, item)) {
      failure(item[0].span(), kind + " prints differently: " + printed.to_string(), item);
    }
    check_generics(parsed->generics, item);
  }

  void check_fn(const TokenStream& item) {
    ++n_.fns;
    auto parsed = kest::syntax::parse_fn_item(item);
    if (!parsed) {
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

  // These are references, so the path, text, spans and counts must outlive the checker. `main`
  // uses it as a temporary within one turn of its loop.
  const std::string& path_;
  const std::string& text_;
  const OffsetSpans& spans_;
  Counts& n_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: corpus_check DIR...\n";
    return 2;
  }
  std::vector<std::string> files;
  for (int a = 1; a < argc; ++a) {
    std::error_code ec;
    // With the error code, a directory that cannot be opened ends the walk of this argument
    // instead of throwing, and the next argument follows.
    for (fs::recursive_directory_iterator it(argv[a], ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  // Directory iteration has no specified order; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  Counts n;
  std::vector<std::string> unlexed;
  OffsetSpans spans;
  for (const std::string& path : files) {
    ++n.files;
    // Binary mode keeps line endings untranslated, so the recorded offsets are those of the bytes
    // in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    spans.reset();
    auto tokens = kest::proc_macro::lex(text, &spans);
    if (!tokens) {
      // Reported by byte offset: the spans of a failed lex are not kept.
      unlexed.push_back(path + ": byte " + std::to_string(tokens.error().offset) + ": " +
                        tokens.error().message);
      continue;
    }
    ++n.lexed;
    Checker(path, text, spans, n).walk(*tokens);
  }

  for (const std::string& u : unlexed) std::cout << "not lexed: " << u << "\n";
  std::cout << "files: " << n.files << " (lexed " << n.lexed << ", not lexed " << unlexed.size()
            << ")\n"
            << "items: " << n.structs << " structs, " << n.enums << " enums, " << n.unions
            << " unions, " << n.fns << " fns with a body\n"
            << "failures: " << n.failures << "\n";
  // Files that do not lex are listed and counted above but leave the exit code alone. Wrong usage
  // returns 2, apart from the 1 for failures.
  return n.failures == 0 ? 0 : 1;
}
