/*
 * Checks a lock that its holder may take repeatedly and must release as often before another
 * thread gets it. Worker threads report through atomic flags, which the tests poll with a time
 * limit so that a lock that is not handed over fails the test. Further tests cover a release by
 * the wrong thread, waits that are limited or span several slices, and mutual exclusion under
 * load.
 */
#include "support/commandlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/console.h"

namespace glanoir {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the flag is set; false when it never was.
bool Eventually(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 10s) {
  // The steady clock keeps the limit right even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!flag && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return flag;
}

TEST(CommandLock, TakenTwiceReleasedTwiceThenAWorkerStarts) {
  CommandLock lock;
  lock.Take();
  lock.Take();
  EXPECT_EQ(lock.HoldCount(), 2u);
  std::atomic<bool> worker_has_it{false};
  std::thread worker([&] {
    lock.Take();
    worker_has_it = true;
    lock.Release();
  });
  EXPECT_TRUE(lock.Release());
  // Gives the worker time to get in wrongly; without the pause the next check could pass because
  // it had not started yet.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(worker_has_it) << "one release of two must keep the lock";
  EXPECT_TRUE(lock.Release());
  EXPECT_TRUE(Eventually(worker_has_it));
  worker.join();
  EXPECT_EQ(lock.HoldCount(), 0u);
}

TEST(CommandLock, ReleaseByAnotherThreadLeavesTheHolderAlone) {
  CommandLock lock;
  lock.Take();
  bool released = true;
  // The count belongs to the holder, so another thread's release reports false and takes nothing
  // off it.
  std::thread other([&] { released = lock.Release(); });
  other.join();
  EXPECT_FALSE(released);
  EXPECT_TRUE(lock.HeldByCurrentThread());
  EXPECT_EQ(lock.HoldCount(), 1u);
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(lock.Release()) << "a free lock has nothing to release";
}

// The slice is shortened so that a wait of many slices stays quick.
TEST(CommandLock, WaiterKeepsWaitingAcrossSlicesAndProceedsOnRelease) {
  CommandLock lock(10ms);
  lock.Take();
  std::atomic<bool> worker_has_it{false};
  std::thread worker([&] {
    lock.Take();
    worker_has_it = true;
    lock.Release();
  });
  std::this_thread::sleep_for(150ms);  // fifteen slices
  EXPECT_FALSE(worker_has_it);
  lock.Release();
  EXPECT_TRUE(Eventually(worker_has_it));
  worker.join();
}

TEST(CommandLock, LimitedTakeGivesUpWhileAWorkerHoldsIt) {
  CommandLock lock;
  std::atomic<bool> holding{false}, done{false};
  std::thread worker([&] {
    lock.Take();
    holding = true;
    while (!done) std::this_thread::sleep_for(1ms);
    lock.Release();
  });
  ASSERT_TRUE(Eventually(holding));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lock.TakeFor(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(lock.HeldByCurrentThread());
  done = true;
  worker.join();
  EXPECT_TRUE(lock.TakeFor(100ms));
  // A limit of zero suffices because the holder does not wait for itself.
  EXPECT_TRUE(lock.TakeFor(0ms)) << "the holder takes again at once";
  EXPECT_EQ(lock.HoldCount(), 2u);
}

TEST(CommandLock, SerialisesWorkers) {
  CommandLock lock;
  int counter = 0;  // guarded only by the command lock
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CommandLockHold hold(&lock);
        // The nested hold raises the count to two, and leaving the scope must release both, or the
        // other workers would wait for good. The plain counter would probably lose steps if two
        // threads were inside together.
        CommandLockHold again(&lock);
        ++counter;
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace
}  // namespace glanoir
