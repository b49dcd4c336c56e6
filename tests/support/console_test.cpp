/*
 * Checks what a console does with messages when it has no view, a coloured view, a view of plain
 * lines or a terminal stream. The single-threaded tests attach a view, print, then compare the
 * text, runs or lines that came out. Of the threaded tests, one sends the workers' output through
 * a queue that the owner thread must keep pumping, and the other lets the workers write by
 * themselves. The last test drives that queue without a console. A view has to be attached before
 * printing, since earlier messages are not replayed.
 */
#include "support/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/consoleviews.h"
#include "support/mainthreadqueue.h"

namespace glanoir {
namespace {

// One console per test: MainConsole is shared by the whole program.
class ConsoleTest : public ::testing::Test {
 protected:
  TConsole console;
};

TEST_F(ConsoleTest, PrintWithoutViewCountsAndShowsNothing) {
  // The count covers the formatted text even with no view attached: 19 characters before the file
  // name, 5 for the name and 1 for the line feed make 25.
  EXPECT_EQ(console.Print("impossible de lire %s\n", "a.txt"), 25);
  MemoryRichView view;
  console.AttachRichEdit(&view);
  EXPECT_EQ(view.Text(), "");
}

TEST_F(ConsoleTest, RichViewColoursOneWordAndRestoresTheInsertionColour) {
  MemoryRichView view;
  console.AttachRichEdit(&view);
  console.Print("Copie %s ", "a.jpg");
  console.PrintColor(kColourGreen, "ok\n");
  ASSERT_EQ(view.Runs().size(), 2u);
  EXPECT_EQ(view.Runs()[0].text, "Copie a.jpg ");
  EXPECT_EQ(view.Runs()[0].colour, view.DefaultColour());
  EXPECT_EQ(view.Runs()[1].text, "ok\n");
  EXPECT_EQ(view.Runs()[1].colour, kColourGreen);
  EXPECT_EQ(view.InsertionColour(), view.DefaultColour());
}

TEST_F(ConsoleTest, RichViewMessagesInTheCurrentColourChangeNoAttribute) {
  MemoryRichView view;
  console.AttachRichEdit(&view);
  console.Print("one\n");
  console.PrintColor(view.InsertionColour(), "two\n");
  // The requested colour is already the insertion colour, so neither message needs to set or
  // restore an attribute.
  EXPECT_EQ(view.AttributeChanges(), 0);
  console.PrintColor(kColourRed, "three\n");
  EXPECT_EQ(view.AttributeChanges(), 2);  // set, then put back
  EXPECT_EQ(view.Text(), "one\ntwo\nthree\n");
}

// A view whose scrolling fails must still receive the message.
class FailingScrollView : public MemoryRichView {
 public:
  void ShowEnd() override { throw std::runtime_error("no scroll"); }
};

TEST_F(ConsoleTest, RichViewIgnoresAFailureToScroll) {
  FailingScrollView view;
  console.AttachRichEdit(&view);
  // The exception must neither leave PrintColor nor skip the return to the default colour, so both
  // the text and the colour are checked.
  console.PrintColor(kColourRed, "x\n");
  EXPECT_EQ(view.Text(), "x\n");
  EXPECT_EQ(view.InsertionColour(), view.DefaultColour());
}

TEST_F(ConsoleTest, PlainViewLineRules) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    std::vector<std::string> lines;
  };
  // In the carriage return cases, "50 %" is still open, so the return drops it and only "100 %"
  // remains; after "a\n" nothing is open, so "b" becomes a second line.
  const std::vector<Case> cases = {
      {"open line continued and closed", {"Copie a ", "ok\n"}, {"Copie a ok"}},
      {"final feed adds no empty line", {"a\n"}, {"a"}},
      {"lone feed closes an open line", {"a", "\n", "b\n"}, {"a", "b"}},
      {"lone feed adds an empty line", {"\n"}, {""}},
      {"two feeds make one empty line", {"a\n\nb\n"}, {"a", "", "b"}},
      {"carriage return replaces an open line", {"50 %", "\r100 %\n"}, {"100 %"}},
      {"carriage return without open line adds", {"a\n", "\rb\n"}, {"a", "b"}},
      {"text without feed stays open", {"a", "b"}, {"ab"}},
      {"feed in the middle", {"a\nb", "c\n"}, {"a", "bc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console and view for each case keep an open line from running into the next one.
    TConsole local;
    MemoryPlainView view;
    local.AttachMemo(&view);
    // The message goes in as an argument because "50 %" and "100 %" contain per cent signs that a
    // format string would interpret.
    for (const std::string& message : c.messages) local.Print("%s", message.c_str());
    EXPECT_EQ(view.Lines(), c.lines);
  }
}

TEST_F(ConsoleTest, PlainViewAtCapacityLosesItsOldestLines) {
  MemoryPlainView view(3);
  console.AttachMemo(&view);
  // Five lines arrive in one message, so the view has to drop "1" and "2" while that message is
  // still being output.
  console.Print("1\n2\n3\n4\n5\n");
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"3", "4", "5"}));
}

