// The stack that the skip functions run on: steps instead of calls, so that a deeply nested type,
// bound or expression takes room on the heap, not on the thread's stack.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

bool Parser::skip(Cursor& c, Step::Kind kind, bool flag) {
  cursors_.assign(1, c);
  steps_.assign(1, Step{kind, flag, 0, c.position()});
  bool ok = true;
  while (ok && !steps_.empty()) {
    const Step s = steps_.back();
    steps_.pop_back();
    if (s.kind <= Step::Kind::QselfEnd) {
      ok = type_step(s);
    } else if (s.kind <= Step::Kind::TypePath) {
      ok = path_step(s);
    } else {
      ok = expr_step(s);
    }
  }
  if (ok) c = cursors_.front();
  steps_.clear();
  cursors_.clear();
  return ok;
}

bool Parser::comma_or(const Step& s, char close, Step::Kind next) {
  Cursor& c = at(s);
  if (c.is_punct(',')) {
    c.bump();
  } else if (!c.is_punct(close)) {
    return fail(c, std::string("expected `,` or `") + close + '`');
  }
  then(s, next);
  return true;
}

bool Parser::comma_or_end(const Step& s, Step::Kind next) {
  Cursor& c = at(s);
  if (c.is_punct(',')) {
    c.bump();
    then(s, next);
    return true;
  }
  if (!c.eof()) return fail(c, "expected `,` or `)`");
  leave();
  return true;
}

std::uint32_t Parser::enter(const Group& group) {
  cursors_.push_back(Cursor::into(group));
  return static_cast<std::uint32_t>(cursors_.size() - 1);
}

}  // namespace kest::syntax::detail
