// Gathers the items of real Rust crates for scripts/realworld, which puts the macros on them and
// expands them with rustc. For each crate directory it writes OUT/NAME.rs, a crate that holds every
// struct, enum and union and every `fn main` with a body found in the crate's sources (at a file's
// top level or in `mod {}` bodies), each in a module of its own, and OUT/NAME.tsv, which tells
// where each came from:
//
//   mod kest_item_7 {      // src/lib.rs:120
//   //@derive             (before a struct, enum or union; `//@attr` before `fn main`)
//   <the item's source text, its own `#[cfg(...)]` attributes blanked out>
//   }
//
//   NAME.tsv: number, kind (struct, enum, union, fn), source file:line, first and last line in
//   NAME.rs
//
// The script turns the marker lines into the macro attributes, one macro per copy of the file, so
// that the same lines hold the same items in every copy.
//
//   realworld_items OUT_DIR CRATE_DIR...

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "proc_macro/lexer.hpp"
#include "tests/corpus/item_walker.hpp"

namespace {

namespace fs = std::filesystem;
using kest::proc_macro::Span;
using kest::proc_macro::SpanMaker;
using kest::proc_macro::TokenStream;

// Records the byte range of each span.
class RangeSpans : public SpanMaker {
 public:
  Span make(std::size_t begin, std::size_t end) override {
    ranges_.emplace_back(begin, end);
    return Span(static_cast<std::uint32_t>(ranges_.size()));
  }
  std::size_t begin(Span span) const { return ranges_[span.handle() - 1].first; }
  std::size_t end(Span span) const { return ranges_[span.handle() - 1].second; }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

std::size_t line_of(const std::string& text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

bool is_fn_main(const TokenStream& item) {
  for (std::size_t i = 0; i + 1 < item.size(); ++i) {
    if (kest::corpus::is_kw(&item[i], "fn")) {
      return item[i + 1].ident() && item[i + 1].ident()->is(std::string_view("main"));
    }
  }
  return false;
}

// The item's text, with its own `#[cfg(...)]` attributes turned into blanks, so that rustc keeps
// the item whatever features are set. Line breaks stay where they are.
std::string item_text(const std::string& text, const TokenStream& item, const RangeSpans& spans) {
  const std::size_t begin = spans.begin(item[0].span());
  std::string out = text.substr(begin, spans.end(item[item.size() - 1].span()) - begin);
  for (std::size_t i = 0; i + 1 < item.size(); i += 2) {
    const auto* bracket = item[i + 1].group();
    if (!kest::corpus::is_p(&item[i], '#') || !bracket) break;
    const TokenStream& meta = bracket->stream();
    if (meta.size() == 2 && kest::corpus::is_kw(&meta[0], "cfg") && meta[1].group()) {
      for (std::size_t k = spans.begin(item[i].span()); k < spans.end(bracket->span()); ++k) {
        if (out[k - begin] != '\n') out[k - begin] = ' ';
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: realworld_items OUT_DIR CRATE_DIR...\n";
    return 2;
  }
  const fs::path out_dir = argv[1];
  fs::create_directories(out_dir);
  for (int a = 2; a < argc; ++a) {
    const fs::path crate_dir = argv[a];
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(crate_dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".rs") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    const std::string name = crate_dir.filename().string();
    std::ofstream rs(out_dir / (name + ".rs")), tsv(out_dir / (name + ".tsv"));
    rs << "// Items of " << name
       << ", one module each.\n#![allow(warnings)]\nextern crate kest_derive;\n";
    std::size_t line = 3, count = 0;
    for (const fs::path& path : files) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      const std::string text = buffer.str();
      RangeSpans spans;
      auto tokens = kest::proc_macro::lex(text, &spans);
      if (!tokens) continue;  // scripts/corpus reports what does not lex
      const std::string where = fs::relative(path, crate_dir).string();
      kest::corpus::walk_items(
          *tokens, [&](const std::string& kind, const TokenStream& item, bool in_module) {
            if (item.empty() || (kind == "fn" && (!in_module || !is_fn_main(item)))) return;
            const std::string body = item_text(text, item, spans);
            ++count;
            const std::size_t first = line + 1;
            const std::size_t source_line = line_of(text, spans.begin(item[0].span()));
            rs << "mod kest_item_" << count << " { // " << where << ":" << source_line << "\n"
               << (kind == "fn" ? "//@attr\n" : "//@derive\n") << body << "\n}\n";
            line += 4 + static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
            tsv << count << "\t" << kind << "\t" << where << ":" << source_line << "\t" << first
                << "\t" << line << "\n";
          });
    }
    std::cout << name << ": " << count << " items\n";
  }
  return 0;
}
