// WorkerPool: how many calls a round makes and where, that it returns only once they are
// all done, and that a failure reaches the caller.
#include "collections/workerpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace glanoir {
namespace {

struct Round {
  unsigned workers;
  unsigned participants;
  unsigned at_most;  // calls the round may make
};

TEST(WorkerPoolTest, EachRoundCallsTheTaskOnceOnTheCallerAndAtMostOncePerWorker) {
  const Round rounds[] = {{0, 4, 1}, {3, 0, 1}, {3, 1, 1}, {3, 2, 2},
                          {3, 3, 3}, {3, 4, 4}, {3, 9, 4}, {6, 5, 5}};
  for (const Round& round : rounds) {
    SCOPED_TRACE(std::to_string(round.workers) + " workers, " + std::to_string(round.participants) +
                 " participants");
    WorkerPool pool(round.workers);
    EXPECT_EQ(pool.Workers(), round.workers);
    for (int repeat = 0; repeat < 50; ++repeat) {
      std::mutex mutex;
      std::multiset<unsigned> seen;
      std::set<std::thread::id> threads;
      bool caller_was_zero = false;
      const std::thread::id caller = std::this_thread::get_id();
      pool.Run(round.participants, [&](unsigned k) {
        std::lock_guard lock(mutex);
        seen.insert(k);
        threads.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() == caller) caller_was_zero = k == 0;
      });
      ASSERT_TRUE(caller_was_zero);
      EXPECT_LE(seen.size(), round.at_most);
      EXPECT_EQ(threads.size(), seen.size()) << "one call per thread";
      EXPECT_EQ(std::set<unsigned>(seen.begin(), seen.end()).size(), seen.size()) << "each k once";
      EXPECT_LT(*seen.rbegin(), std::max(round.at_most, 1u));
    }
  }
}

// Work shared through a counter is all done, by whoever took part, before Run returns.
TEST(WorkerPoolTest, RunReturnsOnceAllTheWorkIsDone) {
  WorkerPool pool(4);
  for (const unsigned participants : {2u, 3u, 5u}) {
    SCOPED_TRACE(participants);
    for (int repeat = 0; repeat < 200; ++repeat) {
      std::vector<int> done(257, 0);
      std::atomic<std::size_t> next{0};
      pool.Run(participants, [&](unsigned) {
        for (std::size_t i = next++; i < done.size(); i = next++) done[i] += 1;
      });
      for (std::size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i], 1) << i;
    }
  }
}

// Workers asleep when the round starts are rung, but the caller's call ends at once: they
// must be kept from starting once Run has returned.
TEST(WorkerPoolTest, NoCallStartsOnceRunHasReturned) {
  WorkerPool pool(4);
  std::atomic<bool> returned{false};
  std::atomic<int> late_calls{0};
  const std::function<void(unsigned)> task = [&](unsigned) {
    if (returned.load()) ++late_calls;
  };
  for (int repeat = 0; repeat < 20; ++repeat) {
    // Long enough for every worker to fall asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    returned = false;
    pool.Run(5, task);
    returned = true;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(late_calls.load(), 0);
}

TEST(WorkerPoolTest, AFailureReachesTheCallerAfterEveryCallReturned) {
  WorkerPool pool(3);
  for (const bool caller_fails : {true, false}) {
    SCOPED_TRACE(caller_fails ? "the caller's call fails" : "a worker's call fails");
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    const auto task = [&](unsigned) {
      ++running;
      const bool on_caller = std::this_thread::get_id() == caller;
      // The caller waits for a worker to join (which it may, until the caller returns),
      // and the failing call waits for the others to be under way.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (running.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      if (on_caller == caller_fails) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++finished;
        throw std::runtime_error("task");
      }
      ++finished;
    };
    EXPECT_THROW(pool.Run(2, task), std::runtime_error);
    EXPECT_EQ(finished.load(), running.load()) << "every call had returned";
    // The pool still works.
    std::atomic<int> calls{0};
    pool.Run(1, [&](unsigned) { ++calls; });
    EXPECT_EQ(calls.load(), 1);
  }
}

TEST(WorkerPoolTest, SharedPoolUsesTheUsableCores) {
  EXPECT_GE(UsableCores(), 1u);
  EXPECT_EQ(WorkerPool::Shared().Workers() + 1, UsableCores());
}

}  // namespace
}  // namespace glanoir
