// What the window tests share: a plain main window (HuntWindow and RefreshView over
// fields), a small hunting site on 127.0.0.1 with pages that wait at a gate or trickle
// their bytes, and a fixture with the tree, the lock, the workers and the commands.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/downloader.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "support/commandlock.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"
#include "window/cyclique.h"
#include "window/huntcommands.h"
#include "window/workers.h"

namespace glanoir::window_testing {

// How long a test waits for something that a correct program does at once or soon.
inline constexpr std::chrono::seconds kPatience{20};

// Polls until the condition holds or patience runs out.
bool WaitUntil(const std::function<bool()>& condition);

class TestWindow : public HuntWindow, public RefreshView {
 public:
  // -- HuntWindow
  std::string AddressText() const override { return Read("AddressText", address); }
  void SetAddressText(const std::string& text) override { address = text; }
  void SetAddressColour(AddressColour value) override { address_colour = value; }
  bool ThumbnailRequired() const override { return Read("ThumbnailRequired", thumbnail_required); }
  bool LoadThumbnailsAfter() const override { return Read("LoadThumbnailsAfter", load_thumbnails); }
  std::string ExtensionsText() const override { return Read("ExtensionsText", extensions); }
  int SimultaneousDownloads() const override { return simultaneous; }
  std::vector<std::string> InclusionLines() const override {
    return Read("InclusionLines", inclusions);
  }
  void AppendInclusionLine(const std::string& line) override { inclusions.push_back(line); }
  std::vector<std::string> ExclusionLines() const override { return exclusions; }
  void SetExclusionLines(const std::vector<std::string>& lines) override { exclusions = lines; }
  std::string DateListeText() const override { return date_liste; }
  void SetDateListeText(const std::string& text) override { date_liste = text; }
  bool ButtonDown(HuntButton button) const override {
    return hunt_buttons.count(button) && hunt_buttons.at(button);
  }
  void SetButtonDown(HuntButton button, bool down) override { hunt_buttons[button] = down; }
  bool MainTabActive() const override { return main_tab; }
  void SetModified() override { ++modified; }
  bool DeletionFlag() const override { return deletion; }
  void SetDeletionFlag(bool raised) override { deletion = raised; }
  bool ListStopFlag() const override { return list_stop; }
  void SetListStopFlag(bool raised) override { list_stop = raised; }
  void ProcessPendingEvents() override {
    ++pumps;
    if (on_pump) on_pump();
  }
  bool Confirm(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& message) override { errors.push_back(message); }
  const DateLocale& Dates() const override { return dates; }

  // -- RefreshView
  bool ButtonDown(Button button) const override {
    return refresh_buttons.count(button) && refresh_buttons.at(button);
  }
  void SetButtonDown(Button button, bool down) override {
    refresh_buttons[button] = down;
    ++view_changes;
  }
  std::string TextOf(Text text) const override { return texts.count(text) ? texts.at(text) : ""; }
  void SetText(Text text, const std::string& value) override {
    texts[text] = value;
    ++view_changes;
  }
  void SetMemFreeColour(uint32_t colour) override {
    mem_free_colour = colour;
    ++view_changes;
  }
  void SetProgress(int64_t done, int64_t total) override { progress = {done, total}; }

  std::string address;
  AddressColour address_colour = AddressColour::kWindow;
  bool thumbnail_required = true;
  bool load_thumbnails = false;
  std::string extensions = ".jpg,.jpeg,";
  int simultaneous = 4;
  std::vector<std::string> inclusions, exclusions;
  std::string date_liste = "DateListe";
  std::map<HuntButton, bool> hunt_buttons;
  bool main_tab = true;
  int modified = 0;
  bool deletion = false;
  bool list_stop = false;
  int pumps = 0;
  std::function<void()> on_pump;
  bool confirm_answer = true;
  std::function<void()> on_confirm;
  std::vector<std::string> confirms;  // "text|caption"
  std::vector<std::string> errors;
  PlainDateLocale dates{"/", CivilDate{2009, 7, 1}};
  // Names of the accessors that fail, as a control whose reading throws would.
  std::vector<std::string> failing;

