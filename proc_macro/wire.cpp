/*
 * Turns token streams into flat pre-order records plus one text area, and back. The encoder walks
 * a stream with an explicit stack, replaces a tree that equals an indexed input tree by that
 * tree's number, and in a last pass flags where each number is used for the last time. The decoder
 * rebuilds groups on a stack of frames and stops at the first bad record with a message naming its
 * position. The input index links the two directions: it is filled from the input streams in call
 * order, then looked up by span handle while the answer is encoded.
 */
#include "proc_macro/wire.hpp"

#include <algorithm>
#include <utility>

#include "proc_macro/utf8.hpp"

namespace kest::proc_macro::wire {

namespace {

// Being constexpr, this serves both as a case label and in comparisons with the raw byte of a
// record.
constexpr std::uint8_t tag(Tag t) {
  return static_cast<std::uint8_t>(t);
}

// The form of a literal's source text, and for an integer form its value.
LiteralForm literal_form(std::string_view text, std::uint32_t& value) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      const char c = text[i];
      // Bytes from 0x80 up fail here whether char is signed (negative, so below 0x20) or unsigned
      // (above 0x7e).
      if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return LiteralForm::Any;
    }
    return LiteralForm::PlainString;
  }
  std::string_view digits = text;
  LiteralForm form = LiteralForm::Unsuffixed;
  if (digits.ends_with("usize")) {
    digits.remove_suffix(5);
    form = LiteralForm::Usize;
  }
  // Canonical decimal only (no `_`, no leading zero), as Rust prints the value back.
  if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1)) {
    // Nine digits give at most 999999999, which fits 32 bits, so the loop below cannot overflow.
    // `0` and `0usize` pass, while `007`, `1_000` and a bare `usize` end up as Any.
    return LiteralForm::Any;
  }
  std::uint32_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return LiteralForm::Any;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // Written on success only, so for any other form the caller's `z` keeps its 0.
  value = v;
  return form;
}

// Good for one run, which moves the result out.
class Encoder {
 public:
  explicit Encoder(const InputIndex* inputs) : inputs_(inputs) {}

  Encoded run(const TokenStream& stream) {
    // Each entry is a stream whose trees are being written and the index of the next one.
    std::vector<std::pair<const TokenStream*, std::size_t>> stack;
    stack.emplace_back(&stream, 0);
    // Room for a short answer at once: most nest a few groups in a few top-level trees.
    out_.records.reserve(stream.size() * 2 + 64);
    out_.text.reserve(256);
    while (!stack.empty()) {
      auto& [current, next] = stack.back();
      if (next == current->size()) {
        stack.pop_back();
        // The outermost stream has no opening record, so finishing it writes no close.
        if (!stack.empty()) out_.records.push_back(Record{.tag = tag(Tag::Close)});
        continue;
      }
      // The index advances before a group is pushed, because the push may reallocate the stack and
      // leave `current` and `next` dangling. `tree` lives in the token stream and stays valid.
      const TokenTree& tree = (*current)[next++];
      if (const InputIndex::Entry* input = reused(tree)) {
        // Kept as a position, since the record vector may still grow and move its elements.
        inputs_used_.push_back(out_.records.size());
        out_.records.push_back(Record{.tag = tag(Tag::Input), .x = input->tree});
        // A reused group is this single record: its contents are not walked and get no close.
        continue;
      }
      put(tree);
      if (const Group* g = tree.group()) stack.emplace_back(&g->stream(), 0);
    }
    mark_last_uses();
    return std::move(out_);
  }

 private:
  // The input tree that `tree` is unchanged, if any.
  const InputIndex::Entry* reused(const TokenTree& tree) {
    if (inputs_ == nullptr) return nullptr;
    const InputIndex::Entry* input = inputs_->find(tree.span());
    if (input == nullptr || !same(tree, *input->record, input->text)) return nullptr;
    if (const Group* g = tree.group()) {
      if (!same_contents(*g, input->record + 1, input->text)) return nullptr;
    }
    return input;
  }

  // Whether `tree` matches `record` (for a group: its header only).
  static bool same(const TokenTree& tree, const Record& record, std::string_view text) {
    if (record.span != tree.span().handle()) return false;
    if (const Group* g = tree.group()) {
      return record.tag == tag(Tag::Open) &&
             record.a == static_cast<std::uint8_t>(g->delimiter()) &&
             record.x == g->span_open().handle() && record.y == g->span_close().handle();
    }
    if (const Ident* i = tree.ident()) {
      return record.tag == tag(Tag::Ident) && record.a == (i->is_raw() ? 1 : 0) &&
             text.substr(record.x, record.y) == i->name();
    }
    if (const Punct* p = tree.punct()) {
      return record.tag == tag(Tag::Punct) && record.a == static_cast<std::uint8_t>(p->as_char()) &&
             record.b == static_cast<std::uint8_t>(p->spacing());
    }
    // The kind left over is a literal. Its form and value need no comparison, as both derive from
    // the text.
    return record.tag == tag(Tag::Literal) &&
           text.substr(record.x, record.y) == tree.literal()->text();
  }

