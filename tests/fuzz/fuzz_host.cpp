/*
 * Runs one macro expansion as the compiler's side of the bridge would and stops the process when
 * the result breaks a rule. The input streams of a `Call` are encoded to wire records and passed
 * to `kest_expand` with callbacks that find the same `Call` through their context pointer, while
 * two sinks collect text and records. The returned status then decides the checks: an output must
 * decode, be rebuildable and not mix compile errors with other tokens, and a panic must pass the
 * caller's filter. Anything else ends in `finding`, which prints the inputs and aborts.
 */
#include "tests/fuzz/fuzz_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "kest_derive/src/bridge.hpp"
#include "proc_macro/lexer.hpp"
#include "proc_macro/utf8.hpp"
#include "proc_macro/wire.hpp"

namespace kest::fuzz {

namespace {

using proc_macro::Delimiter;
using proc_macro::Group;
using proc_macro::Spacing;
using proc_macro::Span;
using proc_macro::TokenTree;

// The target must be the `std::string` that was paired with this function in the sink. Data is
// appended, so an answer may arrive in several writes.
void write_to_string(void* target, const std::uint8_t* data, std::size_t len) {
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), len);
}

// Same contract as the text sink, with a vector of records as the target.
void write_records(void* target, const proc_macro::wire::Record* records, std::size_t count) {
  auto* out = static_cast<std::vector<proc_macro::wire::Record>*>(target);
  out->insert(out->end(), records, records + count);
}

// The trees of the call's input streams in pre-order, as both sides of the bridge number them.
std::vector<const TokenTree*> input_trees(const Call& call) {
  std::vector<const TokenTree*> trees;
  // An explicit stack of stream and next index takes the place of recursion, so nesting depth
  // costs heap and not call stack. It is empty again after each input, and the numbering runs on
  // into the next: inputs `a (b) c` and `d` give a, the group, b, c, d.
  std::vector<std::pair<const TokenStream*, std::size_t>> stack;
  for (const TokenStream& input : call.inputs) {
    stack.emplace_back(&input, 0);
    while (!stack.empty()) {
      auto& [stream, next] = stack.back();
      if (next == stream->size()) {
        stack.pop_back();
        continue;
      }
      // `next` has to advance before the push below, which may reallocate the stack and leave
      // `stream` and `next` dangling. `tree` stays valid because it lives in the input stream.
      const TokenTree& tree = (*stream)[next++];
      trees.push_back(&tree);
      if (const Group* g = tree.group()) stack.emplace_back(&g->stream(), 0);
    }
  }
  // The pointers refer to trees inside `call.inputs`, so the call must outlive them.
  return trees;
}

void send(KestSink out, std::string_view text) {
  out.write(out.target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string_view view(KestBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data), bytes.len};
}

bool debug_span(const void* context, std::uint32_t span, KestSink out) {
  const auto& call = *static_cast<const Call*>(context);
  // Handles from 0 up to and including `span_count` are known. The handle stands in for both ends
  // of the range: 7 prints as `#0 bytes(7..7)`.
  if (span > call.span_count) return false;
  send(out, "#0 bytes(" + std::to_string(span) + ".." + std::to_string(span) + ")");
  return true;
}

// `{:?}` of a str, close enough for messages: quotes, backslashes and control characters escaped.
bool debug_str(const void*, KestBytes text, KestSink out) {
  // Refuses before anything is sent, so the sink gets no partial text.
  if (proc_macro::find_invalid_utf8(view(text))) return false;
  std::string quoted = "\"";
  for (const char ch : view(text)) {
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(ch));
      quoted += escape;
    } else {
      quoted += ch;
    }
  }
  send(out, quoted + "\"");
  return true;
}

bool env_var(const void* context, KestBytes name, KestSink out) {
  const auto& call = *static_cast<const Call*>(context);
  // Looks in the call's own map and not in the process environment, so the answer depends on the
  // fuzz input alone.
  const auto it = call.env.find(view(name));
  if (it == call.env.end()) return false;
  send(out, it->second);
  return true;
}

