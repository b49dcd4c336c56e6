#include "collections/workerpool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace glanoir {

namespace {

// A search often follows another at once (one per image of a hunt): a worker that has
// just worked watches for the next round this long before it sleeps, since waking a
// sleeping thread costs about what a small search does. Not longer: on a machine shared
// with other work, threads that watch take time from the ones that work. Rounds ring the
// same workers first, so the others sleep.
constexpr std::chrono::microseconds kWatchTime{100};
// How long Run watches for the workers still at work before it sleeps.
constexpr std::chrono::microseconds kCallerWatchTime{2000};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned workers) : slots_(workers) {
  threads_.reserve(workers);
  // A system that refuses more threads (out of memory or of processes) leaves a smaller
  // pool: a pool that threw here would wait for ever for the workers already started.
  try {
    for (unsigned i = 0; i < workers; ++i) {
      threads_.emplace_back([this, i] { Work(i); });
    }
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  for (Slot& slot : slots_) Ring(slot, kStop);
  threads_.clear();  // joins
}

void WorkerPool::Ring(Slot& slot, uint32_t state) {
  slot.state.store(state);
  // A worker marks itself sleeping before it looks at its state a last time, both in this
  // order (sequentially consistent), so it either sees the ring or is seen sleeping.
  if (slot.sleeping.load()) {
    std::lock_guard lock(slot.mutex);
    slot.wake.notify_one();
  }
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(UsableCores() - 1);
  return pool;
}

void WorkerPool::RingFrom(unsigned first, unsigned end) {
  for (unsigned w = first; w < end && w < first + 2; ++w) Ring(slots_[w], kRung);
}

void WorkerPool::Work(unsigned w) {
  Slot& slot = slots_[w];
  bool warm = false;
  for (;;) {
    uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == kIdle) {
      if (warm) {
        const auto give_up = std::chrono::steady_clock::now() + kWatchTime;
        for (unsigned spins = 1; slot.state.load(std::memory_order_acquire) == kIdle; ++spins) {
          if (spins % 64 == 0 && std::chrono::steady_clock::now() > give_up) break;
          CpuRelax();
        }
        warm = false;
        continue;
      }
      std::unique_lock lock(slot.mutex);
      slot.sleeping.store(true);
      slot.wake.wait(lock, [&] { return slot.state.load() != kIdle; });
      slot.sleeping.store(false);
      // Rung, even if too late for this round: the next one is likely to ring again soon.
      warm = true;
      continue;
    }
    if (state == kStop) return;
    // The caller may take the ring back if its own call ends first.
    if (state != kRung || !slot.state.compare_exchange_strong(state, kRunning)) continue;
    // Ringing spreads over the workers as a tree, so that the calling thread starts its
    // own share after two rings instead of one per worker. Run looks at the workers in
    // order, and a worker's children come after it: it never passes a child before its
    // parent has rung it or been stopped from starting.
    RingFrom(2 * w + 2, helpers_.load());
    try {
      (*task_.load())(w + 1);
    } catch (...) {
      std::lock_guard lock(failure_mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    slot.state.store(kIdle, std::memory_order_release);
    slot.state.notify_all();
    warm = true;
  }
}

void WorkerPool::Run(unsigned participants, const std::function<void(unsigned)>& task) {
  const unsigned helpers = std::min(participants > 0 ? participants - 1 : 0, Workers());
  if (helpers == 0) {
    task(0);
    return;
  }
  std::lock_guard turn(turn_);
  task_.store(&task);
  helpers_.store(helpers);
  RingFrom(0, helpers);
  std::exception_ptr failure;
  try {
    task(0);
  } catch (...) {
    failure = std::current_exception();
  }
  // The others end their last shares about when this thread does: it watches for them
  // rather than sleeping, since a sleeping thread can take long to be woken.
  const auto give_up = std::chrono::steady_clock::now() + kCallerWatchTime;
  for (unsigned w = 0; w < helpers; ++w) {
    std::atomic<uint32_t>& state = slots_[w].state;
    uint32_t rung = kRung;
    // The work is shared out by now: a worker not yet started would find none.
    if (state.compare_exchange_strong(rung, kIdle)) continue;
    for (unsigned spins = 1; state.load(std::memory_order_acquire) == kRunning; ++spins) {
      if (spins % 64 != 0 || std::chrono::steady_clock::now() < give_up) {
        CpuRelax();
      } else {
        state.wait(kRunning);
      }
    }
  }
  task_.store(nullptr);
  std::lock_guard lock(failure_mutex_);
  if (!failure) failure = failure_;
  failure_ = nullptr;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace glanoir
