// A very large page hunted from the window: its analysis and the growth of the tree
// from it share the window's thread (events keep being processed), keep the page's
// order, and end soon after a stop, whether it comes during the analysis or between two
// batches of children.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/growth.h"
#include "tests/window/window_testutil.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLANOIR_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLANOIR_UNDER_SANITIZER 1
#endif
#endif

namespace glanoir::window_testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kLinks = 200000;

// Correctness bounds, far above what the work takes (the figures are measured in
// bench/windowwork_bench.cpp): the window's thread is never held for the whole analysis,
// and a stop is never left unheard. Sanitizers slow every step down many times.
#if defined(GLANOIR_UNDER_SANITIZER)
constexpr milliseconds kLongestGap{3000};
constexpr milliseconds kStopAnswer{20000};
#else
constexpr milliseconds kLongestGap{1000};
constexpr milliseconds kStopAnswer{5000};
#endif

std::string PictureUrl(int n) { return "/p/" + std::to_string(n) + ".jpg"; }

const std::string& BigGallery() {
  static const std::string page = [] {
    std::string text = "<html><body>\n";
    for (int n = 0; n < kLinks; ++n) {
      text +=
          "<a href=\"" + PictureUrl(n) + "\"><img src=\"/t/" + std::to_string(n) + ".jpg\"></a>\n";
    }
    return text + "</body></html>\n";
  }();
  return page;
}

class GrowthTest : public WindowTest {
 protected:
  GrowthTest()
      : big_site_([](httplib::Server& server) {
          server.Get("/big.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(BigGallery(), "text/html");
          });
        }) {
    // The test's thread plays the window's thread: its pumps are the window's.
    const std::thread::id ui = std::this_thread::get_id();
    tree.ui.is_ui_thread = [ui] { return std::this_thread::get_id() == ui; };
    tree.ui.process_pending_events = [this] { window.ProcessPendingEvents(); };
    window.address = big_site_.Url("/big.html");
    window.hunt_buttons[HuntButton::kPlay] = true;  // the click pressed it
  }

  // The page the command made (under the lock, as every look at the tree).
  TWinHTTP* StartPage() {
    const CommandLockHold hold(&lock);
    const std::vector<TWinHTTP*> pages = LiveChildren(*root);
    return pages.empty() ? nullptr : pages.front();
  }

  TestServer big_site_;
};

TEST_F(GrowthTest, TheWindowKeepsProcessingEventsAndThePageKeepsItsOrder) {
  ASSERT_TRUE(big_site_.Running());
  milliseconds longest{0};
  Clock::time_point last = Clock::now();
  window.on_pump = [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration_cast<milliseconds>(now - last));
    last = now;
  };
  commands.SpeedButtonPlayClick();
  window.on_pump();  // the stretch after the last pump counts too

  TWinHTTP* page = StartPage();
  ASSERT_NE(page, nullptr);
  const CommandLockHold hold(&lock);
  ASSERT_EQ(page->ChildCount(), static_cast<size_t>(kLinks));
  int n = 0;
  for (TWinHTTP* child = page->FirstChild(); child != nullptr; child = child->NextSibling(), ++n) {
    if (child->Url != big_site_.Url(PictureUrl(n))) {
      ADD_FAILURE() << "child " << n << " is " << child->Url;
      break;
    }
  }
  EXPECT_GE(window.pumps, kLinks / static_cast<int>(kGrowthBatch));
  EXPECT_LE(longest, kLongestGap) << "the window's thread was held this long";
  RecordProperty("longest_gap_ms", static_cast<int>(longest.count()));
}

TEST_F(GrowthTest, StopEndsTheCommandSoonDuringTheAnalysisOrBetweenBatches) {
  ASSERT_TRUE(big_site_.Running());
  struct Case {
    const char* name;
    // When the stop comes, from what the page shows during a pump.
    bool (*now)(const TWinHTTP& page);
    // What the page holds once stopped.
    bool (*children_left)(size_t count);
  };
  const Case cases[] = {
      {"during the analysis",
       [](const TWinHTTP& page) {
         return page.WalkCursor == WalkMark::kHourglass && page.ChildCount() == 0 &&
                !page.PageText.empty();
       },
       [](size_t count) { return count == 0; }},
      {"between two batches",
       [](const TWinHTTP& page) { return page.ChildCount() >= kGrowthBatch; },
       [](size_t count) {
         return count > 0 && count < static_cast<size_t>(kLinks) && count % kGrowthBatch == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const CommandLockHold hold(&lock);
      tree.ClearTree();
    }
    window.hunt_buttons[HuntButton::kPlay] = true;
    bool stopped = false;
    Clock::time_point stop_at{};
    window.on_pump = [&] {
      if (stopped) return;
      TWinHTTP* page = StartPage();
      const CommandLockHold hold(&lock);
      if (page == nullptr || !c.now(*page)) return;
      stopped = true;
      stop_at = Clock::now();
      window.hunt_buttons[HuntButton::kStop] = true;  // the click pressed it
      commands.SpeedButtonStopClick();
    };
    commands.SpeedButtonPlayClick();
    const Clock::time_point ended = Clock::now();
    window.on_pump = nullptr;

    ASSERT_TRUE(stopped) << "the moment never came";
    EXPECT_LE(std::chrono::duration_cast<milliseconds>(ended - stop_at), kStopAnswer);
    TWinHTTP* page = StartPage();
    ASSERT_NE(page, nullptr);
    const CommandLockHold hold(&lock);
    const size_t count = page->ChildCount();
    EXPECT_TRUE(c.children_left(count)) << count << " children";
    // Those made are the page's first links, in order.
    int n = 0;
    for (TWinHTTP* child = page->FirstChild(); child != nullptr;
         child = child->NextSibling(), ++n) {
      ASSERT_EQ(child->Url, big_site_.Url(PictureUrl(n)));
    }
    EXPECT_FALSE(window.ButtonDown(HuntButton::kPlay));
  }
}

}  // namespace
}  // namespace glanoir::window_testing
