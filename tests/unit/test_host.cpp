/*
 * Turns Rust source into token streams whose positions can be looked up again, and turns streams
 * back into text for tests to compare. Lexing feeds each requested byte range through a span
 * maker, which appends a location to the host's list and hands back its one-based index as the
 * span handle. Rendering goes the other way: it walks the tokens recursively and resolves each
 * handle through that same list. The list only grows, so streams from earlier calls on a host stay
 * renderable after later ones.
 */
#include "tests/unit/test_host.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kest::testing {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Ident;
using proc_macro::Literal;
using proc_macro::Punct;
using proc_macro::TokenTree;

namespace {

// 1-based line and column (in characters) of every byte offset of a text, and one past its end.
struct Positions {
  std::vector<std::uint32_t> line, column;

  // Both tables have one entry more than the text has bytes, so the offset just past the end can
  // be looked up too. For "é\nb" the columns are 1, 2, 2, 1, 2: the second byte of "é" already has
  // the column of the next character, so look up a character by its first byte.
  explicit Positions(std::string_view text) : line(text.size() + 1), column(text.size() + 1) {
    std::uint32_t l = 1;
    std::uint32_t chars = 0;  // characters before this byte on its line
    for (std::size_t i = 0; i <= text.size(); ++i) {
      line[i] = l;
      column[i] = chars + 1;
      if (i == text.size()) break;
      const auto u = static_cast<unsigned char>(text[i]);
      if (u == '\n') {
        ++l;
        chars = 0;
      } else if ((u & 0xC0) != 0x80) {
        ++chars;  // a character starts here (continuation bytes don't count)
      }
    }
  }
};

std::pair<const char*, const char*> delimiters(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis:
      return {"(", ")"};
    case Delimiter::Bracket:
      return {"[", "]"};
    case Delimiter::Brace:
      return {"{", "}"};
    case Delimiter::None:
      break;
  }
  // Visible marks keep a None-delimited group from vanishing in the expected string. They take
  // several bytes each, which is why this function returns strings and not chars.
  return {"⟦", "⟧"};
}

// Appends to `out`, so a nested group continues the same string. Each recursion level has its own
// `glue`, starting true, because the caller has already written the blank after the opening
// delimiter.
void render_into(const TestHost& host, const TokenStream& stream, std::string& out) {
  bool glue = true;  // nothing before the first token
  for (const TokenTree& tree : stream) {
    if (!glue) out.push_back(' ');
    glue = false;
    if (const Group* g = tree.group()) {
      const auto [open, close] = delimiters(g->delimiter());
      out += open;
      out += '@';
      out += host.render_span(g->span_open());
      out.push_back(' ');
      if (!g->stream().empty()) {
        render_into(host, g->stream(), out);
        // Written even if the contents end in joint punctuation, since `glue` from the nested call
        // is not passed back.
        out.push_back(' ');
      }
      out += close;
      out += '@';
      out += host.render_span(g->span_close());
    } else if (const Ident* i = tree.ident()) {
      out += i->to_string();
      out += '@';
      out += host.render_span(i->span());
    } else if (const Punct* p = tree.punct()) {
      out.push_back(p->as_char());
      out += '@';
      out += host.render_span(p->span());
      // Only punctuation can suppress the next blank; other tokens leave `glue` false.
      glue = p->is_joint();
    } else {
      const Literal* l = tree.literal();
      out += l->text();
      out += '@';
      out += host.render_span(l->span());
    }
  }
}

}  // namespace

// Records the location of every span the lexer asks for.
class TestSpanMaker : public proc_macro::SpanMaker {
 public:
  TestSpanMaker(std::vector<TestHost::Location>& spans, std::string_view text)
      : spans_(spans), text_(text), positions_(text) {}

