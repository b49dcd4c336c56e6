// Requests that other threads hand to the owner (user-interface) thread, which runs
// them when it pumps its events. The counterpart of a window toolkit's "synchronise".
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace glanoir {

class MainThreadQueue {
 public:
  // The constructing thread becomes the owner.
  MainThreadQueue();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

  // Runs the function on the owner thread and waits until it has run. On the owner
  // thread it runs at once. False when the queue is closed: the function did not run.
  // An exception thrown by the function is caught on the owner thread and dropped.
  bool RunOnOwner(std::function<void()> function);

  // Owner thread: runs every queued request, returns how many ran. Re-entrant.
  size_t RunPending();

  // Owner thread: waits until a request is queued or the time is up.
  bool WaitForRequest(std::chrono::milliseconds timeout);

  // Called (on the queuing thread) each time a request is queued, so that an event
  // loop can wake up and call RunPending.
  void SetWakeUp(std::function<void()> wake_up);

  // Refuses new requests and releases the threads that still wait, without running them.
  void Close();

 private:
  struct Request;

  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Request*> pending_;
  std::function<void()> wake_up_;
  bool closed_ = false;
};

}  // namespace glanoir
