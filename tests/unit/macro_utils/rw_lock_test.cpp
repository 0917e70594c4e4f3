#include "kest_macro_utils/src/rw_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace kest_macro_utils::rw_lock {
namespace {

// Usable in constant-initialised storage that nothing destroys.
constinit RwLock static_lock;
static_assert(std::is_trivially_destructible_v<RwLock>);

// Waits until a writer is registered on `lock` (new readers are then kept out). Only while no
// writer holds the lock: a held write lock keeps readers out by itself.
void await_waiting_writer(RwLock& lock) {
  while (lock.try_lock_shared()) {
    lock.unlock_shared();
    std::this_thread::yield();
  }
}

// Starts `body` on a thread that first raises `started` and returns once it is raised, and then
// gives the thread time to reach the lock call that `body` begins with and to block there.
// Nothing outside the lock can see a thread blocked in it, so the wait is generous.
std::thread start_blocking(std::atomic<bool>& started, std::function<void()> body) {
  std::thread t([&started, body = std::move(body)] {
    started = true;
    body();
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return t;
}

TEST(RwLockTest, ReadersShareAndAWriterIsAlone) {
  RwLock& lock = static_lock;
  {
    ReadGuard a(lock);
    ReadGuard b(lock);
    EXPECT_FALSE(lock.try_lock());
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
  }
  {
    WriteGuard w(lock);
    EXPECT_FALSE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
  }
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(RwLockTest, AWaitingWriterGoesBeforeNewReaders) {
  RwLock lock;
  std::vector<char> order;  // written only under the lock
  auto reader = std::make_unique<ReadGuard>(lock);
  std::thread writer([&] {
    WriteGuard w(lock);
    order.push_back('w');
  });
  await_waiting_writer(lock);
  std::atomic<bool> started{false};
  std::thread late_reader = start_blocking(started, [&] {
    ReadGuard r(lock);
    order.push_back('r');
  });
  reader.reset();
  writer.join();
  late_reader.join();
  EXPECT_EQ(order, (std::vector<char>{'w', 'r'}));
}

TEST(RwLockTest, DowngradeKeepsTheLockWithoutAGap) {
  RwLock lock;
  int value = 0;
  WriteGuard write(lock);
  value = 1;
  std::atomic<bool> started{false};
  std::thread other_writer = start_blocking(started, [&] {
    WriteGuard w(lock);
    value = 2;
  });
  {
    ReadGuard read = std::move(write).downgrade();
    // Under the read lock no writer holds the lock: a reader is kept out only by a waiting one.
    const bool joined = lock.try_lock_shared();
    if (joined) lock.unlock_shared();
    EXPECT_FALSE(joined) << "the other writer is not waiting";
    EXPECT_FALSE(lock.try_lock());
    EXPECT_EQ(value, 1);  // the waiting writer did not come in between
  }
  other_writer.join();
  EXPECT_EQ(value, 2);

  // With no writer waiting, other readers join a downgraded one.
  WriteGuard again(lock);
  ReadGuard read = std::move(again).downgrade();
  EXPECT_TRUE(lock.try_lock_shared());
  lock.unlock_shared();
}

TEST(RwLockTest, OnlyAPanicThroughAWriteLockPoisonsAndNothingHeedsIt) {
  RwLock lock;
  const auto unwind = [](auto body) {
    try {
      body();
    } catch (const std::runtime_error&) {
    }
  };
  unwind([&] {
    ReadGuard r(lock);
    throw std::runtime_error("in a reader");
  });
  unwind([&] {
    WriteGuard w(lock);
    ReadGuard r = std::move(w).downgrade();
    throw std::runtime_error("after a downgrade");
  });
  { WriteGuard w(lock); }
  EXPECT_FALSE(lock.poisoned());

  // A write guard made while another panic unwinds poisons only when one unwinds through it.
  struct InDestructor {
    RwLock& lock;
    ~InDestructor() { WriteGuard w(lock); }
  };
  unwind([&] {
    InDestructor d{lock};
    throw std::runtime_error("outer");
  });
  EXPECT_FALSE(lock.poisoned());

  unwind([&] {
    WriteGuard w(lock);
    throw std::runtime_error("in a writer");
  });
  EXPECT_TRUE(lock.poisoned());
  { ReadGuard r(lock); }
  { WriteGuard w(lock); }
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.poisoned());
}

TEST(RwLockTest, ManyThreadsNeverSeeAWriterBesideAnyoneElse) {
  RwLock lock;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<bool> overlap{false};
  long total = 0;  // written only under the write lock
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 4 == 0) {
          WriteGuard w(lock);
          if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
          ++total;
          if (i % 8 == 0) {
            writers.fetch_sub(1);
            ReadGuard r = std::move(w).downgrade();
            readers.fetch_add(1);
            readers.fetch_sub(1);
            continue;
          }
          writers.fetch_sub(1);
        } else {
          ReadGuard r(lock);
          readers.fetch_add(1);
          if (writers.load() != 0) overlap = true;
          readers.fetch_sub(1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(total, 8 * 500);
}

}  // namespace
}  // namespace kest_macro_utils::rw_lock
