#include "support/lockhandover.h"

#include <chrono>
#include <utility>

namespace glanoir {
namespace {

// How long the user interface's thread waits for the lock between two rounds of hand-overs.
constexpr std::chrono::milliseconds kHandOverSlice{20};

}  // namespace

void TakeLockRunningHandOvers(CommandLock* lock, const std::function<void()>& run_hand_overs) {
  if (lock == nullptr) return;
  if (!run_hand_overs) {
    lock->Take();
    return;
  }
  while (!lock->TakeFor(kHandOverSlice)) run_hand_overs();
}

HandOverLockHold::~HandOverLockHold() {
  if (lock_ != nullptr) lock_->Release();
}

LockGiveUpAll::LockGiveUpAll(CommandLock* lock, std::function<void()> run_hand_overs)
    : lock_(lock), run_hand_overs_(std::move(run_hand_overs)) {
  if (lock_ == nullptr || !lock_->HeldByCurrentThread()) return;
  holds_ = lock_->HoldCount();
  for (size_t i = 0; i < holds_; ++i) (void)lock_->Release();
}

LockGiveUpAll::~LockGiveUpAll() {
  if (holds_ == 0) return;
  TakeLockRunningHandOvers(lock_, run_hand_overs_);
  for (size_t i = 1; i < holds_; ++i) lock_->Take();  // the holder's takes succeed at once
}

}  // namespace glanoir
