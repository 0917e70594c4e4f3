#include "proc_macro/wire.hpp"

#include <string_view>
#include <utility>

#include "proc_macro/utf8.hpp"

namespace kest::proc_macro::wire {

namespace {

// The fewest bytes a tree takes (a punct: tag, char, spacing, span). A count that the bytes left
// cannot hold at this size is refused before anything is reserved for it.
constexpr std::size_t kMinTreeSize = 1 + 1 + 1 + 4;

void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) {
  out.push_back(v);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Writes a tree; a group writes only its header and the count of its contents.
void put_tree(std::vector<std::uint8_t>& out, const TokenTree& tree) {
  if (const Group* g = tree.group()) {
    put_u8(out, static_cast<std::uint8_t>(Tag::Group));
    put_u8(out, static_cast<std::uint8_t>(g->delimiter()));
    put_u32(out, g->span().handle());
    put_u32(out, g->span_open().handle());
    put_u32(out, g->span_close().handle());
    put_u32(out, static_cast<std::uint32_t>(g->stream().size()));
  } else if (const Ident* i = tree.ident()) {
    put_u8(out, static_cast<std::uint8_t>(Tag::Ident));
    put_u8(out, i->is_raw() ? 1 : 0);
    put_u32(out, i->span().handle());
    put_text(out, i->name());
  } else if (const Punct* p = tree.punct()) {
    put_u8(out, static_cast<std::uint8_t>(Tag::Punct));
    put_u8(out, static_cast<std::uint8_t>(p->as_char()));
    put_u8(out, static_cast<std::uint8_t>(p->spacing()));
    put_u32(out, p->span().handle());
  } else {
    const Literal* l = tree.literal();
    put_u8(out, static_cast<std::uint8_t>(Tag::Literal));
    put_u32(out, l->span().handle());
    put_text(out, l->text());
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }

  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[pos_++];
    return true;
  }

  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes_[pos_++]) << (8 * k);
    return true;
  }

  bool text(std::string& out, std::uint32_t length) {
    if (left() < length) return false;
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + pos_);
    out.assign(start, length);
    pos_ += length;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A stream being decoded: the group it belongs to (none for the outermost stream), its trees so
// far, and how many are still to come.
struct Frame {
  Delimiter delimiter = Delimiter::None;
  Span span, open, close;
  TokenStream stream;
  std::uint32_t remaining = 0;
};

class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  Expected<TokenStream, std::string> run() {
    std::vector<Frame> stack;
    stack.emplace_back();
    if (!count(stack.back())) return fail();

