#include "app/glanoir-cli/huntmonitor.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "engine/http.h"
#include "support/console.h"

namespace glanoir::cli {

namespace {

constexpr auto kRefreshTick = std::chrono::milliseconds(100);
constexpr int kTicksPerCollection = 5;  // the board's refresh runs every 500 ms
// Carriage return, then clear to the end of the line: a progress line shown goes.

void Count(const TWinHTTP& node, HuntCounts& counts, bool check_files) {
  if (!node.IsRoot()) {
    if (node.IsPage) {
      if (node.Colour == kStateLoaded) ++counts.pages_loaded;
      if (node.Colour == kStateFailed) ++counts.pages_failed;
    } else {
      if (node.Colour == kStateLoaded && (!check_files || IsStoredOnDisk(node))) {
        ++counts.images_stored;
      }
      if (node.Colour == kStateFailed) ++counts.images_failed;
    }
    if (node.Thumbnail.Has()) ++counts.thumbnails;
  }
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    Count(*child, counts, check_files);
  }
}

// What a phase's walk will try, counted before it starts: the pictures not stored yet,
// or the thumbnails not loaded yet (as the walks of nodeops choose them), bin aside.
struct PendingCounts {
  std::uint64_t pictures = 0;
  std::uint64_t thumbnails = 0;
  int pages = 0;       // every page node, bin included
  int pages_done = 0;  // of those, loaded or failed
};

// A picture the store walk leaves alone: stored, moved into a collection, or a copy.
bool PictureDone(uint32_t colour) {
  return colour == kStateLoaded || colour == kStateMoved || colour == kStateCopy;
}

void CountPending(const TWinHTTP& node, PendingCounts& counts, bool in_bin = false) {
  in_bin = in_bin || node.InBin;
  if (!node.IsRoot()) {
    if (node.IsPage) {
      ++counts.pages;
      if (node.Colour == kStateLoaded || node.Colour == kStateFailed) ++counts.pages_done;
    } else if (!in_bin && !PictureDone(node.Colour)) {
      ++counts.pictures;
      if (!node.ThumbnailUrl.empty() && !node.Thumbnail.Has()) ++counts.thumbnails;
    }
  }
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    CountPending(*child, counts, in_bin);
  }
}

const char* PhaseLabel(HuntPhase phase) {
  switch (phase) {
    case HuntPhase::kPages:
      return Tr("pages", "pages");
    case HuntPhase::kThumbnails:
      return Tr("miniatures", "thumbnails");
    case HuntPhase::kPictures:
      return Tr("images", "pictures");
    case HuntPhase::kNone:
      break;
  }
  return "";
}

}  // namespace

bool IsStoredOnDisk(const TWinHTTP& node) {
  if (node.IsRoot() || node.IsPage || node.Colour != kStateLoaded) return false;
  struct stat info {};
  return ::stat(node.LocalPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

HuntCounts CountTree(const TWinHTTP& root, bool check_files) {
  HuntCounts counts;
  Count(root, counts, check_files);
  return counts;
}

int HuntMonitor::StopSignal() { return StopOnInterrupt::Signal(); }

HuntMonitor::HuntMonitor(HuntSession& session, const Verbosity& verbosity, bool json)
    : session_(session), verbosity_(verbosity), records_(json) {
  {
    const CommandLockHold hold(&session_.Lock());
    session_.Tree().ui.transfer_ended = [this](const std::string& address,
                                               const std::string& reason, bool reported) {
      TransferEnded(address, reason, reported);
    };
  }
  refresh_ = std::thread([this] { RefreshLoop(); });
}

HuntMonitor::~HuntMonitor() {
  {
    std::lock_guard guard(refresh_mutex_);
    done_ = true;
  }
  refresh_wake_.notify_all();
  refresh_.join();
  StartPhase(HuntPhase::kNone);
  {
    const CommandLockHold hold(&session_.Lock());
    session_.Tree().ui.transfer_ended = nullptr;
  }
}

void HuntMonitor::StartPhase(HuntPhase phase) {
  PendingCounts pending;
  {
    const CommandLockHold hold(&session_.Lock());
    CountPending(session_.Root(), pending);
  }
  const std::lock_guard guard(stderr_mutex_);
  if (progress_ != nullptr) {
    // The last state of a phase whose line was shown, then its line end; a phase too short
    // to have shown anything leaves nothing.
    if (progress_updated_) {
      if (phase_ == HuntPhase::kPages) {
        ShowPages(pending.pages, pending.pages_done);
      } else {
        progress_->Update(transfers_ended_.load() - transfers_at_start_);
      }
    }
    progress_->Finish();
    progress_.reset();
  }
  progress_updated_ = false;
  phase_ = phase;
  transfers_at_start_ = transfers_ended_.load();
  pages_done_before_ = pending.pages_done;
  phase_total_ = phase == HuntPhase::kPictures     ? pending.pictures
                 : phase == HuntPhase::kThumbnails ? pending.thumbnails
                                                   : 0;
  if (phase != HuntPhase::kNone) {
    progress_ = std::make_unique<ProgressLine>(PhaseLabel(phase), phase_total_, verbosity_);
  }
}

void HuntMonitor::Note(const std::string& line) {
  if (!verbosity_.quiet) WriteLine(line);
}

void HuntMonitor::WriteLine(const std::string& line) {
  const std::lock_guard guard(StandardErrorLock());
  ClearProgressLine(stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void HuntMonitor::TransferEnded(const std::string& address, const std::string& reason,
                                bool reported) {
  ++transfers_ended_;
  if (verbosity_.verbose) {
    WriteLine(address + Tr(" : ", ": ") + (reason.empty() ? std::string("ok") : reason) + "\n");
  }
  // The console has printed the red line already; JSON readers get the failure as a record.
  if (records_.Json() && reported) {
    records_.Write("failed", {{"url", address}, {"reason", reason}});
    std::fflush(stdout);
  }
}

void HuntMonitor::RefreshLoop() {
  int tick = 0;
  std::unique_lock guard(refresh_mutex_);
  while (!done_) {
    refresh_wake_.wait_for(guard, kRefreshTick);
    if (StopOnInterrupt::Requested() && !session_.Stopped()) {
      guard.unlock();
      session_.RequestStop();
      Note(Tr("glanoir-cli : arrêt\n", "glanoir-cli: stopping\n"));
      guard.lock();
    }
    if (++tick % kTicksPerCollection != 0) continue;
    guard.unlock();
    session_.CollectFinished();
    UpdateProgress();
    guard.lock();
  }
}

void HuntMonitor::UpdateProgress() {
  PendingCounts pages;
  {
    const std::lock_guard guard(stderr_mutex_);
    if (progress_ == nullptr) return;
    if (phase_ != HuntPhase::kPages) {
      progress_->Update(transfers_ended_.load() - transfers_at_start_);
      progress_updated_ = true;
      return;
    }
  }
  {
    const CommandLockHold hold(&session_.Lock());
    CountPending(session_.Root(), pages);
  }
  const std::lock_guard guard(stderr_mutex_);
  if (progress_ != nullptr && phase_ == HuntPhase::kPages) {
    ShowPages(pages.pages, pages.pages_done);
    progress_updated_ = true;
  }
}

void HuntMonitor::ShowPages(int pages, int pages_done) {
  // The pages found so far: a crawl or a list adds pages as it goes.
  const int done = pages_done - pages_done_before_;
  const int total = pages - pages_done_before_;
  progress_->SetTotal(total > 0 ? static_cast<std::uint64_t>(total) : 0);
  progress_->Update(done > 0 ? static_cast<std::uint64_t>(done) : 0);
}

}  // namespace glanoir::cli
