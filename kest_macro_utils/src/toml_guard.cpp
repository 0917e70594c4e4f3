#include "kest_macro_utils/src/toml_guard.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "proc_macro/utf8.hpp"

namespace kest_macro_utils::toml_guard {

namespace {

bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// Spaces between tokens ("\r" stands only before "\n" in valid TOML).
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// What ends a bare value (a number, a date, a time, a boolean) as the reader scans one: whitespace,
// "]", "}", "," or "#". Quotes do not: the reader reads on through them.
bool ends_value_word(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ']':
    case '}':
    case ',':
    case '#':
      return true;
    default:
      return !is_ascii(c);
  }
}

// A character of a bare key as the reader's TOML 1.1 mode reads one ("+" among them, which Cargo
// refuses).
bool in_bare_key(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '+';
}

// Follows the text token by token, knowing strings and comments exactly and keys, values, headers
// and nesting as valid TOML has them. Where the text is not valid TOML it goes on as best it can:
// the reader refuses such text, and only what this scan refuses must never reach it.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    while (!at_end()) {
      const char c = text_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '\n') {
        ++pos_;
        if (stack_.empty()) expect_ = Expect::LineStart;
      } else if (c == '#') {
        while (!at_end() && text_[pos_] != '\n') ++pos_;
      } else if (!is_ascii(c)) {
        return false;
      } else if (!token(c)) {
        return false;
      }
    }
    return true;
  }

  // What to replace in the text that the reader is given: [begin, end) by `text`, in order.
  struct Replacement {
    std::size_t begin, end;
    std::string text;
  };
  const std::vector<Replacement>& replacements() const { return replacements_; }

 private:
  enum class Expect { LineStart, Key, Value, AfterValue };
  struct Frame {
    bool table;         // an inline table, else an array
    std::size_t depth;  // of the table or array itself
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void skip_spaces() {
    while (!at_end() && is_space(text_[pos_])) ++pos_;
  }

  // One token that starts with the ASCII character `c`, read as what is expected here.
  bool token(char c) {
    token_start_ = pos_;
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
        // Such as the time of a date-time written with a space. The reader takes the character
        // after the first one of it whatever it is (a "#", a "]") and tests the one after that as
        // part of the value: a time of one character is never valid, and is refused.
        return value_word() && pos_ - token_start_ > 1;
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
        while (!at_end() && in_bare_key(text_[pos_])) ++pos_;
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
      ++pos_;  // a stray ",": not valid TOML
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
    const char quote = text_[pos_];
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    if (text_.substr(pos_, 3) == triple) {
      pos_ += 3;
      while (!at_end()) {
        if (quote == '"' && text_[pos_] == '\\') {
          if (!escape_in_multi_line()) return false;
        } else if (text_.substr(pos_, 3) == triple) {
          pos_ += 3;
          // One or two quotes just inside the closing delimiter belong to the string.
          for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
          return true;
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
        return true;
      }
      if (quote == '"' && c == '\\') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') return false;
        ++pos_;
      }
      ++pos_;
    }
    return false;
  }

  // An escape in a multi-line basic string, at its backslash. The reader tests the character
  // after the backslash, and after a line-ending backslash every character up to the first that
  // is not whitespace, with a whitespace test that is undefined for some non-ASCII characters.
  // Refuses a non-ASCII character where only invalid TOML has one. Where the whitespace that a
  // line-ending backslash trims ends, valid TOML may have any character: a non-ASCII one goes to
  // the reader as its "\u" escape, which gives the same string.
  bool escape_in_multi_line() {
    if (++pos_ >= text_.size()) return false;  // the string does not end
    const auto blanks = [&] {
      while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    };
    const auto line_break = [&] {
      if (text_.substr(pos_, 1) == "\n" || text_.substr(pos_, 2) == "\r\n") {
        pos_ += text_[pos_] == '\r' ? 2 : 1;
        return true;
      }
      return false;
    };
    const char escaped = text_[pos_];
    if (!is_ascii(escaped)) return false;
    if (escaped != ' ' && escaped != '\t' && escaped != '\r' && escaped != '\n') {
      ++pos_;
      return true;
    }
    blanks();
    if (!line_break()) return is_ascii(peek());  // not a line ending: not valid TOML
    do {
      blanks();
    } while (line_break());
    if (is_ascii(peek())) return true;
    // The character that ends the trimmed whitespace goes to the reader as its escape.
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view sequence = text_.substr(pos_, length);
    if (sequence.size() != length || kest::proc_macro::find_invalid_utf8(sequence)) return false;
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    char escape[11];
    std::snprintf(escape, sizeof escape, code_point > 0xFFFF ? "\\U%08X" : "\\u%04X",
                  static_cast<unsigned>(code_point));
    replacements_.push_back({pos_, pos_ + length, escape});
    pos_ += length;
    return true;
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
  std::size_t token_start_ = 0;
  std::vector<Replacement> replacements_;
  std::vector<Frame> stack_;
  std::size_t header_depth_ = 0;
  std::size_t value_depth_ = 0;  // of the value expected next
  Expect expect_ = Expect::LineStart;
};

}  // namespace

std::optional<std::string_view> reader_text(std::string_view text, std::string& storage) {
  Scanner scanner(text);
  if (!scanner.run()) return std::nullopt;
  const auto& replacements = scanner.replacements();
  if (replacements.empty()) return text;
  storage.clear();
  std::size_t from = 0;
  for (const auto& r : replacements) {
    storage.append(text, from, r.begin - from);
    storage += r.text;
    from = r.end;
  }
  storage.append(text, from);
  return std::string_view(storage);
}

}  // namespace kest_macro_utils::toml_guard
