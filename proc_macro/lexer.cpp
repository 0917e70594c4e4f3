/*
 * Turns source text into a tree of macro tokens, or reports the first error with its byte offset.
 * One cursor moves over the text, which is first checked to be well-formed UTF-8; each round looks
 * at the next bytes and hands over to a routine for that kind of input. The routine finds the end,
 * checks the contents, appends what results to the innermost open group and moves the cursor on.
 * An opening delimiter pushes a group onto a stack, and its closer pops it and adds the finished
 * group to the parent. Errors are recorded rather than thrown, and end the loop.
 */
#include "proc_macro/lexer.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "proc_macro/format.hpp"
#include "proc_macro/utf8.hpp"

namespace kest::proc_macro {

namespace {

// Stands for "no character" past the end of the text; no code point has this value.
constexpr char32_t kEnd = 0x110000;

// The longest hash run that may delimit a raw string.
constexpr std::size_t kMaxRawHashes = 255;

// Also called with plain bytes of the text: a byte of a multi-byte character converts to 0x80 or
// more, whether char is signed or not, so it cannot pass as a digit.
bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Requires a character that is_hex_digit accepts: whatever is not 0-9 or a-f is taken as A-F, so
// 'F' gives 5 + 10 = 15.
unsigned hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

// Pattern_White_Space.
bool is_whitespace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Non-ASCII characters other than whitespace are taken as identifier characters: the compiler
// has checked the identifier rules on real source before a macro sees it.
bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  // Past the end decode() gives kEnd with length 0, so without this exclusion ident_end() would
  // loop there forever.
  return c != kEnd && !is_whitespace(c);
}

bool is_ident_continue(char32_t c) {
  return is_ident_start(c) || is_ascii_digit(c);
}

// Characters that lex as a Punct of their own.
// Punctuation that stands as an operator character (`'` starts a lifetime or a char instead).
bool is_punct_char(char c) {
  // byte() answers 0 past the end of the text, so a zero must not count as punctuation.
  return c != 0 && c != '\'' && kPunctChars.find(c) != std::string_view::npos;
}

// Applies to raw identifiers and raw lifetimes alike. `_` has to be listed because is_ident_start
// accepts it, so `r#_` gets as far as this check.
bool is_raw_ident_forbidden(std::string_view name) {
  return name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self";
}

// The flavours of quoted literal, for validating their contents.
enum class Quoted { Str, ByteStr, CStr, Char, Byte };

bool is_byte_mode(Quoted q) {
  return q == Quoted::ByteStr || q == Quoted::Byte;
}
bool is_char_mode(Quoted q) {
  return q == Quoted::Char || q == Quoted::Byte;
}

// Spells line breaks and tabs as escapes, so that an error message quoting the character stays on
// one line.
std::string show_char(std::string_view text) {
  if (text == "\n") return "\\n";
  if (text == "\r") return "\\r";
  if (text == "\t") return "\\t";
  return std::string(text);
}

// Holds only a view of the text, which must outlive run(). One object serves one run: the cursor,
// the group stack and the error are not reset.
class Lexer {
 public:
  Lexer(std::string_view text, SpanMaker* spans) : text_(text), spans_(spans) {}

  Expected<TokenStream, LexError> run() {
    // decode() believes the lead byte and reads the bytes it announces without a bounds check, so
    // nothing may be decoded before this test has passed.
    if (auto bad = find_invalid_utf8(text_)) return fail("invalid UTF-8", *bad);
    // This frame collects the tokens outside every group. close_group() refuses to pop it, so
    // stack_.back() stays valid during the loop.
    stack_.push_back(Frame{});  // the top level
    while (pos_ < text_.size() && !error_) step();
    // Tested before the unclosed groups, because stopping early can leave groups open that the
    // text does close further on.
    if (error_) return unexpected(std::move(*error_));
    if (stack_.size() > 1) {
      // The innermost open group is the one reported: for `([` that is the `[` at offset 1.
      const Frame& open = stack_.back();
      return fail(std::string("unclosed delimiter `") + open.open_char + "`", open.offset);
    }
    return TokenStream(std::move(stack_.back().trees));
  }

 private:
  // One open group. Its trees gather here until the closer arrives, because a Group is built from
  // its complete stream.
  struct Frame {
    char open_char = 0;
    Delimiter delimiter = Delimiter::None;
    std::size_t offset = 0;
    Span open_span;
    TokenStream::Trees trees;
  };

