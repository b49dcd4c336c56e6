#include "app/glanoir-cli/huntmonitor.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "engine/http.h"
#include "support/console.h"
#include "support/consoleviews.h"

namespace glanoir::cli {

namespace {

// Set by SIGINT and SIGTERM; the refresh loop turns it into a stop of the session.
std::atomic<bool> interrupted{false};
std::atomic<int> stop_signal{0};

void OnInterrupt(int signal_number) {
  int none = 0;
  stop_signal.compare_exchange_strong(none, signal_number);
  interrupted = true;
}

constexpr auto kRefreshTick = std::chrono::milliseconds(100);
constexpr int kTicksPerCollection = 5;  // the board's refresh runs every 500 ms
// Carriage return, then clear to the end of the line: a progress line shown goes.
constexpr const char* kClearLine = "\r\x1b[K";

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

// The console's view while a hunt runs: each line first clears a progress line shown on
// the terminal, and standard error is taken in turn with the progress line.
class HuntMonitor::ConsoleView : public RichConsoleView {
 public:
  ConsoleView(std::mutex& stderr_mutex, bool clear_lines)
      : inner_(stderr, ColourAllowedOn(stderr)),
        stderr_mutex_(stderr_mutex),
        clear_lines_(clear_lines) {}

  uint32_t DefaultColour() const override { return inner_.DefaultColour(); }
  uint8_t DefaultStyle() const override { return inner_.DefaultStyle(); }
  uint32_t InsertionColour() const override { return inner_.InsertionColour(); }
  uint8_t InsertionStyle() const override { return inner_.InsertionStyle(); }
  void SetInsertionColour(uint32_t colour) override { inner_.SetInsertionColour(colour); }
  void SetInsertionStyle(uint8_t style) override { inner_.SetInsertionStyle(style); }
  void MoveInsertionToEnd() override { inner_.MoveInsertionToEnd(); }
  void InsertText(std::string_view text) override {
    if (text.empty()) return;
    const std::lock_guard guard(stderr_mutex_);
    if (clear_lines_ && at_line_start_) std::fputs(kClearLine, stderr);
    inner_.InsertText(text);
    at_line_start_ = text.back() == '\n';
  }
  void ShowEnd() override { inner_.ShowEnd(); }

 private:
  TerminalConsoleView inner_;
  std::mutex& stderr_mutex_;
  const bool clear_lines_;
  bool at_line_start_ = true;
};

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

int HuntMonitor::StopSignal() { return stop_signal.load(); }

HuntMonitor::HuntMonitor(HuntSession& session, const Verbosity& verbosity, bool json)
    : session_(session),
      verbosity_(verbosity),
      records_(json),
      terminal_(isatty(STDERR_FILENO) != 0) {
  interrupted = false;
  stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  console_view_ = std::make_unique<ConsoleView>(stderr_mutex_, terminal_ && !verbosity.quiet);
  MainConsole.AttachRichEdit(console_view_.get());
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
  // The view main() attached is not known here; this one writes the same way.
  static TerminalConsoleView after(stderr);
  MainConsole.AttachRichEdit(&after);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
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
  const std::lock_guard guard(stderr_mutex_);
  if (terminal_ && progress_ != nullptr) std::fputs(kClearLine, stderr);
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
    if (interrupted && !session_.Stopped()) {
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
