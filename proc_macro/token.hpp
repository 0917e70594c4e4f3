#pragma once
// The token model handed to and returned by every macro: spans, identifiers, punctuation,
// literals, delimited groups and token streams. It mirrors what rustc's proc-macro interface
// offers, so that the Rust bridge can convert each tree one to one.
//
// Groups may nest to any depth: nothing in the library recurses over them (the lexer, the wire
// codec and the parser keep stacks of their own, and so do copying, destroying and printing a
// stream), so no input overflows the stack of the thread that a macro runs on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kest::proc_macro {

// An opaque handle to a source location, valid for one macro call. Handle 0 is the call site
// (the macro invocation); every other handle comes from the input of the call.
class Span {
 public:
  constexpr Span() = default;
  constexpr explicit Span(std::uint32_t handle) : handle_(handle) {}
  static constexpr Span call_site() { return Span(); }
  constexpr std::uint32_t handle() const { return handle_; }
  constexpr bool is_call_site() const { return handle_ == 0; }
  friend constexpr bool operator==(Span, Span) = default;

 private:
  std::uint32_t handle_ = 0;
};

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };

// Every character a punctuation token can hold.
inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";
enum class Spacing : std::uint8_t { Joint, Alone };

// An identifier or keyword. `name` never holds the `r#` prefix; a raw identifier records it in
// its flag and prints with it.
class Ident {
 public:
  Ident(std::string name, Span span, bool raw = false)
      : name_(std::move(name)), span_(span), raw_(raw) {}
  static Ident new_raw(std::string name, Span span) { return Ident(std::move(name), span, true); }

  const std::string& name() const { return name_; }
  bool is_raw() const { return raw_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

  // The printed form: `r#name` for a raw identifier, else the name.
  std::string to_string() const { return raw_ ? "r#" + name_ : name_; }
  // True when the printed form equals `text` exactly (so `r#main` never equals "main").
  bool is(std::string_view text) const;
  // True for a plain (not raw) identifier spelled `keyword`.
  bool is_keyword(std::string_view keyword) const { return !raw_ && name_ == keyword; }

 private:
  std::string name_;
  Span span_;
  bool raw_ = false;
};

class Punct {
 public:
  Punct(char ch, Spacing spacing, Span span = {}) : ch_(ch), spacing_(spacing), span_(span) {}
  char as_char() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  bool is_joint() const { return spacing_ == Spacing::Joint; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

 private:
  char ch_;
  Spacing spacing_;
  Span span_;
};

// A literal kept as its source text (`0usize`, `"a\"b"`, `r#"x"#`, `b'c'`, `1.5e3f32`, ...).
class Literal {
 public:
  explicit Literal(std::string text, Span span = {}) : text_(std::move(text)), span_(span) {}
  // `42usize`
  static Literal usize_suffixed(std::uint64_t value, Span span = {});
  // `42`
  static Literal unsuffixed(std::uint64_t value, Span span = {});
  // A string literal whose value is `value`, escaped as needed.
  static Literal string(std::string_view value, Span span = {});

  const std::string& text() const { return text_; }
  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }

 private:
  std::string text_;
  Span span_;
};

class TokenTree;

class TokenStream {
 public:
  using Trees = std::vector<TokenTree>;
  // The members that use the vector are defined below TokenTree, once it is complete (clang
  // instantiates them where they are defined).
  TokenStream() = default;
  explicit TokenStream(Trees trees);
  // Copying and destroying go through nested groups with a stack of their own past a few levels
  // (token.cpp), so that no depth of nesting overflows the thread's stack.
  TokenStream(const TokenStream&);
  TokenStream(TokenStream&&) noexcept;
  TokenStream& operator=(const TokenStream&);
  TokenStream& operator=(TokenStream&&) noexcept;
  ~TokenStream();

  bool empty() const;
  std::size_t size() const;
  const TokenTree& operator[](std::size_t i) const;
  TokenTree& operator[](std::size_t i);
  Trees::const_iterator begin() const;
  Trees::const_iterator end() const;
  Trees::iterator begin();
  Trees::iterator end();
  const Trees& trees() const& { return trees_; }
  Trees&& trees() && { return std::move(trees_); }

