/*
 * Lets a thread pass a function to the owner thread and block until it has run. Each request sits
 * on the waiting thread's stack, and the queue holds a pointer to it; the mutex guards the queue
 * and the request's flags. The owner must call RunPending for waiters to go on, or Close to
 * release those still queued.
 */
#include "support/mainthreadqueue.h"

namespace glanoir {

// Lives on the stack of the waiting thread; the queue only points to it.
struct MainThreadQueue::Request {
  std::function<void()> function;
  std::condition_variable done_signal;
  bool done = false;
  bool ran = false;
};

MainThreadQueue::MainThreadQueue() : owner_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() { Close(); }

bool MainThreadQueue::RunOnOwner(std::function<void()> function) {
  // Queuing from the owner would make it wait for itself.
  if (IsOwnerThread()) {
    try {
      function();
    } catch (...) {
    }
    return true;
  }
  Request request;
  request.function = std::move(function);
  std::function<void()> wake_up;
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  pending_.push_back(&request);
  wake_up = wake_up_;
  queued_.notify_all();
  if (wake_up) {
    // The call-back runs unlocked so that it may use the queue itself. The request may be finished
    // before the lock is retaken; the wait below then returns at once, because it tests the flag.
    lock.unlock();
    wake_up();
    lock.lock();
  }
  request.done_signal.wait(lock, [&] { return request.done; });
  return request.ran;
}

size_t MainThreadQueue::RunPending() {
  size_t count = 0;
  for (;;) {
    std::unique_lock lock(mutex_);
    if (pending_.empty()) return count;
    Request* request = pending_.front();
    pending_.pop_front();
    // Unlocked while the function runs, so other threads can queue and the function may call
    // RunPending itself.
    lock.unlock();
    try {
      request->function();
    } catch (...) {
    }
    lock.lock();
    request->ran = true;
    request->done = true;
    // Must happen under the lock: once the waiter sees the flag it returns, and the request on its
    // stack is gone.
    request->done_signal.notify_all();
    ++count;
  }
}

bool MainThreadQueue::WaitForRequest(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, timeout, [&] { return !pending_.empty() || closed_; });
}

void MainThreadQueue::SetWakeUp(std::function<void()> wake_up) {
  std::lock_guard lock(mutex_);
  wake_up_ = std::move(wake_up);
}

void MainThreadQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // A request already taken out by RunPending is not in this list; its waiter is released when the
  // function ends.
  for (Request* request : pending_) {
    request->done = true;
    request->done_signal.notify_all();
  }
  pending_.clear();
  queued_.notify_all();
}

}  // namespace glanoir
