// The record of one transfer of an address into a local file, shared by the node that
// asked for it, the transferring thread and the board that shows its progress; and
// `TThreadHttp`, the thread that runs a transfer started on the user interface's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/transferfailure.h"

namespace glanoir {

// Every field another thread may look at is atomic; the HTTP client and the local file
// live in the transfer's own frame, so that no other thread can ever reach them.
struct Http {
  std::atomic<bool> Failed{false};  // after a client failure or an Abort
  // The address actually requested; written once, under the command lock, before the
  // request starts.
  std::string EffectiveUrl;
  std::atomic<bool> Succeeded{false};      // the outcome, valid once Finished
  std::atomic<bool>* StopFlag = nullptr;   // the requesting node's StopRequested
  std::atomic<bool> WorkerRunning{false};  // a TThreadHttp is running the request
  std::atomic<int64_t> Received{0};        // body bytes written so far
  std::atomic<int64_t> Expected{0};        // the announced length; 0 when not announced
  std::atomic<bool> Finished{false};       // set last, once the transfer has returned
  // The client's own stop flag: the transfer ends within about a second once it is set.
  std::atomic<bool> Disconnect{false};
  // Why it failed, and the Content-Type of the response (empty: none): written by the
  // transferring side before Finished is set, and read by other threads only once they
  // have seen Finished.
  TransferFailure Failure;
  std::string ContentType;
};

// Marks the transfer failed and has its client disconnect. Any thread may call it; it
// only sets flags.
void Abort(Http& record);

// Runs the request of one transfer on a thread of its own, so that the thread that
// started it (the user interface's) can keep processing events meanwhile. The thread
// starts at once and is joined by the destructor; destroying the object while the body
// still runs first asks the transfer to disconnect.
class TThreadHttp {
 public:
  // The body must not throw past itself; if it does, the record is marked failed.
  TThreadHttp(Http& record, std::function<void()> body);
  ~TThreadHttp();
  TThreadHttp(const TThreadHttp&) = delete;
  TThreadHttp& operator=(const TThreadHttp&) = delete;

  // Waits at most `limit`; true as soon as the body has ended.
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds limit);

 private:
  void Run(const std::function<void()>& body);

  Http& record_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace glanoir