  void push(TokenTree&& tree);
  void push(const TokenTree& tree);
  void extend(const TokenStream& other);
  void extend(TokenStream&& other);
  void reserve(std::size_t n);

  // Text for reading: tokens separated by one blank, none after a joint punctuation character,
  // none inside the delimiters of a group.
  std::string to_string() const;

 private:
  struct Walk;
  Trees trees_;
};

class Group {
 public:
  // A group whose span and both delimiter spans are `span`.
  Group(Delimiter delimiter, TokenStream stream, Span span = {})
      : delimiter_(delimiter), stream_(std::move(stream)), span_(span), open_(span), close_(span) {}
  Group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close)
      : delimiter_(delimiter),
        stream_(std::move(stream)),
        span_(span),
        open_(open),
        close_(close) {}

  Delimiter delimiter() const { return delimiter_; }
  const TokenStream& stream() const& { return stream_; }
  TokenStream& stream() & { return stream_; }
  TokenStream&& stream() && { return std::move(stream_); }
  // The whole group, from its opening to its closing delimiter.
  Span span() const { return span_; }
  Span span_open() const { return open_; }
  Span span_close() const { return close_; }
  // Sets the span of the group and of both delimiters, as rustc's `Group::set_span` does.
  void set_span(Span span) { span_ = open_ = close_ = span; }

 private:
  Delimiter delimiter_;
  TokenStream stream_;
  Span span_;
  Span open_;
  Span close_;
};

class TokenTree {
 public:
  using Variant = std::variant<Group, Ident, Punct, Literal>;
  TokenTree(Group g) : v_(std::move(g)) {}    // NOLINT: implicit on purpose
  TokenTree(Ident i) : v_(std::move(i)) {}    // NOLINT
  TokenTree(Punct p) : v_(p) {}               // NOLINT
  TokenTree(Literal l) : v_(std::move(l)) {}  // NOLINT

  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  const Group* group() const { return std::get_if<Group>(&v_); }
  Group* group() { return std::get_if<Group>(&v_); }
  const Ident* ident() const { return std::get_if<Ident>(&v_); }
  Ident* ident() { return std::get_if<Ident>(&v_); }
  const Punct* punct() const { return std::get_if<Punct>(&v_); }
  Punct* punct() { return std::get_if<Punct>(&v_); }
  const Literal* literal() const { return std::get_if<Literal>(&v_); }
  Literal* literal() { return std::get_if<Literal>(&v_); }

  // For a group, its whole span.
  Span span() const;
  void set_span(Span span);

 private:
  Variant v_;
};

inline TokenStream::TokenStream(Trees trees) : trees_(std::move(trees)) {}
inline TokenStream::TokenStream(TokenStream&&) noexcept = default;
inline TokenStream& TokenStream::operator=(TokenStream&&) noexcept = default;
inline bool TokenStream::empty() const {
  return trees_.empty();
}
inline std::size_t TokenStream::size() const {
  return trees_.size();
}
inline const TokenTree& TokenStream::operator[](std::size_t i) const {
  return trees_[i];
}
inline TokenTree& TokenStream::operator[](std::size_t i) {
  return trees_[i];
}
inline TokenStream::Trees::const_iterator TokenStream::begin() const {
  return trees_.begin();
}
inline TokenStream::Trees::const_iterator TokenStream::end() const {
  return trees_.end();
}
inline TokenStream::Trees::iterator TokenStream::begin() {
  return trees_.begin();
}
inline TokenStream::Trees::iterator TokenStream::end() {
  return trees_.end();
}
inline void TokenStream::reserve(std::size_t n) {
  trees_.reserve(n);
}

inline Span TokenTree::span() const {
  return std::visit([](const auto& t) { return t.span(); }, v_);
}

inline void TokenStream::push(TokenTree&& tree) {
  trees_.push_back(std::move(tree));
}

inline void TokenStream::push(const TokenTree& tree) {
  trees_.push_back(tree);
}

}  // namespace kest::proc_macro
