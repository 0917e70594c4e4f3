#pragma once
// A reader-writer lock for constant-initialised storage: any number of readers or one writer, a
// waiting writer goes before new readers, a write lock turns into a read lock without the lock
// becoming free in between, and a poison mark records that a panic unwound through a write lock.
// The mark is only a record: every acquisition ignores it.
//
// The whole state is one atomic word (readers, waiting writers, the writer), waited on with
// C++20 atomic waits, so the lock has a constant initial state and a trivial destructor.

#include <atomic>
#include <cstdint>

namespace kest_macro_utils::rw_lock {

class RwLock {
 public:
  constexpr RwLock() noexcept = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock_shared() noexcept;
  // Fails when a writer holds the lock or waits for it.
  bool try_lock_shared() noexcept;
  void unlock_shared() noexcept;

  void lock() noexcept;
  bool try_lock() noexcept;
  void unlock() noexcept;
  // Turns the caller's write lock into a read lock.
  void downgrade() noexcept;

  bool poisoned() const noexcept { return poisoned_.load(std::memory_order_relaxed); }
  void poison() noexcept { poisoned_.store(true, std::memory_order_relaxed); }

 private:
  static constexpr std::uint64_t kReader = 1;
  static constexpr std::uint64_t kReaders = 0xFFFF'FFFF;
  static constexpr std::uint64_t kWaitingWriter = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kWaitingWriters = std::uint64_t{0x7FFF'FFFF} << 32;
  static constexpr std::uint64_t kWriter = std::uint64_t{1} << 63;

  // Waits from the state `s` on until none of the `blocking` bits is set, then adds `delta` in
  // the same step.
  void acquire(std::uint64_t s, std::uint64_t blocking, std::uint64_t delta) noexcept;
  // The same without waiting: false when a blocking bit is set.
  bool try_acquire(std::uint64_t blocking, std::uint64_t delta) noexcept;

  std::atomic<std::uint64_t> state_{0};
  std::atomic<bool> poisoned_{false};
};

// Holds a read lock until destroyed or unlocked.
class ReadGuard {
 public:
  explicit ReadGuard(RwLock& lock) noexcept : lock_(&lock) { lock.lock_shared(); }
  ReadGuard(ReadGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
  ReadGuard& operator=(ReadGuard&&) = delete;
  ~ReadGuard() { unlock(); }

  void unlock() noexcept {
    if (lock_ != nullptr) lock_->unlock_shared();
    lock_ = nullptr;
  }

 private:
  friend class WriteGuard;
  struct Adopt {};
  ReadGuard(RwLock& lock, Adopt) noexcept : lock_(&lock) {}
  RwLock* lock_;
};

// Holds the write lock until destroyed or downgraded. Destroyed by a panic unwinding through it,
// it poisons the lock before releasing it.
class WriteGuard {
 public:
  explicit WriteGuard(RwLock& lock) noexcept;
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  ~WriteGuard();

  // The read lock that the write lock becomes; this guard then holds nothing.
  ReadGuard downgrade() && noexcept;

 private:
  RwLock* lock_;
  int uncaught_at_start_;
};

}  // namespace kest_macro_utils::rw_lock