bool debug_os_error(const void*, std::int32_t code, KestSink out) {
  send(out, "Os { code: " + std::to_string(code) + ", kind: Uncategorized, message: \"" +
                std::strerror(code) + "\" }");
  return true;
}

std::string inputs_text(const Call& call) {
  std::string text;
  for (const TokenStream& input : call.inputs) text += "  input: " + input.to_string() + "\n";
  return text;
}

// True when `text` lexes as exactly one literal (or identifier) that prints as `text`: what the
// compiler's `Literal::from_str` (or `Ident::new`) accepts.
bool lexes_as_one(const std::string& text, bool literal) {
  auto tokens = proc_macro::lex(text);
  // The token must also print as the whole text; that refuses text that holds more than the token
  // itself.
  if (!tokens || tokens->size() != 1) return false;
  const TokenTree& tree = (*tokens)[0];
  if (literal) return tree.literal() && tree.literal()->text() == text;
  return tree.ident() && tree.ident()->to_string() == text;
}

// Why the Rust side could not rebuild `stream`, or nothing when it can.
std::string unbuildable(const TokenStream& stream, std::uint32_t span_count) {
  // Texts that passed once are remembered for the whole walk, so a name repeated across nested
  // groups is lexed a single time.
  std::set<std::string> valid_idents, valid_literals;
  std::vector<const TokenStream*> stack{&stream};
  const auto bad_span = [&](Span span) { return span.handle() > span_count; };
  while (!stack.empty()) {
    const TokenStream* current = stack.back();
    stack.pop_back();
    for (const TokenTree& tree : *current) {
      if (bad_span(tree.span()))
        return "unknown span handle " + std::to_string(tree.span().handle());
      if (const Group* g = tree.group()) {
        // A group carries two delimiter spans besides its own, and each has to be a handle the
        // call knows.
        if (bad_span(g->span_open()) || bad_span(g->span_close())) {
          return "unknown span handle on a delimiter";
        }
        stack.push_back(&g->stream());
      } else if (const auto* ident = tree.ident()) {
        const std::string text = ident->to_string();
        if (!valid_idents.contains(text)) {
          if (!lexes_as_one(text, false)) return "not an identifier: `" + text + "`";
          valid_idents.insert(text);
        }
      } else if (const auto* literal = tree.literal()) {
        if (!valid_literals.contains(literal->text())) {
          if (!lexes_as_one(literal->text(), true)) {
            return "not a literal: `" + literal->text() + "`";
          }
          valid_literals.insert(literal->text());
        }
      }
    }
  }
  return {};
}

bool is_punct(const TokenTree& tree, char ch, Spacing spacing) {
  const auto* p = tree.punct();
  return p && p->as_char() == ch && p->spacing() == spacing;
}

bool is_ident(const TokenTree& tree, std::string_view name) {
  return tree.ident() && tree.ident()->is(name);
}

// The length of the compile-error invocation at `at`, or 0: `::core::compile_error!` and either
// `{ "message" }` or `("message");`.
std::size_t compile_error_at(const TokenStream& s, std::size_t at) {
  // The path takes seven tokens, `:` `:` `core` `:` `:` `compile_error` `!`, and the group is the
  // eighth, at `at + 7`. This test makes the indexing below valid.
  if (s.size() < at + 8) return 0;
  const bool path =
      is_punct(s[at], ':', Spacing::Joint) && is_punct(s[at + 1], ':', Spacing::Alone) &&
      is_ident(s[at + 2], "core") && is_punct(s[at + 3], ':', Spacing::Joint) &&
      is_punct(s[at + 4], ':', Spacing::Alone) && is_ident(s[at + 5], "compile_error") &&
      is_punct(s[at + 6], '!', Spacing::Alone);
  const Group* g = s[at + 7].group();
  // The group must hold exactly one literal whose text starts with a quote, so a raw string or a
  // `concat!` call does not count as a message.
  if (!path || !g || g->stream().size() != 1 || !g->stream()[0].literal() ||
      !g->stream()[0].literal()->text().starts_with('"')) {
    return 0;
  }
  // The result is the number of tokens to skip: 8 with braces, which need no semicolon, or 9 with
  // parentheses and their `;`.
  if (g->delimiter() == Delimiter::Brace) return 8;
  if (g->delimiter() == Delimiter::Parenthesis && s.size() > at + 8 &&
      is_punct(s[at + 8], ';', Spacing::Alone)) {
    return 9;
  }
  return 0;
}