TEST_F(ConsoleTest, PlainViewThatTakesNothingDoesNotHang) {
  class RefusingView : public MemoryPlainView {
   public:
    // The line count stays at 0 whatever is added, so output that waited for it to grow would not
    // end.
    void AddLine(std::string_view) override {}
  } view;
  console.AttachMemo(&view);
  console.Print("lost\n");
  EXPECT_EQ(view.LineCount(), 0u);
}

TEST_F(ConsoleTest, LongMessagesAreCutToTheRecord) {
  MemoryRichView view;
  console.AttachRichEdit(&view);
  const std::string long_text(5000, 'x');
  // Of 5000 characters 1999 are kept, and the return value counts what was kept, not what was
  // asked for.
  EXPECT_EQ(console.Print("%s", long_text.c_str()), 1999);
  EXPECT_EQ(view.Text(), std::string(1999, 'x'));
  // A cut never splits a UTF-8 sequence.
  std::string accented(1998, 'a');
  // The accented letter takes two bytes, which makes 2000 in all. Cutting at 1999 would leave half
  // of it, so the whole letter goes and 1998 bytes remain.
  accented += "\xC3\xA9";
  EXPECT_EQ(console.PrintText(accented), 1998);
}

TEST_F(ConsoleTest, LanguageFlagChoosesTheNextMessage) {
  MemoryRichView view;
  console.AttachRichEdit(&view);
  // The language flag is global, so its value is put back for the tests that follow.
  const bool saved = LanguageFrench;
  LanguageFrench = true;
  console.Print("%s", Tr("vide\n", "empty\n"));
  LanguageFrench = false;
  console.Print("%s", Tr("vide\n", "empty\n"));
  LanguageFrench = saved;
  EXPECT_EQ(view.Text(), "vide\nempty\n");
}

TEST_F(ConsoleTest, DestructionDetachesTheView) {
  MemoryRichView view;
  {
    // The inner block ends the console while the view is still alive, and the view must stay
    // readable afterwards.
    TConsole local;
    local.AttachRichEdit(&view);
    local.Print("a\n");
  }
  EXPECT_EQ(view.Text(), "a\n");
}

