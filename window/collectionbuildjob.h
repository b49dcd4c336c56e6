// The build of a new collection on a thread of its own, so that the window stays
// responsive over a large folder: the job owns the collection while it builds, takes it
// out of the global list meanwhile (no lookup of the window's thread can meet it half
// built), and hands it back on the window's thread once the build has ended. Stop ends
// the build at the next file filed; a stopped build is thrown away.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "collections/collection.h"

namespace glanoir {

class CollectionBuildJob {
 public:
  enum class Outcome { kRunning, kBuilt, kStopped, kFailed };

  // Starts building `collec` (fresh, made on the calling thread) from `folder`; the job
  // takes it out of the global list until Take. `workers` as Build takes it.
  CollectionBuildJob(std::unique_ptr<TCollec> collec, std::string folder, std::string extensions,
                     unsigned workers = 0);
  // A job still running is stopped and waited for; its collection is destroyed.
  ~CollectionBuildJob();
  CollectionBuildJob(const CollectionBuildJob&) = delete;
  CollectionBuildJob& operator=(const CollectionBuildJob&) = delete;

  // Asks the build to end at the next file; any thread.
  void Stop() { stop_.store(true); }
  [[nodiscard]] bool StopAsked() const { return stop_.load(); }
  // kRunning until the thread has finished; any thread.
  [[nodiscard]] Outcome State() const { return outcome_.load(); }
  // Files filed so far and files to file (0 until the folder was scanned); any thread.
  [[nodiscard]] int64_t Done() const { return done_.load(); }
  [[nodiscard]] int64_t Total() const { return total_.load(); }
  [[nodiscard]] const std::string& Folder() const { return folder_; }

  // Once the state is no longer kRunning: joins the thread and gives the collection back,
  // listed again (null for a stopped or failed build, which is destroyed). Window's thread.
  [[nodiscard]] std::unique_ptr<TCollec> Take();

 private:
  class Progress;
  void Run();

  std::unique_ptr<TCollec> collec_;
  const std::string folder_;
  const std::string extensions_;
  const unsigned workers_;
  std::atomic<bool> stop_{false};
  std::atomic<Outcome> outcome_{Outcome::kRunning};
  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> total_{0};
  std::jthread thread_;  // last: started once the rest is made
};

// The status bar's line of a running build: "Construction 312 / 2 000" or
// "Building 312 / 2,000"; "Construction arrêtée…" / "Stopping the build…" once Stop was
// asked.
[[nodiscard]] std::string BuildJobLine(const CollectionBuildJob& job);

}  // namespace glanoir
