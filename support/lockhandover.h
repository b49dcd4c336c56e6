// Taking and giving up the command lock on the user interface's thread without locking
// out the workers: while it waits, that thread runs what workers handed over to it.
#pragma once

#include <cstddef>
#include <functional>

#include "support/commandlock.h"

namespace glanoir {

// The command lock taken on the user interface's thread: between short waits it runs the
// hand-overs that workers queued for that thread, since a worker that holds the lock may
// itself be waiting for one (a console message). Null lock: nothing is taken.
void TakeLockRunningHandOvers(CommandLock* lock, const std::function<void()>& run_hand_overs);

// Holds the command lock for a scope, taken as above.
class HandOverLockHold {
 public:
  HandOverLockHold(CommandLock* lock, const std::function<void()>& run_hand_overs) : lock_(lock) {
    TakeLockRunningHandOvers(lock_, run_hand_overs);
  }
  ~HandOverLockHold();
  HandOverLockHold(const HandOverLockHold&) = delete;
  HandOverLockHold& operator=(const HandOverLockHold&) = delete;

 private:
  CommandLock* lock_;
};

// Gives up every take the calling thread holds on the command lock for a scope and
// takes them all back at its end (as above), so that a wait inside nested routines lets
// the workers run. Nothing happens when the thread does not hold the lock.
class LockGiveUpAll {
 public:
  LockGiveUpAll(CommandLock* lock, std::function<void()> run_hand_overs);
  ~LockGiveUpAll();
  LockGiveUpAll(const LockGiveUpAll&) = delete;
  LockGiveUpAll& operator=(const LockGiveUpAll&) = delete;

 private:
  CommandLock* lock_;
  std::function<void()> run_hand_overs_;
  size_t holds_ = 0;
};

}  // namespace glanoir