// Workers print while the owner thread pumps its queue: every message arrives,
// each worker's messages in its own order, and output happens on the owner thread.
TEST(ConsoleThreads, WorkerMessagesReachTheOwnerThreadInOrder) {
  ASSERT_TRUE(CreateConsoleLock());
  MainThreadQueue queue;
  class OwnerCheckingView : public MemoryPlainView {
   public:
    void AddLine(std::string_view text) override {
      if (std::this_thread::get_id() != owner) wrong_thread = true;
      MemoryPlainView::AddLine(text);
    }
    // Taken when the view is built, so the thread that runs the test counts as the owner.
    std::thread::id owner = std::this_thread::get_id();
    bool wrong_thread = false;
  } view;
  // Declared after the queue and the view, so it is destroyed before both of them.
  TConsole console;
  console.AttachMemo(&view);
  console.SetMainThreadQueue(&queue);

  constexpr int kWorkers = 4, kMessages = 200;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker number is copied because the loop variable changes; the other captures outlive
    // the threads, which are joined below.
    workers.emplace_back([&, w] {
      for (int m = 0; m < kMessages; ++m) console.Print("w%d %d\n", w, m);
      ++finished;
    });
  }
  int owner_messages = 0;
  // A worker counts itself only after its last Print has returned, so the queue is pumped for as
  // long as a worker may still need it.
  while (finished < kWorkers) {
    // The owner prints too; its lock wait keeps serving the workers.
    console.Print("owner %d\n", owner_messages++);
    // The short timeout lets the loop look at the finished count again when no request comes.
    queue.WaitForRequest(std::chrono::milliseconds(5));
    queue.RunPending();
  }
  for (std::thread& t : workers) t.join();

  EXPECT_FALSE(view.wrong_thread);
  std::vector<int> next(kWorkers, 0);
  int owner_seen = 0;
  for (const std::string& line : view.Lines()) {
    int w, m;
    // A line such as "w3 17" yields two numbers, while "owner 5" already fails on its first letter
    // and is counted as the owner's.
    if (std::sscanf(line.c_str(), "w%d %d", &w, &m) == 2) {
      ASSERT_GE(w, 0);
      ASSERT_LT(w, kWorkers);
      EXPECT_EQ(m, next[w]) << line;
      // Setting the counter from the line, rather than adding one, makes a single lost message
      // fail once and not again on later lines.
      next[w] = m + 1;
    } else {
      ++owner_seen;
    }
  }
  // Catches messages lost at the end of a worker's run, which the order check in the loop cannot
  // notice.
  EXPECT_EQ(next, std::vector<int>(kWorkers, kMessages));
  EXPECT_EQ(owner_seen, owner_messages);
  console.SetMainThreadQueue(nullptr);
}

// Without a main-thread queue (the headless tool), workers output directly and
// no line is torn or lost.
TEST(ConsoleThreads, DirectOutputFromManyThreadsKeepsWholeLines) {
  TConsole console;
  MemoryPlainView view;
  console.AttachMemo(&view);
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int m = 0; m < 100; ++m) console.Print("worker %d message %d\n", w, m);
    });
  }
  for (std::thread& t : workers) t.join();
  ASSERT_EQ(view.LineCount(), 800u);
  for (const std::string& line : view.Lines()) {
    int w, m;
    EXPECT_EQ(std::sscanf(line.c_str(), "worker %d message %d", &w, &m), 2) << line;
  }
}

TEST(TerminalView, EscapesOnlyWhenAskedAndResetsAfterEachText) {
  struct Case {
    bool escapes;
    uint32_t colour;
    std::string expected;
  };
  // Colours hold red in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The
  // window text colour produces no escape even when escapes are on.
  const std::vector<Case> cases = {
      {false, kColourRed, "x\n"},
      {true, kColourRed, "\x1b[31mx\n\x1b[0m"},
      {true, kColourGreen, "\x1b[32mx\n\x1b[0m"},
      {true, kColourWindowText, "x\n"},
      {true, 0x00FF8000, "\x1b[38;2;0;128;255mx\n\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    ASSERT_NE(stream, nullptr);
    {
      TerminalConsoleView view(stream, c.escapes);
      TConsole console;
      console.AttachRichEdit(&view);
      console.PrintColor(c.colour, "x\n");
    }
    // Closing the stream brings the buffer and size up to date; the buffer then belongs to the
    // caller, who must free it.
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size), c.expected);
    std::free(buffer);
  }
}

TEST(MainThreadQueueTest, ClosedQueueReleasesWaitersWithoutRunning) {
  MainThreadQueue queue;
  std::atomic<bool> ran{false};
  // Stays -1 until RunOnOwner returns, so 0 proves that it returned false.
  std::atomic<int> result{-1};
  std::thread worker([&] { result = queue.RunOnOwner([&] { ran = true; }) ? 1 : 0; });
  // Closing must come after the request is queued, otherwise the test would not cover a waiter
  // that is already blocked.
  ASSERT_TRUE(queue.WaitForRequest(std::chrono::seconds(10)));
  queue.Close();
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);
  // The owner thread itself still runs its requests at once.
  bool owner_ran = false;
  EXPECT_TRUE(queue.RunOnOwner([&] { owner_ran = true; }));
  EXPECT_TRUE(owner_ran);
}

}  // namespace
}  // namespace glanoir
