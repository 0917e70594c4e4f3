#include "kest_macro_utils/src/toml_guard.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kest_macro_utils::toml_guard {

namespace {

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// Spaces between tokens ("\r" stands only before "\n" in valid TOML).
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that starts none.
std::size_t sequence_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The code point of the UTF-8 sequence `s` (its length checked by the caller), or nothing when it
// is not well-formed.
std::optional<char32_t> decode(std::string_view s) {
  static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<unsigned char>(s[0]) & kLeadMask[s.size()];
  for (std::size_t i = 1; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[s.size()] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// `\uXXXX` or `\UXXXXXXXX`: the escape of a basic string for `cp`.
std::string escape(char32_t cp) {
  char out[12];
  if (cp <= 0xFFFF) {
    std::snprintf(out, sizeof out, "\\u%04X", static_cast<unsigned>(cp));
  } else {
    std::snprintf(out, sizeof out, "\\U%08X", static_cast<unsigned>(cp));
  }
  return out;
}

// What ends a bare value (a number, a date, a time, a boolean): what ends a token in TOML.
bool ends_value_word(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '#':
    case '"':
    case '\'':
    case ',':
    case '=':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return !is_ascii(c);
  }
}

// What ends a bare key segment: the same, and the dot between segments.
bool ends_key_word(char c) {
  return c == '.' || ends_value_word(c);
}

// Follows the text token by token, knowing strings and comments exactly and keys, values, headers
// and nesting as valid TOML has them. Where the text is not valid TOML it goes on as best it can:
// the reader refuses such text, and only what this scan refuses must never reach it. On the way it
// writes the copy for the reader, in which every non-ASCII character is gone: escaped in strings
// (a literal string that holds one is written as the basic string of the same value), a blank in
// comments.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<std::string> run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
      pos_ = 3;
      replace(0, 3, "");
    }
    while (!at_end()) {
      const char c = text_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        if (stack_.empty()) expect_ = Expect::LineStart;
      } else if (c == '#') {
        if (!comment()) return std::nullopt;
      } else if (!is_ascii(c)) {
        return std::nullopt;
      } else if (!token(c)) {
        return std::nullopt;
      }
    }
    copy_.append(text_.substr(copied_));
    return std::move(copy_);
  }

 private:
  enum class Expect { LineStart, Key, Value, AfterValue };
  struct Frame {
    bool table;         // an inline table, else an array
    std::size_t depth;  // of the table or array itself
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  char peek_at(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
  void skip_spaces() {
    while (!at_end() && is_space(text_[pos_])) ++pos_;
  }

  // One token that starts with the ASCII character `c`, read as what is expected here.
  bool token(char c) {
    switch (expect_) {
      case Expect::LineStart:
        if (c == '[') return header();
        return key_and_equals();
      case Expect::Key:
        if (c == '}') return close();
        return key_and_equals();
      case Expect::Value:
        if (value_depth_ > kMaxNesting) return false;
        if (c == '{' || c == '[') return open(c == '{');
        if (c == '}' || c == ']') return close();
        if (c == '"' || c == '\'') {
          expect_ = Expect::AfterValue;
          return string();
        }
        expect_ = Expect::AfterValue;
        return value_word();
      case Expect::AfterValue:
        if (c == ',') return comma();
        if (c == '}' || c == ']') return close();
        if (c == '"' || c == '\'') return string();
        // Such as the time of a date-time written with a space.
        return value_word();
    }
    return true;
  }

  // `[a.b]` or `[[a.b]]`.
  bool header() {
    ++pos_;
    const bool array = peek() == '[';
    if (array) ++pos_;
    std::size_t segments = 0;
    if (!key(segments)) return false;
    header_depth_ = segments + (array ? 1 : 0);
    if (header_depth_ > kMaxNesting) return false;
    skip_spaces();
    if (peek() == ']') {
      ++pos_;
      if (array && peek() == ']') ++pos_;
    }
    expect_ = Expect::AfterValue;
    return true;
  }

  // A key and its `=`, in the root table (under the last header) or in an inline table.
  bool key_and_equals() {
    std::size_t segments = 0;
    if (!key(segments)) return false;
    if (segments == 0) {
      ++pos_;  // no key here: not valid TOML
      return true;
    }
    value_depth_ = (stack_.empty() ? header_depth_ : stack_.back().depth) + segments;
    skip_spaces();
    if (peek() == '=') ++pos_;
    expect_ = Expect::Value;
    return true;
  }

  // A dotted key: bare and quoted segments joined by dots. Counts its segments; refuses a "+" in
  // a bare segment and a key deeper than the limit on its own.
  bool key(std::size_t& segments) {
    for (;;) {
      skip_spaces();
      const char c = peek();
      if (c == '"' || c == '\'') {
        if (!string()) return false;
      } else {
        const std::size_t start = pos_;
        while (!at_end() && !ends_key_word(text_[pos_])) ++pos_;
        if (pos_ == start) return true;
        if (text_.substr(start, pos_ - start).find('+') != std::string_view::npos) return false;
      }
      if (++segments > kMaxNesting) return false;
      skip_spaces();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  // A number, date, time, boolean or other bare value. Refuses a hexadecimal float (and a signed
  // hexadecimal number): TOML has hexadecimal integers only, unsigned.
  bool value_word() {
    const std::size_t start = pos_;
    while (!at_end() && !ends_value_word(text_[pos_])) ++pos_;
    if (pos_ == start) {
      ++pos_;  // a stray "=": not valid TOML
      return true;
    }
    std::string_view word = text_.substr(start, pos_ - start);
    const bool sign = word[0] == '+' || word[0] == '-';
    if (sign) word.remove_prefix(1);
    if (word.size() < 2 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return true;
    return !sign && word.find_first_of(".pP") == std::string_view::npos;
  }

  // A string at its opening quote: basic or literal, on one line or several. Refuses one that
  // does not end (or, on one line, ends at the line's end).
  bool string() {
    const std::size_t begin = pos_;
    const char quote = text_[pos_];
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    if (text_.substr(pos_, 3) == triple) {
      pos_ += 3;
      while (!at_end()) {
        if (quote == '"' && text_[pos_] == '\\') {
          if (!is_ascii(peek_at(pos_ + 1))) return false;  // no such escape
          pos_ += 2;
        } else if (text_.substr(pos_, 3) == triple) {
          pos_ += 3;
          // One or two quotes just inside the closing delimiter belong to the string.
          for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
          return rewrite_string(begin, 3);
        } else {
          ++pos_;
        }
      }
      return false;
    }
    ++pos_;
    while (!at_end()) {
      const char c = text_[pos_];
      if (c == '\n') return false;
      if (c == quote) {
        ++pos_;
        return rewrite_string(begin, 1);
      }
      if (quote == '"' && c == '\\') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') return false;
        if (!is_ascii(peek_at(pos_ + 1))) return false;  // no such escape
        ++pos_;
      }
      ++pos_;
    }
    return false;
  }

  // The string from `begin` to here, with delimiters of `delimiter` quotes each, in the copy for
  // the reader: as it is when it is ASCII, else with its non-ASCII characters escaped, as a basic
  // string. False for text that is not UTF-8.
  bool rewrite_string(std::size_t begin, std::size_t delimiter) {
    const std::string_view whole = text_.substr(begin, pos_ - begin);
    if (std::all_of(whole.begin(), whole.end(), is_ascii)) return true;
    const bool literal = whole[0] == '\'';
    const std::string_view quotes = delimiter == 3 ? "\"\"\"" : "\"";
    std::string out(quotes);
    const std::string_view content = whole.substr(delimiter, whole.size() - 2 * delimiter);
    for (std::size_t i = 0; i < content.size();) {
      const char c = content[i];
      if (is_ascii(c)) {
        if (literal && (c == '\\' || c == '"')) out += '\\';
        out += c;
        ++i;
        continue;
      }
      const std::size_t n = sequence_length(c);
      if (n == 0 || i + n > content.size()) return false;
      const auto cp = decode(content.substr(i, n));
      if (!cp) return false;
      out += escape(*cp);
      i += n;
    }
    out += quotes;
    replace(begin, pos_, out);
    return true;
  }

  // A comment, at its `#`: in the copy for the reader, every non-ASCII character a blank.
  bool comment() {
    while (!at_end() && text_[pos_] != '\n') {
      if (is_ascii(text_[pos_])) {
        ++pos_;
        continue;
      }
      const std::size_t n = sequence_length(text_[pos_]);
      if (n == 0 || pos_ + n > text_.size() || !decode(text_.substr(pos_, n))) return false;
      replace(pos_, pos_ + n, " ");
      pos_ += n;
    }
    return true;
  }

  // In the copy for the reader, `with` stands for the text from `begin` to `end` (which lies after
  // everything replaced so far).
  void replace(std::size_t begin, std::size_t end, std::string_view with) {
    copy_.append(text_.substr(copied_, begin - copied_));
    copy_.append(with);
    copied_ = end;
  }

  bool open(bool table) {
    ++pos_;
    stack_.push_back(Frame{table, value_depth_});
    if (table) {
      expect_ = Expect::Key;
    } else {
      ++value_depth_;
      expect_ = Expect::Value;
    }
    return true;
  }

  bool close() {
    ++pos_;
    if (!stack_.empty()) stack_.pop_back();
    expect_ = Expect::AfterValue;
    return true;
  }

  bool comma() {
    ++pos_;
    if (stack_.empty()) return true;  // not valid TOML
    const Frame& frame = stack_.back();
    if (frame.table) {
      expect_ = Expect::Key;
    } else {
      value_depth_ = frame.depth + 1;
      expect_ = Expect::Value;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::size_t header_depth_ = 0;
  std::size_t value_depth_ = 0;  // of the value expected next
  Expect expect_ = Expect::LineStart;
  // The copy for the reader, up to `copied_` in the text.
  std::string copy_;
  std::size_t copied_ = 0;
};

}  // namespace

std::optional<std::string> reader_text(std::string_view text) {
  return Scanner(text).run();
}

}  // namespace kest_macro_utils::toml_guard
