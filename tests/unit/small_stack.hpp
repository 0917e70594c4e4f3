#pragma once
// Runs a function on a thread with a small stack and waits for it: an IDE's macro server may run
// expansions on a spawned thread, whose default stack is 2 MiB rather than the compiler's 8 MiB.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace kest::testing {

inline constexpr std::size_t kSpawnedThreadStack = std::size_t{2} << 20;

inline void run_on_stack(std::size_t stack_size, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, stack_size) != 0) {
    throw std::runtime_error("cannot set a thread's stack size");
  }
  const auto start = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  const int created =
      pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (created != 0) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
}

}  // namespace kest::testing
