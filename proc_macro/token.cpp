#include "proc_macro/token.hpp"

#include <cstdio>

namespace kest::proc_macro {

bool Ident::is(std::string_view text) const {
  if (!raw_) return name_ == text;
  // The size test comes first, so both substr calls stay in range: `r#main` has 6 bytes, 4 for the
  // name plus 2.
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
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the `< 0x20`
        // test without this cast.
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

using Trees = TokenStream::Trees;

// Copying and destroying recurse into nested groups this many levels; below that they keep a stack
// of their own.
constexpr int kRecursionLimit = 32;

// Moves the trees of every non-empty group of `trees` onto `pending`, leaving the groups empty.
void take_nested(Trees& trees, std::vector<Trees>& pending) {
  for (TokenTree& t : trees) {
    if (Group* g = t.group(); g && !g->stream().empty()) {
      pending.push_back(std::move(g->stream()).trees());
    }
  }
}

}  // namespace

// The trees of nested groups are reached through Group::stream(); these walk them.
struct TokenStream::Walk {
  static bool nested(const TokenTree& t) {
    const Group* g = t.group();
    return g && !g->stream().empty();
  }
  static bool holds_nested(const Trees& trees) {
    for (const TokenTree& t : trees) {
      if (nested(t)) return true;
    }
    return false;
  }

  // Empties the groups of `trees`, and theirs, so that destroying `trees` recurses no further.
  static void empty_groups(Trees& trees, int depth) {
    for (TokenTree& t : trees) {
      if (!nested(t)) continue;
      Trees& inner = t.group()->stream().trees_;
      if (depth == kRecursionLimit) {
        empty_deep(std::move(inner));
        continue;
      }
      empty_groups(inner, depth + 1);
      inner.clear();
    }
  }

  // The same, past the recursion limit, with a stack of the streams still to empty.
  static void empty_deep(Trees trees) {
    std::vector<Trees> pending;
    pending.push_back(std::move(trees));
    while (!pending.empty()) {
      Trees taken = std::move(pending.back());
      pending.pop_back();
      take_nested(taken, pending);
    }
  }

  // Copies `from` into the empty `to`: at once when no group in it has content, else in runs
  // between the groups with content, each of those on its own.
  static void copy(const Trees& from, Trees& to, int depth) {
    if (!holds_nested(from)) {
      to = from;
      return;
    }
    to.reserve(from.size());
    auto run = from.begin();
    for (auto t = from.begin(); t != from.end(); ++t) {
      if (!nested(*t)) continue;
      to.insert(to.end(), run, t);
      run = t + 1;
      const Group& g = *t->group();
      to.push_back(Group(g.delimiter(), TokenStream(), g.span(), g.span_open(), g.span_close()));
      Trees& inner = to.back().group()->stream().trees_;
      if (depth == kRecursionLimit) {
        copy_deep(g.stream().trees_, inner);
      } else {
        copy(g.stream().trees_, inner, depth + 1);
      }
    }
    to.insert(to.end(), run, from.end());
  }

  // The same, past the recursion limit, with a stack of the streams still to copy, each with the
  // empty stream it goes to; a stream is copied whole before the streams of its groups, so the
  // targets do not move.
  static void copy_deep(const Trees& from, Trees& to) {
    std::vector<std::pair<const Trees*, Trees*>> pending{{&from, &to}};
    while (!pending.empty()) {
      const auto [source, target] = pending.back();
      pending.pop_back();
      target->reserve(source->size());
      for (const TokenTree& t : *source) {
        if (!nested(t)) {
          target->push_back(t);
          continue;
        }
        const Group& g = *t.group();
        target->push_back(
            Group(g.delimiter(), TokenStream(), g.span(), g.span_open(), g.span_close()));
        pending.emplace_back(&g.stream().trees_, &target->back().group()->stream().trees_);
      }
    }
  }
};

TokenStream::TokenStream(const TokenStream& other) {
  Walk::copy(other.trees_, trees_, 0);
}

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) *this = TokenStream(other);
  return *this;
}

TokenStream::~TokenStream() {
  if (Walk::holds_nested(trees_)) Walk::empty_groups(trees_, 0);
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
  // Drops the moved-from trees, leaving `other` empty.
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

void TokenTree::set_span(Span span) {
  // For a group this changes its own three spans, not those of the tokens inside.
  std::visit([span](auto& t) { t.set_span(span); }, v_);
}

}  // namespace kest::proc_macro
