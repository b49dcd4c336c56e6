// WorkerPool, threads kept for the searches that split one task over the cores, so that a
// search of some tens of microseconds does not pay for making threads, and UsableCores,
// how many cores the process may run on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace glanoir {

// The cores this process may run on (its affinity mask), at least 1.
[[nodiscard]] unsigned UsableCores();

class WorkerPool {
 public:
  // `workers` threads, or as many as the system gives when it refuses more.
  explicit WorkerPool(unsigned workers);
  // Waits for the workers to finish and stop.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The pool the searches share: one worker per usable core but the calling thread's,
  // made on first use and stopped at exit.
  [[nodiscard]] static WorkerPool& Shared();
  [[nodiscard]] unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // Calls task(k) on the calling thread (k = 0) and on at most `participants` - 1 workers
  // (k = 1, 2, ..., each once) at the same time, and returns when every call has returned.
  // Workers that have not started when the calling thread's call returns are left out, so
  // a task shares its work out through a counter, not by k. The first exception a call
  // throws is thrown here once all have returned. Callers on several threads take turns;
  // a task must not call Run.
  void Run(unsigned participants, const std::function<void(unsigned)>& task);

 private:
  // A worker's state, on cache lines of its own so that a worker watching for work reads
  // only its own: the caller rings exactly the workers it wants, and makes a system call
  // only for one that sleeps.
  enum : uint32_t { kIdle, kRung, kRunning, kStop };
  struct alignas(64) Slot {
    std::atomic<uint32_t> state{kIdle};
    std::atomic<bool> sleeping{false};
    std::mutex mutex;
    std::condition_variable wake;
  };
  static void Ring(Slot& slot, uint32_t state);

  // Worker w (slot w, participant w + 1) rings workers 2w + 2 and 2w + 3 of the round.
  void Work(unsigned w);
  void RingFrom(unsigned first, unsigned end);

  std::mutex turn_;  // one Run at a time
  std::vector<Slot> slots_;
  std::atomic<const std::function<void(unsigned)>*> task_{nullptr};
  std::atomic<unsigned> helpers_{0};  // workers the round rings
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
  std::vector<std::jthread> threads_;  // last: they start once the rest exists
};

}  // namespace glanoir
