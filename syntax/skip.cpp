// The stack that the skip functions run on: steps instead of calls, so that a deeply nested type,
// bound or expression takes room on the heap, not on the thread's stack.

#include "syntax/parser.hpp"

namespace kest::syntax::detail {

bool Parser::skip(Cursor& c, Step::Kind kind, bool flag) {
  cursors_.clear();
  cursors_.push_back(c);
  step_count_ = 0;
  push(Step{kind, flag, 0, c.position()});
  bool ok = true;
  while (ok && step_count_ != 0) {
    Step s = pop();
    while (true) {
      next_ = stored(Step{Step::Kind::None});
      if (s.kind <= Step::Kind::QselfEnd) {
        ok = type_step(s);
      } else if (s.kind <= Step::Kind::TypePath) {
        ok = path_step(s);
      } else {
        ok = expr_step(s);
      }
      s = loaded(next_);
      if (!ok || s.kind == Step::Kind::None) break;
    }
  }
  if (ok) c = cursors_.front();
  return ok;
}

bool Parser::comma_or(const Step& s, char close, Step::Kind next) {
  Cursor& c = at(s);
  if (c.is_punct(',')) {
    c.bump();
  } else if (!c.is_punct(close)) {
    return fail(c, std::string("expected `,` or `") + close + '`');
  }
  return go(s, next);
}

bool Parser::comma_or_end(const Step& s, Step::Kind next) {
  Cursor& c = at(s);
  if (c.is_punct(',')) {
    c.bump();
    return go(s, next);
  }
  if (!c.eof()) return fail(c, "expected `,` or `)`");
  leave();
  return true;
}

void Parser::grow_steps() {
  steps_.resize(steps_.empty() ? 32 : 2 * steps_.size());
}

std::uint32_t Parser::enter(const Group& group) {
  cursors_.push_back(Cursor::into(group));
  return static_cast<std::uint32_t>(cursors_.size() - 1);
}

}  // namespace kest::syntax::detail
