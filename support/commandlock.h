// The command lock: one re-entrant, process-local lock that serialises every change
// to the hunt tree. The download routine gives it up around each network transfer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace glanoir {

class TConsole;

class CommandLock {
 public:
  static constexpr std::chrono::milliseconds kTakeSlice{15000};

  // The slice is how long one wait lasts before it starts again; tests shorten it.
  explicit CommandLock(std::chrono::milliseconds slice = kTakeSlice) : slice_(slice) {}
  CommandLock(const CommandLock&) = delete;
  CommandLock& operator=(const CommandLock&) = delete;

  // Waits, in slices and without ever giving up, until the calling thread holds the
  // lock. The holder may take it again; each take needs its own release.
  void Take();
  // One wait of at most the limit. True when the calling thread then holds the lock.
  [[nodiscard]] bool TakeFor(std::chrono::milliseconds limit);
  // One release by the calling thread. A thread that does not hold the lock changes
  // nothing (returns false).
  bool Release();

  bool HeldByCurrentThread() const;
  // How many takes the holder has not yet released (0 when free).
  size_t HoldCount() const;

 private:
  bool TryTakeLocked(std::thread::id self);

  const std::chrono::milliseconds slice_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id holder_;
  size_t count_ = 0;
};

// Makes the command lock (through `make` when given: tests make it fail). On failure
// (no memory, or `make` gave none) prints "echec de création du mutex\n" on the console
// and returns null; whoever needs the lock then refuses to go on without it.
std::unique_ptr<CommandLock> CreateCommandLock(
    TConsole& console, const std::function<std::unique_ptr<CommandLock>()>& make = {});

// Holds the command lock (if any) for a scope: one take, one release.
class CommandLockHold {
 public:
  explicit CommandLockHold(CommandLock* lock) : lock_(lock) {
    if (lock_ != nullptr) lock_->Take();
  }
  ~CommandLockHold() {
    if (lock_ != nullptr) lock_->Release();
  }
  CommandLockHold(const CommandLockHold&) = delete;
  CommandLockHold& operator=(const CommandLockHold&) = delete;

 private:
  CommandLock* lock_;
};

}  // namespace glanoir
