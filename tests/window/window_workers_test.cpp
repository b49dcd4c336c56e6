// Download workers, the periodic refresh and the thread that drives it.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/nodeops.h"
#include "support/mainthreadqueue.h"
#include "tests/window/window_testutil.h"

namespace glanoir::window_testing {
namespace {

using Button = RefreshView::Button;
using Text = RefreshView::Text;
using WorkersTest = WindowTest;

// The gate keeps the workers running for as long as the test wants, so each refresh meets a known
// state: first no worker, then a thumbnail column, one page worker, two page workers, and none
// again.
TEST_F(WorkersTest, RefreshShowsWorkersAndMemoryAndTouchesOnlyWhatChanged) {
  memory = MemoryStatus{1000, 900, 1000, 150};  // 15 % of the memory available
  TWinHTTP* thumbs = LoadedPage(site.Url("/g/8.html"), "");
  Image(*thumbs, site.Url("/pic/8_0.jpg"), site.Url("/gate/t.jpg"));
  TWinHTTP* a = Page(site.Url("/gate/a.html"));
  TWinHTTP* b = Page(site.Url("/gate/b.html"));

  Refresh();
  EXPECT_EQ(window.TextOf(Text::kMemFree), "15");
  EXPECT_EQ(window.mem_free_colour, kGaugeFuchsia);
  // 10 is the step after a complete run; a refresh that fails leaves a lower number behind.
  EXPECT_EQ(refresh.Step(), 10);

  commands.SpeedButtonRecordMiniaturesClick();  // a column, waiting at the gate
  Refresh();
  EXPECT_TRUE(window.ButtonDown(Button::kRecordMiniatures));
  EXPECT_EQ(window.TextOf(Text::kLabelRecordMinia), "1/0");
  EXPECT_FALSE(window.ButtonDown(Button::kPage));

  commands.lespages1Click(a);
  Refresh();
  EXPECT_TRUE(window.ButtonDown(Button::kPage));
  EXPECT_EQ(window.TextOf(Text::kLabelPage), "") << "one worker: the button says it";

  commands.lespages1Click(b);
  Refresh();
  EXPECT_TRUE(window.ButtonDown(Button::kPage));
  EXPECT_EQ(window.TextOf(Text::kLabelPage), "2");
  EXPECT_EQ(window.TextOf(Text::kLabelRecord), "");

  // view_changes goes up in the setters for buttons, texts and the gauge's colour, but not in
  // SetProgress, so the check covers those three.
  const int changes = window.view_changes;
  Refresh();
  EXPECT_EQ(window.view_changes, changes) << "nothing changed, nothing set";

  // An unchanged gauge text leaves the colour as it is.
  window.mem_free_colour = kGaugeLime;
  Refresh();
  EXPECT_EQ(window.mem_free_colour, kGaugeLime);

  const int updates = board_updates;
  window.deletion = true;
  // The console's text only grows here, so what one refresh printed is the part after the old
  // length.
  const size_t before = ConsoleText().size();
  Refresh();
  EXPECT_EQ(ConsoleText().substr(before), "timer pendant supression\n");
  EXPECT_EQ(board_updates, updates);
  window.deletion = false;

  // Lets all three held requests finish, so that the next refresh has to raise the buttons and
  // empty the labels.
  site.OpenGate();
  ASSERT_TRUE(WaitNone(WorkerKind::kPages));
  ASSERT_TRUE(WaitNone(WorkerKind::kThumbnailColumn));
  Refresh();
  EXPECT_FALSE(window.ButtonDown(Button::kPage));
  EXPECT_FALSE(window.ButtonDown(Button::kRecordMiniatures));
  EXPECT_EQ(window.TextOf(Text::kLabelPage), "");
  EXPECT_EQ(window.TextOf(Text::kLabelRecordMinia), "");
  EXPECT_FALSE(workers.AnyRunning());
}

TEST_F(WorkersTest, RefreshPurgesTheBinAndSurvivesAFailure) {
  {
    // Page takes the same lock again inside this hold, so the loop relies on the lock nesting
    // within one thread.
    const CommandLockHold hold(&lock);
    for (int i = 0; i < 12; ++i) {
      (void)tree.MoveToBin(Page("http://a.test/" + std::to_string(i) + ".html"));
    }
  }
  Refresh();
  EXPECT_EQ(tree.Bin().Count(), PeriodicRefresh::kBinKeep);
  EXPECT_EQ(board_updates, 1);
  EXPECT_EQ(frames, 1);

  // The hook throws in the middle of a refresh: the run must report it, skip the frame that comes
  // later, and give the lock back. The refresh after it must work as usual.
  board_update = [](TWinHTTP&) { throw std::runtime_error("board"); };
  const size_t before = ConsoleText().size();
  Refresh();
  EXPECT_EQ(ConsoleText().substr(before), "crash cyclique\n");
  EXPECT_EQ(refresh.Step(), 8) << "where it failed";
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(lock.HeldByCurrentThread());

  board_update = CollectFinishedRecords;
  Refresh();
  EXPECT_EQ(refresh.Step(), 10);
  EXPECT_EQ(frames, 2);
}

TEST_F(WorkersTest, StopDuringASlowTransferEndsTheWorker) {
  TWinHTTP* page = LoadedPage(site.Url("/g/1.html"), "");
  TWinHTTP* image = Image(*page, site.Url("/trickle.jpg"));
  commands.Chargerlesimages1Click(image);
  // Waits for a first byte, so that Stop meets a transfer under way and not one yet to begin.
  ASSERT_TRUE(WaitUntil([&] { return site.TrickleBytesSent() > 0; }));
  const int modified = window.modified;
  window.hunt_buttons[HuntButton::kStop] = true;
  commands.SpeedButtonStopClick();
  EXPECT_TRUE(workers.StopDown());
  // The trickle would end by itself after 15 s, within this wait of 20 s. The wait alone therefore
  // does not show that Stop worked; the colour checked next does.
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  EXPECT_EQ(image->Colour, kStateFailed) << "ended by the stop, not by the end of the bytes";
  EXPECT_TRUE(window.ButtonDown(HuntButton::kStop)) << "the stop request stays";
  EXPECT_EQ(window.modified, modified) << "Stop does not mark the hunt modified";
}

// Walks that fail in every way a walk can.
WorkerWalks ThrowingWalks() {
  // The return type must be written out, because a lambda that only throws would be deduced as
  // void.
  const auto fail = [](TWinHTTP&) -> bool { throw std::runtime_error("walk"); };
  return {fail, fail, fail, [](TWinHTTP&) -> int { throw std::bad_alloc(); }};
}

class ThrowingWalksTest : public WindowTest {
 protected:
  ThrowingWalksTest() : WindowTest(ThrowingWalks()) {}
};

// Each kind of worker must lower its count and give up the lock when its walk throws; otherwise
// WaitNone would run out or the other thread would not get the lock.
TEST_F(ThrowingWalksTest, AWalkThatThrowsStillCountsDown) {
  for (WorkerKind kind : {WorkerKind::kImages, WorkerKind::kPages, WorkerKind::kThumbnails,
                          WorkerKind::kThumbnailColumn}) {
    SCOPED_TRACE(static_cast<int>(kind));
    {
      // The inner block ends the hold before the wait, so the worker can get the lock.
      const CommandLockHold hold(&lock);
      ASSERT_TRUE(workers.StartOnRoot(kind));
    }
    ASSERT_TRUE(WaitNone(kind));
    EXPECT_FALSE(workers.AnyRunning()) << "the window may close";
    // The worker gave the lock back: another thread gets it.
    bool taken = false;
    // The attempt is made from another thread because the lock belongs to a thread. If a worker
    // had kept it, TakeFor would give up after 10 s and taken would stay false; join makes the
    // result readable here.
    std::thread other([&] {
      taken = lock.TakeFor(std::chrono::seconds(10));
      if (taken) (void)lock.Release();
    });
    other.join();
    EXPECT_TRUE(taken);
  }
}

// A column that always finds another thumbnail, giving the lock up for each as a
// transfer does.
struct PassCounter {
  std::atomic<int> passes{0};
};

// PassCounter comes first among the bases, so passes exists before WindowTest receives the walk
// that refers to it. It is also destroyed last, after WindowTest's destructor has joined the
// workers.
class EndlessColumnTest : protected PassCounter, public WindowTest {
 protected:
  EndlessColumnTest() : WindowTest(EndlessColumn(passes)) {}
  static WorkerWalks EndlessColumn(std::atomic<int>& passes) {
    WorkerWalks walks = WorkerWalks::Engine();
    walks.thumbnail_pass = [&passes](TWinHTTP& at) {
      ++passes;
      CommandLock& held = at.Tree().Lock();
      (void)held.Release();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The pass is entered with the lock held and must return the same way, so the release above
      // is balanced here.
      held.Take();
      return 1;
    };
    return walks;
  }
};

TEST_F(EndlessColumnTest, StopEndsAThumbnailColumnAfterItsPass) {
  // Stop is left pressed from before; starting a command has to raise it, or the new column would
  // end at once.
  window.hunt_buttons[HuntButton::kStop] = true;
  commands.SpeedButtonRecordMiniaturesClick();
  EXPECT_FALSE(window.ButtonDown(HuntButton::kStop)) << "the command raised Stop";
  // At least three passes show that the column repeats while a pass reports a thumbnail, so its
  // later end comes from Stop.
  ASSERT_TRUE(WaitUntil([&] { return passes.load() >= 3; }));
  EXPECT_EQ(workers.Count(WorkerKind::kThumbnailColumn), 1);
  window.hunt_buttons[HuntButton::kStop] = true;
  commands.SpeedButtonStopClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kThumbnailColumn));
  const int after = passes.load();
  // Once the ended workers are joined, an unchanged count proves that no pass ran after the wait.
  workers.JoinEnded();
  EXPECT_EQ(passes.load(), after);
}