  // Needs `begin` and `end` within the text, as `begin` indexes the position tables directly. The
  // handle is the list size after the push, so the first span gets 1.
  Span make(std::size_t begin, std::size_t end) override {
    TestHost::Location loc{};
    loc.begin = begin;
    loc.end = end;
    loc.line = positions_.line[begin];
    loc.column = positions_.column[begin];
    // The last character starts at the last byte that is not a UTF-8 continuation byte.
    std::size_t last = end > begin ? end - 1 : begin;
    while (last > begin && (static_cast<unsigned char>(text_[last]) & 0xC0) == 0x80) --last;
    // For "(é)" the last byte is the parenthesis, giving end column 3. Had the text ended in "é",
    // the walk back to its first byte would avoid a column one too high.
    loc.end_line = positions_.line[last];
    loc.end_col = positions_.column[last];
    // Only a group's whole span starts with an opening delimiter and goes on past it.
    const char first = begin < text_.size() ? text_[begin] : '\0';
    // The length test separates a lone "(" from a whole group such as "()", which is two bytes
    // long.
    loc.range = end - begin > 1 && (first == '(' || first == '[' || first == '{');
    spans_.push_back(loc);
    return Span(static_cast<std::uint32_t>(spans_.size()));
  }

 private:
  std::vector<TestHost::Location>& spans_;
  std::string_view text_;
  Positions positions_;
};

// `scope_` is the last member, so the span list and variables exist before the host is registered
// and outlive the registration.
TestHost::TestHost() : scope_(*this) {}

TestHost::~TestHost() = default;

// The maker borrows `source` and is needed only during this call; the resulting spans refer to the
// host's list instead.
Expected<TokenStream, proc_macro::LexError> TestHost::try_lex(std::string_view source) {
  TestSpanMaker maker(spans_, source);
  return proc_macro::lex(source, &maker);
}

TokenStream TestHost::lex(std::string_view source) {
  auto result = try_lex(source);
  if (!result) {
    const proc_macro::LexError& e = result.error();
    const Positions at(source);
    // Clamped to the last valid index of the position tables.
    const std::size_t offset = e.offset <= source.size() ? e.offset : source.size();
    // A non-fatal failure: the test is marked failed but keeps running with the empty stream.
    ADD_FAILURE() << "lex error at " << at.line[offset] << ":" << at.column[offset] << ": "
                  << e.message << "\n  in: " << source;
    return TokenStream();
  }
  return std::move(result).value();
}

std::string TestHost::render(const TokenStream& stream) const {
  std::string out;
  render_into(*this, stream, out);
  return out;
}

std::string TestHost::render_span(Span span) const {
  if (span.is_call_site()) return "cs";
  // A handle this host never issued prints as itself, for example "?3" after two spans, instead of
  // indexing past the list.
  if (span.handle() > spans_.size()) return "?" + std::to_string(span.handle());
  const Location& loc = spans_[span.handle() - 1];
  std::string out = std::to_string(loc.line) + ":" + std::to_string(loc.column);
  if (loc.range) out += "-" + std::to_string(loc.end_line) + ":" + std::to_string(loc.end_col);
  return out;
}

void TestHost::set_env(std::string name, std::optional<std::string> value) {
  // A later call for the same name replaces the earlier value. Storing nullopt makes the variable
  // read as unset.
  env_.insert_or_assign(std::move(name), std::move(value));
}

std::string TestHost::debug_str(std::string_view text) const {
  return proc_macro::Literal::string(text).text();
}

std::string TestHost::debug_span(Span span) const {
  if (span.is_call_site()) return "#0 bytes(0..0)";
  if (span.handle() > spans_.size()) return "#0 bytes(?" + std::to_string(span.handle()) + ")";
  const Location& loc = spans_[span.handle() - 1];
  // The end offset is exclusive: `S` in "struct S(u8);" gives `#0 bytes(7..8)`.
  return "#0 bytes(" + std::to_string(loc.begin) + ".." + std::to_string(loc.end) + ")";
}

std::optional<std::string> TestHost::env_var(std::string_view name) const {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

std::string TestHost::debug_os_error(int code) const {
  const char* kind = "Uncategorized";
  switch (code) {
    case ENOENT:
      kind = "NotFound";
      break;
    case EACCES:
    case EPERM:
      kind = "PermissionDenied";
      break;
    case ENOTDIR:
      kind = "NotADirectory";
      break;
    case EISDIR:
      kind = "IsADirectory";
      break;
    case ELOOP:
      kind = "FilesystemLoop";
      break;
    case EINVAL:
      kind = "InvalidInput";
      break;
    default:
      break;
  }
  // `debug_str` supplies the quotes around the message as well as the escaping.
  return "Os { code: " + std::to_string(code) + ", kind: " + kind +
         ", message: " + debug_str(std::strerror(code)) + " }";
}

}  // namespace kest::testing