    while (true) {
      Frame& top = stack.back();
      if (top.remaining == 0) {
        if (stack.size() == 1) break;
        Group group(top.delimiter, std::move(top.stream), top.span, top.open, top.close);
        stack.pop_back();
        stack.back().stream.push(std::move(group));
        continue;
      }
      --top.remaining;

      const std::size_t at = in_.offset();
      std::uint8_t tag;
      if (!in_.u8(tag)) return fail();
      switch (tag) {
        case static_cast<std::uint8_t>(Tag::Group): {
          Frame frame;
          std::uint8_t delimiter;
          if (!in_.u8(delimiter)) return fail();
          if (delimiter > static_cast<std::uint8_t>(Delimiter::None)) {
            return fail_at(at, "unknown delimiter " + std::to_string(delimiter));
          }
          frame.delimiter = static_cast<Delimiter>(delimiter);
          if (!span(frame.span) || !span(frame.open) || !span(frame.close)) return fail();
          if (!count(frame)) return fail();
          stack.push_back(std::move(frame));
          break;
        }
        case static_cast<std::uint8_t>(Tag::Ident): {
          std::uint8_t raw;
          Span s;
          std::string name;
          if (!in_.u8(raw) || !span(s)) return fail();
          if (raw > 1) return fail_at(at, "bad raw flag " + std::to_string(raw));
          if (!text(name, "identifier")) return fail();
          top.stream.push(Ident(std::move(name), s, raw == 1));
          break;
        }
        case static_cast<std::uint8_t>(Tag::Punct): {
          std::uint8_t ch, spacing;
          Span s;
          if (!in_.u8(ch) || !in_.u8(spacing) || !span(s)) return fail();
          if (ch == 0 || kPunctChars.find(static_cast<char>(ch)) == std::string_view::npos) {
            return fail_at(at, "byte " + std::to_string(ch) + " is not a punctuation character");
          }
          if (spacing > static_cast<std::uint8_t>(Spacing::Alone)) {
            return fail_at(at, "unknown spacing " + std::to_string(spacing));
          }
          top.stream.push(Punct(static_cast<char>(ch), static_cast<Spacing>(spacing), s));
          break;
        }
        case static_cast<std::uint8_t>(Tag::Literal): {
          Span s;
          std::string source;
          if (!span(s) || !text(source, "literal")) return fail();
          top.stream.push(Literal(std::move(source), s));
          break;
        }
        default:
          return fail_at(at, "unknown token tag " + std::to_string(tag));
      }
    }
    if (in_.left() != 0) {
      return fail_at(in_.offset(), std::to_string(in_.left()) + " bytes after the token stream");
    }
    return std::move(stack.front().stream);
  }

 private:
  // Reads the count of a stream's trees and checks that the bytes left can hold them.
  bool count(Frame& frame) {
    const std::size_t at = in_.offset();
    if (!in_.u32(frame.remaining)) return false;
    if (static_cast<std::uint64_t>(frame.remaining) * kMinTreeSize > in_.left()) {
      error_ =
          message_at(at, "a count of " + std::to_string(frame.remaining) + " tokens exceeds the " +
                             std::to_string(in_.left()) + " bytes left");
      return false;
    }
    frame.stream.reserve(frame.remaining);
    return true;
  }

  bool span(Span& s) {
    std::uint32_t handle;
    if (!in_.u32(handle)) return false;
    s = Span(handle);
    return true;
  }

  bool text(std::string& out, std::string_view what) {
    const std::size_t at = in_.offset();
    std::uint32_t length;
    if (!in_.u32(length)) return false;
    if (length > in_.left()) {
      error_ =
          message_at(at, std::string(what) + " of " + std::to_string(length) +
                             " bytes exceeds the " + std::to_string(in_.left()) + " bytes left");
      return false;
    }
    if (length == 0) {
      error_ = message_at(at, "empty " + std::string(what));
      return false;
    }
    in_.text(out, length);
    if (find_invalid_utf8(out)) {
      error_ = message_at(at, std::string(what) + " is not valid UTF-8");
      return false;
    }
    return true;
  }

  static std::string message_at(std::size_t offset, const std::string& what) {
    return "malformed token stream at byte " + std::to_string(offset) + ": " + what;
  }

  // The error of the failed read: the one recorded, or else the input ended too early.
  Unexpected<std::string> fail() {
    if (error_.empty()) error_ = message_at(in_.offset(), "unexpected end of input");
    return unexpected(std::move(error_));
  }

  Unexpected<std::string> fail_at(std::size_t offset, const std::string& what) {
    return unexpected(message_at(offset, what));
  }

  Reader in_;
  std::string error_;
};

}  // namespace

std::vector<std::uint8_t> encode(const TokenStream& stream) {
  std::vector<std::uint8_t> out;
  put_u32(out, static_cast<std::uint32_t>(stream.size()));

  // Each entry is a stream whose trees are being written and the index of the next one.
  std::vector<std::pair<const TokenStream*, std::size_t>> stack;
  stack.emplace_back(&stream, 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next == current->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = (*current)[next++];
    put_tree(out, tree);
    if (const Group* g = tree.group()) stack.emplace_back(&g->stream(), 0);
  }
  return out;
}

Expected<TokenStream, std::string> decode(std::span<const std::uint8_t> bytes) {
  return Decoder(bytes).run();
}

}  // namespace kest::proc_macro::wire
