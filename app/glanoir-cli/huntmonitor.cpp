#include "app/glanoir-cli/huntmonitor.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "engine/http.h"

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

int HuntMonitor::StopSignal() { return stop_signal.load(); }

HuntMonitor::HuntMonitor(HuntSession& session) : session_(session) {
  terminal_ = isatty(STDERR_FILENO) != 0;
  interrupted = false;
  stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  refresh_ = std::thread([this] { RefreshLoop(); });
}

HuntMonitor::~HuntMonitor() {
  {
    std::lock_guard guard(refresh_mutex_);
    done_ = true;
  }
  refresh_wake_.notify_all();
  refresh_.join();
  ShowProgress(true);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

void HuntMonitor::RefreshLoop() {
  int tick = 0;
  std::unique_lock guard(refresh_mutex_);
  while (!done_) {
    refresh_wake_.wait_for(guard, kRefreshTick);
    if (interrupted && !session_.Stopped()) {
      guard.unlock();
      session_.RequestStop();
      std::fputs("\nglanoir-cli: stopping\n", stderr);
      guard.lock();
    }
    if (++tick % kTicksPerCollection != 0) continue;
    guard.unlock();
    session_.CollectFinished();
    ShowProgress(false);
    guard.lock();
  }
}

void HuntMonitor::ShowProgress(bool final_line) {
  HuntCounts counts;
  {
    const CommandLockHold hold(&session_.Lock());
    counts = CountTree(session_.Root());
  }
  char line[160];
  std::snprintf(line, sizeof line, "pages %d (%d failed), images %d (%d failed), thumbnails %d",
                counts.pages_loaded, counts.pages_failed, counts.images_stored,
                counts.images_failed, counts.thumbnails);
  if (terminal_) {
    std::fprintf(stderr, "\r\x1b[K%s%s", line, final_line ? "\n" : "");
  } else if (line != last_progress_ && !final_line) {
    std::fprintf(stderr, "%s\n", line);
  }
  last_progress_ = line;
}

}  // namespace glanoir::cli
