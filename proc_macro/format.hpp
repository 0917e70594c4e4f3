#pragma once
// Message templates with `{}` placeholders, filled in order: format("{} is {}", {"a", "b"}).

#include <initializer_list>
#include <string>
#include <string_view>

namespace kest {

inline std::string format(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(tmpl.size());
  auto arg = args.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

}  // namespace kest
