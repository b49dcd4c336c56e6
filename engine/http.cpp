/*
 * Runs a transfer's body on its own thread while the starting thread polls for its end; the
 * record's atomic flags carry state between them, and the mutex guards done_.
 */
#include "engine/http.h"

#include <utility>

namespace glanoir {

void Abort(Http& record) {
  record.Failed = true;
  record.Succeeded = false;
  record.Disconnect = true;
}

TThreadHttp::TThreadHttp(Http& record, std::function<void()> body) : record_(record) {
  record_.WorkerRunning = true;
  try {
    thread_ = std::thread([this, work = std::move(body)] { Run(work); });
  } catch (...) {
    // No thread started, so Run will never clear the flag.
    record_.WorkerRunning = false;
    throw;
  }
}

TThreadHttp::~TThreadHttp() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Only an unwinding caller leaves before the end; it must not wait for a whole download.
    if (!done_) record_.Disconnect = true;
  }
  thread_.join();
}

bool TThreadHttp::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate catches an end signalled before this wait began.
  return ended_.wait_for(hold, limit, [this] { return done_; });
}

void TThreadHttp::Run(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    record_.Failed = true;
  }
  // Cleared before done_, so a caller that gets true from WaitFor finds it already false.
  record_.WorkerRunning = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    done_ = true;
  }
  ended_.notify_all();
}

}  // namespace glanoir