// The cyclic thread only hands requests over; the refresh itself runs inside RunPending on this
// thread. That is why the plain counters need no lock, and why the condition below has to run the
// queue or nothing would be counted.
TEST(TThreadCyclique, RefreshesOnTheOwnerThreadAndStopsWithARequestPending) {
  MainThreadQueue queue;
  const std::thread::id owner = std::this_thread::get_id();
  int refreshes = 0;
  bool elsewhere = false;
  TThreadCyclique cyclique(
      queue,
      [&] {
        ++refreshes;
        elsewhere = elsewhere || std::this_thread::get_id() != owner;
      },
      std::chrono::milliseconds(5));
  ASSERT_TRUE(cyclique.Start());
  EXPECT_FALSE(cyclique.Start()) << "once";
  ASSERT_TRUE(WaitUntil([&] {
    (void)queue.WaitForRequest(std::chrono::milliseconds(50));
    (void)queue.RunPending();
    return refreshes >= 3;
  }));
  EXPECT_FALSE(elsewhere);
  // A hand-over is waiting for this thread when it asks for the stop.
  ASSERT_TRUE(queue.WaitForRequest(kPatience));
  const int before = refreshes;
  cyclique.StopAndJoin();
  EXPECT_TRUE(cyclique.Finished());
  EXPECT_EQ(refreshes, before) << "no refresh once the stop was asked";
}

TEST(TThreadCyclique, NeverStartedOrOnlyTerminated) {
  MainThreadQueue queue;
  {
    // Destroyed without Start: the destructor must cope with a thread that never ran.
    TThreadCyclique idle(queue, [] {});
  }
  TThreadCyclique asked(queue, [] {});
  ASSERT_TRUE(asked.Start());
  // The queue is not run in this test, so Terminate and the join must succeed without the owner
  // serving a request.
  asked.Terminate();
  asked.StopAndJoin();
  EXPECT_TRUE(asked.Finished());
}

}  // namespace
}  // namespace glanoir::window_testing