  // Whether the contents of `group` equal the records from `first` to the matching close, which
  // a decoded stream guarantees to exist.
  bool same_contents(const Group& group, const Record* first, std::string_view text) {
    const Record* record = first;
    compare_.clear();
    compare_.emplace_back(&group.stream(), 0);
    while (!compare_.empty()) {
      auto& [current, next] = compare_.back();
      if (next == current->size()) {
        if (record->tag != tag(Tag::Close)) return false;
        ++record;
        compare_.pop_back();
        continue;
      }
      const TokenTree& tree = (*current)[next++];
      if (!same(tree, *record, text)) return false;
      ++record;
      if (const Group* g = tree.group()) compare_.emplace_back(&g->stream(), 0);
    }
    return true;
  }

  // Returns the offset at which the text starts. Equal texts are stored again each time.
  std::uint32_t put_text(std::string_view text) {
    const auto at = static_cast<std::uint32_t>(out_.text.size());
    out_.text.append(text);
    return at;
  }

  // Writes a tree; a group writes only its opening record.
  void put(const TokenTree& tree) {
    Record r{.span = tree.span().handle()};
    if (const Group* g = tree.group()) {
      r.tag = tag(Tag::Open);
      r.a = static_cast<std::uint8_t>(g->delimiter());
      r.x = g->span_open().handle();
      r.y = g->span_close().handle();
      r.z = static_cast<std::uint32_t>(g->stream().size());
    } else if (const Ident* i = tree.ident()) {
      r.tag = tag(Tag::Ident);
      r.a = i->is_raw() ? 1 : 0;
      r.x = put_text(i->name());
      r.y = static_cast<std::uint32_t>(i->name().size());
    } else if (const Punct* p = tree.punct()) {
      r.tag = tag(Tag::Punct);
      r.a = static_cast<std::uint8_t>(p->as_char());
      r.b = static_cast<std::uint8_t>(p->spacing());
    } else {
      const std::string& text = tree.literal()->text();
      r.tag = tag(Tag::Literal);
      r.a = static_cast<std::uint8_t>(literal_form(text, r.z));
      r.x = put_text(text);
      r.y = static_cast<std::uint32_t>(text.size());
    }
    out_.records.push_back(r);
  }

  // Flags the last use of each input tree, which the Rust side may then move out of its table.
  void mark_last_uses() {
    if (inputs_used_.empty()) return;
    // Tree numbers come from the index, so each is below `trees()` and fits this table.
    std::vector<bool> seen(inputs_->trees());
    // Going backwards, the first sight of a number is its last use. With uses 3, 5, 3 the final 3
    // and the 5 are flagged and the first 3 stays 0.
    for (auto it = inputs_used_.rbegin(); it != inputs_used_.rend(); ++it) {
      Record& r = out_.records[*it];
      if (!seen[r.x]) {
        seen[r.x] = true;
        r.b = 1;
      }
    }
  }

  const InputIndex* inputs_;
  Encoded out_;
  std::vector<std::size_t> inputs_used_;
  // The stack of `same_contents`, a member so that its capacity is kept between comparisons.
  std::vector<std::pair<const TokenStream*, std::size_t>> compare_;
};

// A stream being decoded: the group it belongs to (none for the outermost stream) and its trees
// so far.
struct Frame {
  // These header fields are read when a close builds the group, so the outermost frame keeps its
  // defaults.
  Delimiter delimiter = Delimiter::None;
  Span span, open, close;
  TokenStream stream;
};

class Decoder {
 public:
  Decoder(View view, std::span<const TokenTree* const> inputs) : view_(view), inputs_(inputs) {}

