// The failure path of the page analysis, reached by making allocations fail on demand.
// It replaces the global allocation functions, so it is a program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "tests/engine/analysis_testutil.h"

// Allocation failure on demand, for the failure path of the analysis. Inert unless a
// test arms it; counts allocations on the calling thread only.
namespace {
thread_local long allocations_until_failure = -1;
thread_local size_t allocations_seen = 0;
}  // namespace

// GCC cannot see that these two replace the pair it checks against each other.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations_seen;
  if (allocations_until_failure >= 0 && allocations_until_failure-- == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace glanoir {
namespace {

using namespace analysis_testing;

TEST(AnalysePageTest, AFailureReportsAndKeepsWhatWasAppendedParallel) {
  std::string page = "<html>";
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    page += "<a href=\"p" + n + ".jpg\"><img src=\"t" + n + ".jpg\">L" + n + "</a><img src=\"f" +
            n + ".jpg\">";
  }
  Mode mode;
  mode.filter = ".jpg,";
  mode.free_images = true;
  const Entry earlier{"http://e.com/e.jpg", "http://e.com/t.jpg", "earlier"};

  Lists full;
  full.Add(earlier);
  const size_t before = allocations_seen;
  ASSERT_TRUE(Analyse(page, mode, full));
  const size_t allocations = allocations_seen - before;
  ASSERT_GT(allocations, 0u) << "the allocation functions of this program are not in use";
  const std::vector<Entry> complete = full.Entries();
  ASSERT_GT(complete.size(), 20u);

  for (size_t failing = 0; failing < allocations; ++failing) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failing << " fails");
    Lists lists;
    lists.Add(earlier);
    std::vector<MemoryRichView::Run> messages;
    bool ok = true;
    {
      testing::ConsoleCapture view;
      allocations_until_failure = static_cast<long>(failing);
      ok = Analyse(page, mode, lists);
      allocations_until_failure = -1;
      messages = view.Runs();
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(lists.targets.size(), lists.thumbnails.size());
    ASSERT_EQ(lists.targets.size(), lists.texts.size());
    const std::vector<Entry> kept = lists.Entries();
    ASSERT_LE(kept.size(), complete.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), complete.begin()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].colour, kColourRed);
    EXPECT_EQ(messages[0].text, "Exception dans l'analyse de " + page + "\n");
  }
}

TEST(AnalysePageTest, TheFailureMessageOfALongPageStillEndsItsLine) {
  std::string page(5000, 'x');
  page.insert(0, "<a href=\"a.html\">");
  page += "</a>";
  Lists lists;
  std::vector<MemoryRichView::Run> messages;
  {
    testing::ConsoleCapture view;
    allocations_until_failure = 0;
    EXPECT_FALSE(Analyse(page, Mode{}, lists));
    allocations_until_failure = -1;
    messages = view.Runs();
  }
  ASSERT_EQ(messages.size(), 1u);
  const std::string& text = messages[0].text;
  EXPECT_LT(text.size(), TConsole::kMessageCapacity);
  EXPECT_EQ(text.substr(0, 45), "Exception dans l'analyse de <a href=\"a.html\">");
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace glanoir