  // For run() itself, which returns the error. The token methods use error() instead, which stores
  // it and lets them return void.
  Unexpected<LexError> fail(std::string message, std::size_t offset) {
    return unexpected(LexError{std::move(message), offset});
  }

  void error(std::string message, std::size_t offset) {
    // The first error wins, so that a later one cannot hide the cause.
    if (!error_) error_ = LexError{std::move(message), offset};
  }

  Span span(std::size_t begin, std::size_t end) {
    // Without a span maker all tokens get the call-site span, and offsets show up only in errors.
    return spans_ != nullptr ? spans_->make(begin, end) : Span::call_site();
  }

  void emit(TokenTree tree) { stack_.back().trees.push_back(std::move(tree)); }

  // The byte at `at`, or 0 past the end.
  char byte(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }

  // The code point starting at `at` (kEnd past the end) and its length in bytes.
  char32_t decode(std::size_t at, std::size_t* len = nullptr) const {
    // The length 0 keeps next() at the end instead of moving beyond it.
    if (at >= text_.size()) {
      if (len) *len = 0;
      return kEnd;
    }
    const auto b0 = static_cast<unsigned char>(text_[at]);
    std::size_t n = 1;
    // The lead byte gives the length and the top bits, and each following byte adds six more. For
    // C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = b0;
    if (b0 >= 0xF0) {
      n = 4;
      cp = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
      n = 3;
      cp = b0 & 0x0Fu;
    } else if (b0 >= 0xC0) {
      n = 2;
      cp = b0 & 0x1Fu;
    }
    // The text has been checked to be well-formed UTF-8.
    for (std::size_t k = 1; k < n; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text_[at + k]) & 0x3Fu);
    }
    if (len) *len = n;
    return cp;
  }

  std::size_t next(std::size_t at) const {
    std::size_t len = 0;
    decode(at, &len);
    return at + len;
  }

  std::size_t ident_end(std::size_t at) const {
    for (;;) {
      std::size_t len = 0;
      char32_t c = decode(at, &len);
      if (!is_ident_continue(c)) return at;
      at += len;
    }
  }

  // Identifier characters directly after a literal are its suffix.
  std::size_t suffix_end(std::size_t at) const {
    // A digit cannot open a suffix: in `"a"1` the string ends at its quote, and `1` is lexed as a
    // number of its own.
    return is_ident_start(decode(at)) ? ident_end(at) : at;
  }

  // True when a Punct token starts at `at` (so the one before it is Joint).
  bool punct_at(std::size_t at) const {
    const char c = byte(at);
    if (!is_punct_char(c)) return false;
    // A slash that opens a comment is not a Punct, so the `+` is Alone in `+//` but Joint in `+/
    // `.
    if (c == '/') {
      const char d = byte(at + 1);
      return d != '/' && d != '*';
    }
    return true;
  }

  // Handles one piece of input at the cursor. Each path must either move pos_ forward or set
  // error_; one that did neither would keep run() looping forever.
  void step() {
    const char c = text_[pos_];
    const auto u = static_cast<unsigned char>(c);
    // pos_ stands on character boundaries, so this is a lead byte. Non-ASCII whitespace such as
    // U+2028 has to be recognised here, or it would start an identifier.
    if (u >= 0x80) {
      std::size_t len = 0;
      const char32_t cp = decode(pos_, &len);
      if (is_whitespace(cp)) {
        pos_ += len;
      } else {
        ident_or_prefixed();
      }
      return;
    }
    if (is_whitespace(u)) {
      ++pos_;
      return;
    }
    switch (c) {
      // Comments are ruled out first, since punct() emits the character it stands on without
      // looking at what follows.
      case '/':
        if (byte(pos_ + 1) == '/') return line_comment();
        if (byte(pos_ + 1) == '*') return block_comment();
        return punct();
      case '(':
        return open_group(Delimiter::Parenthesis);
      case '[':
        return open_group(Delimiter::Bracket);
      case '{':
        return open_group(Delimiter::Brace);
      case ')':
      case ']':
      case '}':
        return close_group();
      case '\'':
        return lifetime_or_char();
      case '"':
        return quoted_string(pos_, pos_, Quoted::Str);
      default:
        break;
    }
    if (is_ascii_digit(u)) return number();
    if (is_ident_start(u)) return ident_or_prefixed();
    if (is_punct_char(c)) return punct();
    std::string shown(1, c);
    if (u < 0x20 || u == 0x7F) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u{%x}", u);
      shown = buf;
    }
    error("unknown start of token: " + shown, pos_);
  }

  void punct() {
    // Only the very next byte counts. In `==x` the first `=` is Joint and the second Alone; in
    // `&'a` the `&` is Alone, because a quote does not start a Punct.
    const Spacing spacing = punct_at(pos_ + 1) ? Spacing::Joint : Spacing::Alone;
    emit(Punct(text_[pos_], spacing, span(pos_, pos_ + 1)));
    ++pos_;
  }

  // ---- groups ------------------------------------------------------------------------------

  void open_group(Delimiter delimiter) {
    Frame frame;
    frame.open_char = text_[pos_];
    frame.delimiter = delimiter;
    // Kept for two uses: the start of the whole group's span, and the place to report if the group
    // is never closed.
    frame.offset = pos_;
    frame.open_span = span(pos_, pos_ + 1);
    stack_.push_back(std::move(frame));
    ++pos_;
  }

  void close_group() {
    const char c = text_[pos_];
    if (stack_.size() == 1) {
      return error(std::string("unexpected closing delimiter `") + c + "`", pos_);
    }
    Frame& top = stack_.back();
    const char expected = top.open_char == '(' ? ')' : top.open_char == '[' ? ']' : '}';
    if (c != expected) {
      return error(std::string("mismatched closing delimiter `") + c + "`", pos_);
    }
    const Span close = span(pos_, pos_ + 1);
    const Span whole = span(top.offset, pos_ + 1);
    // Everything needed from `top` is taken before pop_back(), which ends that reference. emit()
    // has to follow the pop, so that the group lands in its parent and not in itself.
    Group group(top.delimiter, TokenStream(std::move(top.trees)), whole, top.open_span, close);
    stack_.pop_back();
    emit(std::move(group));
    ++pos_;
  }

  // ---- comments ----------------------------------------------------------------------------

  void line_comment() {
    const std::size_t begin = pos_;
    // The newline is left for step() to skip as whitespace. When the text ends without one, a
    // final CR stays in the comment, and in a doc comment it is then reported as a bare CR.
    std::size_t end = text_.find('\n', begin);
    if (end == std::string_view::npos) end = text_.size();
    // The CR of a CRLF line ending belongs to the line break.
    if (end > begin && text_[end - 1] == '\r' && end < text_.size()) --end;
    pos_ = end;
    // Exactly three slashes, or `//!`, make a doc comment; a fourth slash, as in `////`, makes it
    // an ordinary one that yields no tokens.
    const char third = byte(begin + 2);
    const bool inner = third == '!' && begin + 2 < end;
    const bool outer =
        third == '/' && begin + 2 < end && !(begin + 3 < end && text_[begin + 3] == '/');
    if (!inner && !outer) return;
    doc_comment(begin, end, begin + 3, end, inner, false);
  }

  void block_comment() {
    const std::size_t begin = pos_;
    const char third = byte(begin + 2);
    const char fourth = byte(begin + 3);
    const bool inner = third == '!';
    const bool outer = third == '*' && fourth != '*' && fourth != '/';
    std::size_t depth = 1;
    std::size_t p = begin + 2;
    const std::size_t n = text_.size();
    while (p < n) {
      if (text_[p] == '/' && p + 1 < n && text_[p + 1] == '*') {
        ++depth;
        p += 2;
      } else if (text_[p] == '*' && p + 1 < n && text_[p + 1] == '/') {
        p += 2;
        if (--depth == 0) break;
      } else {
        ++p;
      }
    }
    if (depth != 0) {
      return error(inner || outer ? "unterminated block doc-comment" : "unterminated block comment",
                   begin);
    }
    pos_ = p;
    if (!inner && !outer) return;
    doc_comment(begin, p, begin + 3, p - 2, inner, true);
  }

  // `/// text` becomes `#[doc = " text"]`, `//! text` becomes `#![doc = " text"]`, the content
  // as an escaped string literal, as rustc hands doc comments to macros. Every token carries the
  // span of the whole comment.
  void doc_comment(std::size_t begin, std::size_t end, std::size_t content_begin,
                   std::size_t content_end, bool inner, bool block) {
    std::string content;
    // Cannot wrap below zero: the callers pass a content start right after the three-character
    // marker, and a block comment's closer cannot overlap that marker.
    content.reserve(content_end - content_begin);
    for (std::size_t i = content_begin; i < content_end; ++i) {
      if (text_[i] == '\r') {
        if (i + 1 < content_end && text_[i + 1] == '\n') continue;  // CRLF reads as LF
        return error(block ? "bare CR not allowed in block doc-comment"
                           : "bare CR not allowed in doc-comment",
                     i);
      }
      content.push_back(text_[i]);
    }
    const Span s = span(begin, end);
    emit(Punct('#', Spacing::Alone, s));
    if (inner) emit(Punct('!', Spacing::Alone, s));
    TokenStream body;
    body.reserve(3);
    body.push(Ident("doc", s));
    body.push(Punct('=', Spacing::Alone, s));
    body.push(Literal::string(content, s));
    emit(Group(Delimiter::Bracket, std::move(body), s, s, s));
  }

  // ---- identifiers, lifetimes and prefixed literals -----------------------------------------

  void ident_or_prefixed() {
    // The prefixes are tried before a plain identifier because `r`, `b` and `c` are identifier
    // letters themselves; a name such as `bar` falls through to ident_end().
    const std::size_t begin = pos_;
    const char c = text_[begin];
    const char c1 = byte(begin + 1);
    const char c2 = byte(begin + 2);
    if (c == 'r') {
      // The character after `r#` decides: `r#abc` is a raw identifier, while `r#"` or `r##` begins
      // a raw string.
      if (c1 == '#' && is_ident_start(decode(begin + 2))) return raw_ident();
      if (c1 == '#' || c1 == '"') return raw_string(begin, begin, Quoted::Str);
    } else if (c == 'b') {
      if (c1 == '\'') return char_literal(begin, begin + 1, Quoted::Byte);
      if (c1 == '"') return quoted_string(begin, begin + 1, Quoted::ByteStr);
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
        return raw_string(begin, begin + 1, Quoted::ByteStr);
      }
    } else if (c == 'c') {
      if (c1 == '"') return quoted_string(begin, begin + 1, Quoted::CStr);
      if (c1 == 'r' && (c2 == '"' || c2 == '#')) return raw_string(begin, begin + 1, Quoted::CStr);
    }
    const std::size_t end = ident_end(begin);
    const std::string_view name = text_.substr(begin, end - begin);
    const char after = byte(end);
    // A name that touches a quote or a hash is refused as a prefix: `k"a"` is an error, while `k
    // "a"` gives an identifier and a string.
    if (after == '#' || after == '"' || after == '\'') {
      return error(format("prefix `{}` is unknown", {name}), begin);
    }
    emit(Ident(std::string(name), span(begin, end)));
    pos_ = end;
  }

  void raw_ident() {
    const std::size_t begin = pos_;
    const std::size_t end = ident_end(begin + 2);
    const std::string_view name = text_.substr(begin + 2, end - begin - 2);
    if (is_raw_ident_forbidden(name)) {
      return error(format("`{}` cannot be a raw identifier", {name}), begin);
    }
    emit(Ident::new_raw(std::string(name), span(begin, end)));
    pos_ = end;
  }

  void lifetime_or_char() {
    const std::size_t begin = pos_;
    std::size_t len1 = 0;
    const char32_t c1 = decode(begin + 1, &len1);
    const char32_t c2 = decode(begin + 1 + len1);
    // A quote right after one character means a char literal, so `'a'` is a char and `'a` or `'ab`
    // a lifetime. Digits are let through here only to get a better message below.
    const bool can_be_lifetime = c2 != '\'' && (is_ident_start(c1) || is_ascii_digit(c1));
    if (!can_be_lifetime) return char_literal(begin, begin, Quoted::Char);

    // `r` and `#` are one byte each, so the name starts at begin + 3.
    if (c1 == 'r' && c2 == '#' && is_ident_start(decode(begin + 3))) {
      const std::size_t end = ident_end(begin + 3);
      const std::string_view name = text_.substr(begin + 3, end - begin - 3);
      if (byte(end) == '\'') {
        return error("character literal may only contain one codepoint", begin);
      }
      if (is_raw_ident_forbidden(name)) {
        return error(format("`{}` cannot be a raw lifetime", {name}), begin);
      }
      // A lifetime goes out as two tokens, a Joint quote and an identifier, each with its own part
      // of the span. The identifier's part includes the `r#`.
      emit(Punct('\'', Spacing::Joint, span(begin, begin + 1)));
      emit(Ident::new_raw(std::string(name), span(begin + 1, end)));
      pos_ = end;
      return;
    }

    // Not reported until the closing quote has been looked for: `'1a'` is a char literal with too
    // many characters, while `'1a` is a lifetime that starts with a number.
    const bool starts_with_number = is_ascii_digit(c1);
    const std::size_t end = ident_end(begin + 1 + len1);
    const char after = byte(end);
    if (after == '\'') {
      // A quoted run of several characters: a char literal that holds more than one.
      if (auto e = validate_quoted(begin + 1, end, Quoted::Char))
        return error(e->message, e->offset);
      return error("character literal may only contain one codepoint", begin);
    }
    if (after == '#' && !starts_with_number) {
      return error(format("prefix `{}` is unknown", {text_.substr(begin, end - begin)}), begin);
    }
    if (starts_with_number) return error("lifetimes cannot start with a number", begin);
    emit(Punct('\'', Spacing::Joint, span(begin, begin + 1)));
    emit(Ident(std::string(text_.substr(begin + 1, end - begin - 1)), span(begin + 1, end)));
    pos_ = end;
  }

  // ---- literals ----------------------------------------------------------------------------

  void emit_literal(std::size_t begin, std::size_t end) {
    // The literal keeps its source spelling, with prefix, quotes, escapes and suffix, in a string
    // of its own. The checks made before this point decode values only to test them.
    emit(Literal(std::string(text_.substr(begin, end - begin)), span(begin, end)));
    pos_ = end;
  }

  // A literal from `begin` whose suffix, if any, starts at `suffix`.
  void emit_suffixed(std::size_t begin, std::size_t suffix) {
    const std::size_t end = suffix_end(suffix);
    // Only a lone underscore is refused: `"a"_` is an error, while `"a"_x` has the suffix `_x`.
    if (end == suffix + 1 && text_[suffix] == '_') {
      return error("underscore literal suffix is not allowed", suffix);
    }
    emit_literal(begin, end);
  }

  // A char or byte literal: `quote` is the offset of its opening `'`.
  void char_literal(std::size_t begin, std::size_t quote, Quoted kind) {
    const std::size_t first = quote + 1;
    std::size_t len1 = 0;
    const char32_t c1 = decode(first, &len1);
    std::size_t close = std::string_view::npos;
    // A backslash is kept out of this short cut, because in `'\''` the quote after it is escaped
    // and does not close the literal.
    if (c1 != '\\' && c1 != kEnd && decode(first + len1) == '\'') {
      close = first + len1;  // one character, whatever it is
    } else {
      // Searches for the closing quote, stepping over whatever follows a backslash. In `'\''` the
      // backslash at 1 moves p to 3, which is the real close. For `''` the close equals `first`,
      // and validate_quoted reports the empty literal.
      std::size_t p = first;
      while (p < text_.size()) {
        const char c = text_[p];
        if (c == '\'') {
          close = p;
          break;
        }
        // A newline or a comment start ends an unclosed literal.
        if (c == '/' || (c == '\n' && byte(p + 1) != '\'')) break;
        if (c == '\\') {
          p = next(p + 1);
        } else {
          p = next(p);
        }
      }
    }
    if (close == std::string_view::npos) {
      return error(
          kind == Quoted::Byte ? "unterminated byte constant" : "unterminated character literal",
          begin);
    }
    // validate_quoted never touches the lexer's state, so its result has to be passed on to
    // error() for the run to stop.
    if (auto e = validate_quoted(first, close, kind)) return error(e->message, e->offset);
    emit_suffixed(begin, close + 1);
  }

  // A string, byte string or C string: `quote` is the offset of its opening `"`.
  void quoted_string(std::size_t begin, std::size_t quote, Quoted kind) {
    std::size_t p = quote + 1;
    const std::size_t n = text_.size();
    while (p < n && text_[p] != '"') {
      // Only an escaped backslash or quote matters for finding the end. In `"a\\"` the two
      // backslashes are passed as a pair, so the quote after them closes the string. Other escapes
      // are left to validate_quoted.
      if (text_[p] == '\\' && p + 1 < n && (text_[p + 1] == '\\' || text_[p + 1] == '"')) {
        p += 2;
      } else {
        ++p;
      }
    }
    if (p >= n) {
      return error(kind == Quoted::ByteStr ? "unterminated double quote byte string"
                   : kind == Quoted::CStr  ? "unterminated C string"
                                           : "unterminated double quote string",
                   begin);
    }
    if (auto e = validate_quoted(quote + 1, p, kind)) return error(e->message, e->offset);
    emit_suffixed(begin, p + 1);
  }

  // `r"..."`, `r#"..."#`, `br...`, `cr...`: `r` is the offset of the `r`.
  void raw_string(std::size_t begin, std::size_t r, Quoted kind) {
    // `r` differs from `begin` when a `b` or `c` stands in front; hashes are counted from `r`,
    // while the token and most errors start at `begin`.
    std::size_t p = r + 1;
    const std::size_t n = text_.size();
    while (p < n && text_[p] == '#') ++p;
    const std::size_t hashes = p - r - 1;
    if (hashes > kMaxRawHashes) {
      return error("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols",
                   begin);
    }
    if (p >= n) return error("unterminated raw string", begin);
    if (text_[p] != '"') {
      return error("found invalid character; only `#` is allowed in raw string delimitation", p);
    }
    // The string closes at a quote followed by as many hashes as opened it. In `r#"a"b"#` content
    // is 3; the quote at 4 has no hash after it, so the search goes on; the quote at 6 has one,
    // which leaves q = 6 and end = 8.
    const std::size_t content = p + 1;
    std::size_t q = content;
    std::size_t end = std::string_view::npos;
    while (q < n) {
      if (text_[q] != '"') {
        ++q;
        continue;
      }
      std::size_t h = q + 1;
      while (h < n && h - q - 1 < hashes && text_[h] == '#') ++h;
      if (h - q - 1 == hashes) {
        end = h;
        break;
      }
      q = h;
    }
    if (end == std::string_view::npos) return error("unterminated raw string", begin);
    // Here q is the offset of the closing quote. Backslashes are ordinary characters in a raw
    // string, so validate_quoted is not used and only the raw characters are checked.
    for (std::size_t i = content; i < q; ++i) {
      const auto u = static_cast<unsigned char>(text_[i]);
      if (u == '\r' && byte(i + 1) != '\n') return error("bare CR not allowed in raw string", i);
      if (kind == Quoted::ByteStr && u >= 0x80) {
        return error("non-ASCII character in raw byte string literal", i);
      }
      if (kind == Quoted::CStr && u == 0) {
        return error("null characters in C string literals are not supported", i);
      }
    }
    emit_suffixed(begin, end);
  }

  // Checks the characters and escapes between the quotes of a literal.
  std::optional<LexError> validate_quoted(std::size_t begin, std::size_t end, Quoted kind) const {
    auto err = [](std::string message, std::size_t at) {
      return std::optional<LexError>(LexError{std::move(message), at});
    };
    const char* null_message = "null characters in C string literals are not supported";
    std::size_t units = 0;
    std::size_t i = begin;
    while (i < end) {
      std::size_t len = 0;
      const char32_t c = decode(i, &len);
      if (c != '\\') {
        if (is_char_mode(kind) && (c == '\'' || c == '\n' || c == '\r' || c == '\t')) {
          return err(
              "character constant must be escaped: `" + show_char(text_.substr(i, len)) + "`", i);
        }
        // A CR is accepted only as part of a CRLF that lies wholly inside the literal.
        if (c == '\r' && !(i + 1 < end && text_[i + 1] == '\n')) {
          return err("bare CR not allowed in string, use `\\r` instead", i);
        }
        if (is_byte_mode(kind) && c >= 0x80) {
          return err(kind == Quoted::Byte ? "non-ASCII character in byte literal"
                                          : "non-ASCII character in byte string literal",
                     i);
        }
        if (kind == Quoted::CStr && c == 0) return err(null_message, i);
        i += len;
        ++units;
        continue;
      }
      // An escape.
      const std::size_t at = i;
      std::size_t elen = 0;
      // Looking no further than `end` keeps the closing quote from being read as the escaped
      // character; kEnd falls to the default case.
      const char32_t e = i + 1 < end ? decode(i + 1, &elen) : kEnd;
      i += 1 + elen;
      ++units;
      switch (e) {
        case 'n':
        case 'r':
        case 't':
        case '\\':
        case '\'':
        case '"':
          break;
        case '0':
          if (kind == Quoted::CStr) return err(null_message, at);
          break;
        case 'x': {
          const char32_t h1 = i < end ? decode(i) : kEnd;
          // The loop below tests h1 before h2, so reading h2 one byte on is enough: if h1 is
          // longer than a byte, it is refused first.
          const char32_t h2 = i + 1 < end ? decode(i + 1) : kEnd;
          for (char32_t h : {h1, h2}) {
            if (h == kEnd) {
              return err("numeric character escape is too short", at);
            }
            if (!is_hex_digit(h)) {
              return err("invalid character in numeric character escape: `" +
                             show_char(text_.substr(i, next(i) - i)) + "`",
                         at);
            }
            i = next(i);
          }
          // `\x41` gives 4 * 16 + 1 = 65. Plain strings and chars stop at `\x7F`, while byte
          // literals, byte strings and C strings go up to `\xFF`.
          const unsigned value = hex_value(h1) * 16 + hex_value(h2);
          if (!is_byte_mode(kind) && kind != Quoted::CStr && value > 0x7F) {
            return err("out of range hex escape", at);
          }
          if (kind == Quoted::CStr && value == 0) return err(null_message, at);
          break;
        }
        case 'u': {
          if (is_byte_mode(kind)) {
            return err("unicode escape in byte string", at);
          }
          if (!(i < end && text_[i] == '{')) return err("incorrect unicode escape sequence", at);
          ++i;
          if (i < end && text_[i] == '_') return err("invalid start of unicode escape: `_`", at);
          if (i < end && text_[i] == '}') return err("empty unicode escape", at);
          std::uint32_t value = 0;
          std::size_t digits = 0;
          for (;;) {
            if (i >= end) return err("unterminated unicode escape", at);
            const char32_t d = decode(i, &len);
            if (d == '}') {
              ++i;
              break;
            }
            i += len;
            if (d == '_') continue;
            if (!is_hex_digit(d)) {
              return err("invalid character in unicode escape: `" +
                             show_char(text_.substr(i - len, len)) + "`",
                         at);
            }
            if (++digits > 6) return err("overlong unicode escape", at);
            value = value * 16 + hex_value(d);
          }
          // Six digits can still exceed the last code point, and surrogates are not characters, so
          // both are refused.
          if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return err("invalid unicode character escape", at);
          }
          if (kind == Quoted::CStr && value == 0) return err(null_message, at);
          break;
        }
        case '\n':
        case '\r':
          // A line continuation belongs to strings only; in a char or byte literal it is an
          // unknown escape.
          if (is_char_mode(kind)) {
            return err("unknown character escape: `" + show_char(text_.substr(at + 1, elen)) + "`",
                       at);
          }
          if (e == '\r' && !(i < end && text_[i] == '\n')) {
            return err("bare CR not allowed in string, use `\\r` instead", at + 1);
          }
          // A line continuation: the line break and the blanks after it are skipped.
          --units;
          // Further line breaks are skipped as well, so blank lines after a continuation add
          // nothing. A CR is passed only when an LF follows; any other is left to the main loop,
          // which reports it.
          while (i < end && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n' ||
                             (text_[i] == '\r' && i + 1 < end && text_[i + 1] == '\n'))) {
            ++i;
          }
          break;
        default:
          if (e == kEnd) return err("unterminated escape", at);
          return err("unknown character escape: `" + show_char(text_.substr(at + 1, elen)) + "`",
                     at);
      }
    }
    if (is_char_mode(kind)) {
      // begin - 1 is the opening quote, since the contents start right after it; for `b''` the
      // error thus points at the quote and not at the `b`.
      if (units == 0) return err("empty character literal", begin - 1);
      if (units > 1) return err("character literal may only contain one codepoint", begin - 1);
    }
    return std::nullopt;
  }

  // Decimal digits and `_` from `at`; `*any` tells whether there was a digit.
  std::size_t decimal_digits(std::size_t at, bool* any) const {
    // The text is read byte by byte, which is enough because digits and underscores are ASCII.
    while (at < text_.size() && (is_ascii_digit(text_[at]) || text_[at] == '_')) {
      if (text_[at] != '_') *any = true;
      ++at;
    }
    return at;
  }

  void number() {
    const std::size_t begin = pos_;
    unsigned base = 10;
    std::size_t p = begin;
    std::size_t digits_begin = begin;
    bool any = false;
    if (text_[begin] == '0') {
      const char c1 = byte(begin + 1);
      // Only lower-case letters mark a base. In `0X1` the number is `0`, and `X1` is taken as its
      // suffix.
      if (c1 == 'b' || c1 == 'o' || c1 == 'x') {
        base = c1 == 'b' ? 2 : c1 == 'o' ? 8 : 16;
        p = digits_begin = begin + 2;
        if (base == 16) {
          // `e` is a digit here, so `0x1e3` is an integer and never reaches the exponent code with
          // its `e`.
          while (p < text_.size() && (is_hex_digit(text_[p]) || text_[p] == '_')) {
            if (text_[p] != '_') any = true;
            ++p;
          }
        } else {
          p = decimal_digits(p, &any);
        }
        // Underscores alone are not enough: `0x` and `0b_` both end here.
        if (!any) return error("no valid digits found for number", begin);
      } else {
        p = decimal_digits(begin, &any);
      }
    } else {
      p = decimal_digits(begin, &any);
    }
    const std::size_t digits_end = p;

    bool is_float = false;
    const char c = byte(p);
    // The dot belongs to the number only if no second dot and no identifier follows: `1.` and
    // `1.5` are floats, while `1..2` and `1.max` leave the number at `1`.
    if (c == '.' && byte(p + 1) != '.' && !is_ident_start(decode(p + 1))) {
      is_float = true;
      ++p;
      // Without a fraction there is no exponent to look for, because a letter after the dot has
      // already kept the dot out of the number.
      if (is_ascii_digit(byte(p))) {
        bool frac = false;
        p = decimal_digits(p, &frac);
        if (byte(p) == 'e' || byte(p) == 'E') {
          if (!exponent(&p)) return;
        }
      }
    } else if (c == 'e' || c == 'E') {
      is_float = true;
      if (!exponent(&p)) return;
    }
    // Checked after the whole float has been scanned, so `0b1.0` and `0o1e3` are refused as floats
    // in one piece instead of being split into several tokens.
    if (is_float && base != 10) {
      return error(std::string(base == 2   ? "binary"
                               : base == 8 ? "octal"
                                           : "hexadecimal") +
                       " float literal is not supported",
                   begin);
    }
    // decimal_digits takes 0 to 9 whatever the base, so digits that are too large are found here:
    // `0b12` is reported at its `2`, and `0o18` at its `8`.
    if (base == 2 || base == 8) {
      for (std::size_t i = digits_begin; i < digits_end; ++i) {
        if (text_[i] != '_' && static_cast<unsigned>(text_[i] - '0') >= base) {
          return error("invalid digit for a base " + std::to_string(base) + " literal", i);
        }
      }
    }
    emit_suffixed(begin, p);
  }

  // At an `e` or `E`: takes the exponent; false (with the error set) when it has no digits.
  bool exponent(std::size_t* p) {
    // *p is changed only on success. On failure the caller returns at once, leaving pos_ where it
    // was, which is fine because the error ends the run.
    const std::size_t at = *p;
    std::size_t q = at + 1;
    if (byte(q) == '+' || byte(q) == '-') ++q;
    bool any = false;
    q = decimal_digits(q, &any);
    if (!any) {
      error("expected at least one digit in exponent", at);
      return false;
    }
    *p = q;
    return true;
  }

  std::string_view text_;
  SpanMaker* spans_;
  std::size_t pos_ = 0;
  // Pushed by open_group() and popped by close_group(); emit() adds to the last entry.
  std::vector<Frame> stack_;  // open groups, the top level first
  std::optional<LexError> error_;
};

}  // namespace

// `text` is needed only during the call, as identifiers and literals are built from string copies
// of it. `spans` may be null.
Expected<TokenStream, LexError> lex(std::string_view text, SpanMaker* spans) {
  return Lexer(text, spans).run();
}

}  // namespace kest::proc_macro