// An output that reports errors holds nothing else: no generated item beside them.
bool errors_mixed_with_output(const TokenStream& s) {
  bool reports = false;
  // Looks at the top level only; a `compile_error` inside a group does not make the output an
  // error report.
  for (const TokenTree& tree : s) reports = reports || is_ident(tree, "compile_error");
  if (!reports) return false;
  // The invocations must cover the stream without a gap. Two brace forms move `at` from 0 to 8 to
  // 16 and end the loop; a `struct` token at 16 would give 0 and return true.
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t n = compile_error_at(s, at);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

}  // namespace

bool printing() {
  // Read once per process. Being set is enough, even to an empty value.
  static const bool print = std::getenv("KEST_FUZZ_PRINT") != nullptr;
  return print;
}

void finding(std::string_view what, std::string_view input) {
  // The precisions are needed because a `string_view` need not end in a null character.
  std::fprintf(stderr, "FINDING: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(input.size()), input.data());
  // Control does not come back to the caller, so code after a `finding` call relies on the check
  // having held; the last cases of `expand_and_check` need no `break` for this reason.
  std::abort();
}

void expand_and_check(const Call& call, const PanicFilter& allowed) {
  std::vector<proc_macro::wire::Encoded> encoded;
  std::vector<KestStream> views;
  for (const TokenStream& input : call.inputs) encoded.push_back(proc_macro::wire::encode(input));
  // A second loop, because the views point into `encoded`: growing that vector after a view is
  // taken could move the buffers. It must also stay alive until `kest_expand` returns.
  for (const auto& e : encoded) {
    views.push_back(KestStream{e.records.data(), e.records.size(),
                               reinterpret_cast<const std::uint8_t*>(e.text.data()),
                               e.text.size()});
  }

  const KestHost host{&call, debug_span, debug_str, env_var, debug_os_error};
  // Holds the text that goes with the records on success, and the panic message on
  // `KEST_PANIC_MESSAGE`.
  std::string answer;
  std::vector<proc_macro::wire::Record> records;
  const std::uint32_t status =
      kest_expand(call.slot, views.data(), views.size(), &host, KestSink{&answer, write_to_string},
                  KestRecordSink{&records, write_records});

  if (printing()) {
    // Printed ahead of the checks, so the inputs and status are shown even when a check aborts.
    std::fprintf(stderr, "%sstatus %u, %zu records\n", inputs_text(call).c_str(), status,
                 records.size());
    if (status == KEST_PANIC_MESSAGE) std::fprintf(stderr, "  panic: %s\n", answer.c_str());
  }
  switch (status) {
    case KEST_OK: {
      // Decoding gets the input trees in the numbering used across the bridge, so their order must
      // match that of the encoded inputs.
      auto output = proc_macro::wire::decode({records, answer}, input_trees(call));
      if (!output) finding("the output does not decode: " + output.error(), inputs_text(call));
      if (printing()) std::fprintf(stderr, "  output: %s\n", output->to_string().c_str());
      const std::string why = unbuildable(*output, call.span_count);
      if (!why.empty()) finding("the output cannot be rebuilt: " + why, inputs_text(call));
      if (errors_mixed_with_output(*output)) {
        finding("compile errors beside other output: " + output->to_string(), inputs_text(call));
      }
      return;
    }
    case KEST_PANIC_MESSAGE:
      // The caller's filter tells intended panics from the rest; a panic without a message is a
      // finding whatever the filter says.
      if (!allowed(answer)) finding("unintended panic: " + answer, inputs_text(call));
      return;
    case KEST_PANIC:
      finding("a panic without a message", inputs_text(call));
    default:
      finding("unknown status " + std::to_string(status), inputs_text(call));
  }
}

}  // namespace kest::fuzz
