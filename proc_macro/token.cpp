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

namespace {

// How many copies or destructions of streams run one inside the other on this thread: each level
// of nested groups adds one while it recurses. From kRecursionLimit on, the rest of a stream is
// walked with an explicit stack.
thread_local int recursion_depth = 0;
constexpr int kRecursionLimit = 32;

class Recursion {
 public:
  Recursion() { ++recursion_depth; }
  ~Recursion() { --recursion_depth; }
  Recursion(const Recursion&) = delete;
  Recursion& operator=(const Recursion&) = delete;
  static bool allowed() { return recursion_depth < kRecursionLimit; }
};

// Moves the trees of every non-empty group of `trees` onto `pending`, leaving the groups empty.
void take_nested(TokenStream::Trees& trees, std::vector<TokenStream::Trees>& pending) {
  for (TokenTree& t : trees) {
    if (Group* g = t.group(); g && !g->stream().empty()) {
      pending.push_back(std::move(g->stream()).trees());
    }
  }
}

}  // namespace

TokenStream::TokenStream(const TokenStream& other) {
  if (Recursion::allowed()) {
    Recursion level;
    trees_ = other.trees_;
    return;
  }
  // Each entry is a stream still to copy and the empty stream it goes to. A stream is copied
  // whole (its groups empty) before the streams of its groups, so the targets do not move.
  std::vector<std::pair<const Trees*, Trees*>> pending{{&other.trees_, &trees_}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->reserve(from->size());
    for (const TokenTree& t : *from) {
      const Group* g = t.group();
      if (!g) {
        to->push_back(t);
        continue;
      }
      to->push_back(
          Group(g->delimiter(), TokenStream(), g->span(), g->span_open(), g->span_close()));
      if (!g->stream().empty()) {
        pending.emplace_back(&g->stream().trees_, &to->back().group()->stream().trees_);
      }
    }
  }
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) *this = TokenStream(other);
  return *this;
}

TokenStream::~TokenStream() {
  if (Recursion::allowed()) {
    Recursion level;
    trees_.clear();
    return;
  }
  // Takes the nested streams out level by level; each is destroyed once its groups are empty.
  std::vector<Trees> pending;
  take_nested(trees_, pending);
  while (!pending.empty()) {
    Trees trees = std::move(pending.back());
    pending.pop_back();
    take_nested(trees, pending);
  }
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

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  // The streams being printed, innermost last, each with the group it belongs to (none for the
  // outermost) and the index of its next tree.
  struct Open {
    const TokenStream* stream;
    const Group* group;
    std::size_t next;
  };
  std::vector<Open> open{{this, nullptr, 0}};
  bool glue = true;  // no blank before the first token of a stream
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.stream->size()) {
      if (top.group) {
        if (const char close = delimiter_chars(top.group->delimiter()).second) out.push_back(close);
      }
      open.pop_back();
      glue = false;
      continue;
    }
    const TokenTree& tree = (*top.stream)[top.next++];
    if (!glue) out.push_back(' ');
    glue = false;
    if (const Group* g = tree.group()) {
      if (const char open_char = delimiter_chars(g->delimiter()).first) out.push_back(open_char);
      open.push_back(Open{&g->stream(), g, 0});
      glue = true;
    } else if (const Ident* i = tree.ident()) {
      out += i->to_string();
    } else if (const Punct* p = tree.punct()) {
      out.push_back(p->as_char());
      glue = p->is_joint();
    } else {
      out += tree.literal()->text();
    }
  }
  return out;
}

Span TokenTree::span() const {
  return std::visit([](const auto& t) { return t.span(); }, v_);
}

void TokenTree::set_span(Span span) {
  std::visit([span](auto& t) { t.set_span(span); }, v_);
}

}  // namespace kest::proc_macro
