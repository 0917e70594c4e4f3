#include "proc_macro/token.hpp"

#include <cstdio>

namespace kest::proc_macro {

bool Ident::is(std::string_view text) const {
  if (!raw_) return name_ == text;
  return text.size() == name_.size() + 2 && text.substr(0, 2) == "r#" && text.substr(2) == name_;
}

Literal Literal::usize_suffixed(std::uint64_t value, Span span) {
  return Literal(std::to_string(value) + "usize", span);
}

Literal Literal::unsuffixed(std::uint64_t value, Span span) {
  return Literal(std::to_string(value), span);
}

Literal Literal::string(std::string_view value, Span span) {
  std::string text;
  text.reserve(value.size() + 2);
  text.push_back('"');
  for (char c : value) {
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\0':
        text += "\\0";
        break;
      default: {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", u);
          text += buf;
        } else {
          text.push_back(c);  // UTF-8 bytes of printable characters pass unchanged
        }
      }
    }
  }
  text.push_back('"');
  return Literal(std::move(text), span);
}

void TokenStream::extend(const TokenStream& other) {
  trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end());
}

void TokenStream::extend(TokenStream&& other) {
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.reserve(trees_.size() + other.trees_.size());
  for (auto& t : other.trees_) trees_.push_back(std::move(t));
  other.trees_.clear();
}

namespace {

// The opening and closing characters of a delimiter; none for an invisible group.
std::pair<char, char> delimiter_chars(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return {'(', ')'};
    case Delimiter::Brace:
      return {'{', '}'};
    case Delimiter::Bracket:
      return {'[', ']'};
    case Delimiter::None:
      break;
  }
  return {0, 0};
}

void print(const TokenStream& stream, std::string& out) {
  bool glue = true;  // no blank before the first token of a stream
  for (const TokenTree& tree : stream) {
    if (!glue) out.push_back(' ');
    glue = false;
    if (const Group* g = tree.group()) {
      const auto [open, close] = delimiter_chars(g->delimiter());
      if (open) out.push_back(open);
      print(g->stream(), out);
      if (close) out.push_back(close);
    } else if (const Ident* i = tree.ident()) {
      out += i->to_string();
    } else if (const Punct* p = tree.punct()) {
      out.push_back(p->as_char());
      glue = p->is_joint();
    } else {
      out += tree.literal()->text();
    }
  }
}

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  print(*this, out);
  return out;
}

void TokenTree::set_span(Span span) {
  std::visit([span](auto& t) { t.set_span(span); }, v_);
}

}  // namespace kest::proc_macro
