#include "kest_macro_utils/src/os_path.hpp"

#include "proc_macro/utf8.hpp"

namespace kest_macro_utils::os_path {

namespace {

// Walks the components of a path: first its start (the root "/", or a leading "." component, or
// nothing), then its names.
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {
    if (!path_.empty() && path_[0] == '/') {
      start_ = '/';
    } else if (path_ == "." || path_.substr(0, 2) == "./") {
      start_ = '.';
    }
  }

  char start() const { return start_; }

  // The next name, or nothing at the end.
  bool next(std::string_view& name) {
    for (;;) {
      while (pos_ < path_.size() && path_[pos_] == '/') ++pos_;
      if (pos_ >= path_.size()) return false;
      std::size_t end = path_.find('/', pos_);
      if (end == std::string_view::npos) end = path_.size();
      name = path_.substr(pos_, end - pos_);
      pos_ = end;
      if (name != ".") return true;
    }
  }

 private:
  std::string_view path_;
  std::size_t pos_ = 0;
  char start_ = 0;
};

}  // namespace

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string display(std::string_view path) {
  return kest::proc_macro::to_utf8_lossy(path);
}

bool ComponentLess::operator()(std::string_view a, std::string_view b) const {
  Components ca(a), cb(b);
  if (ca.start() != cb.start()) return ca.start() < cb.start();
  for (;;) {
    std::string_view na, nb;
    const bool more_a = ca.next(na);
    const bool more_b = cb.next(nb);
    if (!more_a || !more_b) return more_b && !more_a;
    if (na != nb) return na < nb;
  }
}

}  // namespace kest_macro_utils::os_path