  std::map<Button, bool> refresh_buttons;
  std::map<Text, std::string> texts;
  uint32_t mem_free_colour = 0;
  std::optional<std::pair<int64_t, int64_t>> progress;  // done, total
  int view_changes = 0;

 private:
  template <class T>
  const T& Read(const char* name, const T& value) const {
    for (const std::string& f : failing) {
      if (f == name) throw std::runtime_error(name);
    }
    return value;
  }
};

// The hunting site. Gallery pages /g/N.html show three thumbnails (/thumb/N_i.jpg)
// linking to pictures (/pic/N_i.jpg); /gate/... pages answer once the gate opens;
// /trickle.jpg sends a byte every 20 ms for a bounded time; /list.html and
// /lists/m1.html are lists of pages; /free.html has two pictures standing in it.
class Site {
 public:
  Site();
  ~Site() { OpenGate(); }

  std::string Url(const std::string& path) const { return server_.Url(path); }
  bool Running() const { return server_.Running(); }
  size_t Requests() const { return server_.RequestCount(); }
  const std::string& Jpeg() const { return jpeg_; }
  static std::string GalleryText(int page);

  void OpenGate();
  // Requests that reached the gate, by path.
  size_t GateArrivals(const std::string& path) const;
  size_t TrickleBytesSent() const;

  static constexpr int kThumbnails = 3;

 private:
  void Routes(httplib::Server& server);

  std::string jpeg_;
  mutable std::mutex mutex_;
  std::condition_variable gate_opened_;
  bool gate_open_ = false;
  std::vector<std::string> gate_arrivals_;
  size_t trickle_sent_ = 0;
  TestServer server_;  // last: its handlers use everything above
};

// What the board's periodic update does for downloads: finished records go.
void CollectFinishedRecords(TWinHTTP& node);
// Children of the node that are not in the bin.
std::vector<TWinHTTP*> LiveChildren(const TWinHTTP& node);
std::vector<std::string> LiveChildUrls(const TWinHTTP& node);

// Workers print while a test reads what was printed: the view guards its text.
class SharedRichView : public MemoryRichView {
 public:
  void InsertText(std::string_view text) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    MemoryRichView::InsertText(text);
  }
  [[nodiscard]] std::string LockedText() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return Text();
  }

 private:
  mutable std::mutex mutex_;
};

class WindowTest : public ::testing::Test {
 protected:
  explicit WindowTest(WorkerWalks walks = WorkerWalks::Engine());
  ~WindowTest() override;

  // A page of the root with the given text, as if it had been loaded.
  TWinHTTP* LoadedPage(const std::string& url, const std::string& text);
  TWinHTTP* Page(const std::string& url);
  // An image under the parent, made under the command lock as every change of the tree is.
  TWinHTTP* Image(TWinHTTP& parent, const std::string& url, const std::string& thumbnail = "");
  // Runs one periodic refresh.
  void Refresh() { refresh.Run(); }
  // Waits until no worker of the kind runs.
  [[nodiscard]] bool WaitNone(WorkerKind kind) { return workers.WaitUntilNone(kind, kPatience); }
  std::string ConsoleText() const { return console.LockedText(); }

  CurlGlobal curl;
  Site site;              // outlives the clients' open connections
  Downloader downloader;  // outlives every transfer
  testing::TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  HuntTree tree;
  TWinHTTP* root;
  TestWindow window;
  SharedRichView console;
  WorkerSet workers;
  HuntCommands commands;
  // What the refresh's hooks do; by default the board collects finished downloads.
  std::function<void(TWinHTTP&)> board_update = CollectFinishedRecords;
  std::function<void()> selection_frame;
  std::optional<MemoryStatus> memory = MemoryStatus{1000, 500, 1000, 500};
  int board_updates = 0;
  int frames = 0;
  std::vector<std::string> job_lines;  // what each refresh gave the status bar's job line
  PeriodicRefresh refresh;

 private:
  RefreshHooks Hooks();
};

}  // namespace glanoir::window_testing