  Expected<TokenStream, std::string> run() {
    std::vector<Frame> stack;
    stack.emplace_back();
    stack.back().stream.reserve(std::min<std::size_t>(view_.records.size(), 32));
    for (std::size_t at = 0; at < view_.records.size(); ++at) {
      const Record& r = view_.records[at];
      TokenStream& top = stack.back().stream;
      switch (r.tag) {
        case tag(Tag::Open): {
          // The range is checked before the cast, which relies on None being the highest delimiter
          // value.
          if (r.a > static_cast<std::uint8_t>(Delimiter::None)) {
            return fail(at, "unknown delimiter " + std::to_string(r.a));
          }
          stack.push_back(Frame{static_cast<Delimiter>(r.a), Span(r.span), Span(r.x), Span(r.y),
                                TokenStream()});
          // `z` comes from the wire, so the reservation is capped by the records left; a wrong
          // count changes no result.
          stack.back().stream.reserve(std::min<std::size_t>(r.z, view_.records.size() - at));
          break;
        }
        case tag(Tag::Close): {
          if (stack.size() == 1) return fail(at, "a close without an open group");
          // `top` refers to the frame being removed here, so the finished group goes to the new
          // back of the stack.
          Frame done = std::move(stack.back());
          stack.pop_back();
          stack.back().stream.push(
              Group(done.delimiter, std::move(done.stream), done.span, done.open, done.close));
          break;
        }
        case tag(Tag::Ident): {
          if (r.a > 1) return fail(at, "bad raw flag " + std::to_string(r.a));
          std::string_view name;
          if (!text(at, r, "identifier", name)) return unexpected(std::move(error_));
          top.push(Ident(std::string(name), Span(r.span), r.a == 1));
          break;
        }
        case tag(Tag::Punct): {
          if (r.a == 0 || kPunctChars.find(static_cast<char>(r.a)) == std::string_view::npos) {
            return fail(at, "byte " + std::to_string(r.a) + " is not a punctuation character");
          }
          if (r.b > static_cast<std::uint8_t>(Spacing::Alone)) {
            return fail(at, "unknown spacing " + std::to_string(r.b));
          }
          top.push(Punct(static_cast<char>(r.a), static_cast<Spacing>(r.b), Span(r.span)));
          break;
        }
        case tag(Tag::Literal): {
          // The form is checked for range and then dropped; the literal is built from its source
          // text alone.
          if (r.a > static_cast<std::uint8_t>(LiteralForm::PlainString)) {
            return fail(at, "unknown literal form " + std::to_string(r.a));
          }
          std::string_view source;
          if (!text(at, r, "literal", source)) return unexpected(std::move(error_));
          top.push(Literal(std::string(source), Span(r.span)));
          break;
        }
        case tag(Tag::Input): {
          // With the default empty `inputs`, this refuses every input record.
          if (r.x >= inputs_.size()) {
            return fail(
                at, "input tree " + std::to_string(r.x) + " of " + std::to_string(inputs_.size()));
          }
          top.push(*inputs_[r.x]);
          break;
        }
        default:
          return fail(at, "unknown token tag " + std::to_string(r.tag));
      }
    }
    // The outermost frame is not a group: a stack of three means two groups left open.
    if (stack.size() != 1) {
      return fail(view_.records.size(), std::to_string(stack.size() - 1) + " groups left open");
    }
    return std::move(stack.front().stream);
  }

 private:
  bool text(std::size_t at, const Record& r, std::string_view what, std::string_view& out) {
    if (r.y == 0) {
      error_ = message(at, "empty " + std::string(what));
      return false;
    }
    // Subtracting avoids a 32-bit wrap. For x = 4, y = 4294967295 and a text of 10 bytes, x + y
    // would wrap to 3 and pass, whereas y > 6 is refused. The first test keeps the subtraction
    // from going below zero.
    if (r.x > view_.text.size() || r.y > view_.text.size() - r.x) {
      error_ = message(at, std::string(what) + " at bytes " + std::to_string(r.x) + " to " +
                               std::to_string(std::uint64_t{r.x} + r.y) + " of a text of " +
                               std::to_string(view_.text.size()));
      return false;
    }
    out = view_.text.substr(r.x, r.y);
    // Checks the slice itself, so an offset or length that cuts a character in two is refused even
    // if the whole area is well-formed.
    if (find_invalid_utf8(out)) {
      error_ = message(at, std::string(what) + " is not valid UTF-8");
      return false;
    }
    return true;
  }

  static std::string message(std::size_t record, const std::string& what) {
    return "malformed token stream at record " + std::to_string(record) + ": " + what;
  }

  Unexpected<std::string> fail(std::size_t record, const std::string& what) {
    return unexpected(message(record, what));
  }

  View view_;
  std::span<const TokenTree* const> inputs_;
  // Carries the message from a failed `text` to `run`, which moves it into the result.
  std::string error_;
};

}  // namespace

void InputIndex::add(View view, bool entries) {
  records_ += view.records.size();
  // Handles that the Rust side gives are dense, so a table by handle is small; a handle far
  // beyond the number of records (only a test would write one) is left out of it.
  const std::size_t limit = 4 * records_ + 64;
  for (const Record& r : view.records) {
    if (r.tag == tag(Tag::Close)) continue;
    // The number is taken before the filters below, so a tree left out of the table still uses one
    // up.
    const std::uint32_t tree = trees_++;
    // Leaving a tree out costs only its reuse: the encoder then writes it in full. After a first
    // stream of 10 records the limit is 104, so handle 104 is skipped.
    if (!entries || r.span == 0 || r.span >= limit) continue;
    // Growing the table may move its entries, so pointers from `find` do not survive a later
    // `add`.
    if (r.span >= by_handle_.size()) by_handle_.resize(std::size_t{r.span} + 1);
    Entry& e = by_handle_[r.span];
    // When several trees share a span, the first one numbered keeps the handle.
    if (e.record == nullptr) e = Entry{&r, view.text, tree};
  }
}

const InputIndex::Entry* InputIndex::find(Span span) const {
  const std::uint32_t h = span.handle();
  // Handles between the recorded ones have default entries, told apart by their null record.
  if (h == 0 || h >= by_handle_.size() || by_handle_[h].record == nullptr) return nullptr;
  return &by_handle_[h];
}

Encoded encode(const TokenStream& stream, const InputIndex* inputs) {
  return Encoder(inputs).run(stream);
}

Expected<TokenStream, std::string> decode(View view, std::span<const TokenTree* const> inputs) {
  return Decoder(view, inputs).run();
}

}  // namespace kest::proc_macro::wire
