/*
 * A short-lived internal mutex guards the holder's id and its take count, so waiting threads sleep
 * on the condition variable, not on the mutex. Both ways of taking loop over TryTakeLocked, and
 * Release wakes the waiters once the count is back to zero. CreateCommandLock turns an allocation
 * failure into null.
 */
#include "support/commandlock.h"

#include <new>

#include "support/console.h"

namespace glanoir {

// The caller must hold mutex_, since holder and count are tested and changed together.
bool CommandLock::TryTakeLocked(std::thread::id self) {
  if (count_ == 0) {
    holder_ = self;
    count_ = 1;
    return true;
  }
  if (holder_ == self) {
    ++count_;
    return true;
  }
  return false;
}

void CommandLock::Take() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  // A slice that ends by time-out simply starts the next one: there is no give-up.
  while (!TryTakeLocked(self)) released_.wait_for(lock, slice_);
}

bool CommandLock::TakeFor(std::chrono::milliseconds limit) {
  const std::thread::id self = std::this_thread::get_id();
  // Fixed once, so early wake-ups do not extend the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (!TryTakeLocked(self)) {
    if (released_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // The lock may have come free just as time ran out, so one last try decides.
      return TryTakeLocked(self);
    }
  }
  return true;
}

bool CommandLock::Release() {
  std::lock_guard lock(mutex_);
  if (count_ == 0 || holder_ != std::this_thread::get_id()) return false;
  if (--count_ == 0) {
    holder_ = std::thread::id();
    released_.notify_all();
  }
  return true;
}

bool CommandLock::HeldByCurrentThread() const {
  std::lock_guard lock(mutex_);
  return count_ != 0 && holder_ == std::this_thread::get_id();
}

size_t CommandLock::HoldCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::unique_ptr<CommandLock> CreateCommandLock(
    TConsole& console, const std::function<std::unique_ptr<CommandLock>()>& make) {
  std::unique_ptr<CommandLock> lock;
  try {
    lock = make ? make() : std::make_unique<CommandLock>();
  } catch (const std::bad_alloc&) {
    lock = nullptr;
  }
  if (lock == nullptr) console.Print("echec de création du mutex\n");
  return lock;
}

}  // namespace glanoir
