/*
 * Runs the lock by atomic arithmetic on one word: readers count in the low 32 bits, waiting
 * writers in the next 31, and bit 63 marks the writer. Acquiring uses acquire order and releasing
 * uses release order, so a new holder sees what earlier writers stored.
 */
#include "kest_macro_utils/src/rw_lock.hpp"

#include <exception>

namespace kest_macro_utils::rw_lock {

void RwLock::acquire(std::uint64_t s, std::uint64_t blocking, std::uint64_t delta) noexcept {
  for (;;) {
    if ((s & blocking) != 0) {
      // Sleeps only while the word still equals `s`, so a release that comes just before the wait
      // is not missed.
      state_.wait(s, std::memory_order_relaxed);
      s = state_.load(std::memory_order_relaxed);
    } else if (state_.compare_exchange_weak(s, s + delta, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
      return;
    }
  }
}

bool RwLock::try_acquire(std::uint64_t blocking, std::uint64_t delta) noexcept {
  std::uint64_t s = state_.load(std::memory_order_relaxed);
  while ((s & blocking) == 0) {
    if (state_.compare_exchange_weak(s, s + delta, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void RwLock::lock_shared() noexcept {
  acquire(state_.load(std::memory_order_relaxed), kWriter | kWaitingWriters, kReader);
}

bool RwLock::try_lock_shared() noexcept {
  return try_acquire(kWriter | kWaitingWriters, kReader);
}

void RwLock::unlock_shared() noexcept {
  // `before` is the word ahead of the subtraction, so a count of 1 there means no reader remains.
  // All sleepers are woken because readers and writers wait on the same word, and a single wake
  // could go to a reader that the waiting writer still blocks.
  const std::uint64_t before = state_.fetch_sub(kReader, std::memory_order_release);
  // The last reader out lets a waiting writer in.
  if ((before & kReaders) == kReader && (before & kWaitingWriters) != 0) state_.notify_all();
}

void RwLock::lock() noexcept {
  // Registered as waiting, the writer keeps new readers out; it stops waiting as it takes the
  // lock.
  const std::uint64_t s =
      state_.fetch_add(kWaitingWriter, std::memory_order_relaxed) + kWaitingWriter;
  // Waiting writers are not in the blocking mask, or this writer would block itself. Alone, it
  // goes from 2^32 to 2^32 + (2^63 - 2^32) = 2^63: writer set, none waiting.
  acquire(s, kWriter | kReaders, kWriter - kWaitingWriter);
}

bool RwLock::try_lock() noexcept {
  return try_acquire(kWriter | kReaders, kWriter);
}

void RwLock::unlock() noexcept {
  state_.fetch_sub(kWriter, std::memory_order_release);
  state_.notify_all();
}

void RwLock::downgrade() noexcept {
  // One step from writer to reader: no other writer can come in between.
  state_.fetch_sub(kWriter - kReader, std::memory_order_release);
  // Sleeping readers can now join, unless a writer is waiting.
  state_.notify_all();
}

WriteGuard::WriteGuard(RwLock& lock) noexcept
    : lock_(&lock), uncaught_at_start_(std::uncaught_exceptions()) {
  lock.lock();
}

WriteGuard::~WriteGuard() {
  if (lock_ == nullptr) return;
  // Compares counts rather than testing for zero, so a guard made while an exception is already
  // unwinding poisons only if a further one escapes through it.
  if (std::uncaught_exceptions() > uncaught_at_start_) lock_->poison();
  lock_->unlock();
}

ReadGuard WriteGuard::downgrade() && noexcept {
  RwLock& lock = *lock_;
  // Cleared so that the destructor neither poisons nor unlocks; a second downgrade of the same
  // guard would dereference null.
  lock_ = nullptr;
  lock.downgrade();
  return ReadGuard(lock, ReadGuard::Adopt{});
}

}  // namespace kest_macro_utils::rw_lock
