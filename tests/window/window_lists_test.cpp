// List analyses: criteria on the links, loaders already running, and the list-stop of
// the list-of-lists analysis.
#include <gtest/gtest.h>

#include "tests/window/window_testutil.h"

namespace glanoir::window_testing {
namespace {

using ListsTest = WindowTest;

// Each case analyses the same list page with other criteria. The links kept become live children
// of the root, in page order, and are loaded and analysed before the command returns.
TEST_F(ListsTest, ListAnalysisSelectsLinksByInclusionAndExclusionLines) {
  ASSERT_TRUE(site.Running());
  struct Case {
    const char* name;
    std::vector<std::string> inclusions, exclusions;
    std::vector<std::string> pages;
  };
  const std::vector<std::string> dates = {"01/05/2009", "01/07/2009"};
  // Exactly two inclusion lines are the bounds of a date range; one or three lines are matched one
  // by one. The three-line case adds /g/4.html through "01/05/2009", and the range starting at
  // that date takes it as well, so the lower bound is included. /g/2.html passes only without
  // criteria. Exclusions ignore case: "banner" drops /BANNER/g3.html.
  const Case cases[] = {
      {"no criteria", {}, {}, {"/g/1.html", "/g/2.html", "/BANNER/g3.html", "/g/4.html"}},
      {"between two dates", dates, {}, {"/g/1.html", "/BANNER/g3.html", "/g/4.html"}},
      {"one line matches exactly", {"01/06/2009"}, {}, {"/g/1.html", "/BANNER/g3.html"}},
      {"three lines match exactly",
       {"01/06/2009", "x", "01/05/2009"},
       {},
       {"/g/1.html", "/BANNER/g3.html", "/g/4.html"}},
      {"exclusion in capitals in the address", dates, {"banner"}, {"/g/1.html", "/g/4.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const CommandLockHold hold(&lock);
      tree.ClearTree();
    }
    window.address = site.Url("/list.html");
    window.inclusions = c.inclusions;
    window.exclusions = c.exclusions;
    window.hunt_buttons[HuntButton::kAspirer] = true;
    // Bounds the wait for the loaders: the analysis ends on a stop.
    window.pumps = 0;
    window.on_pump = [&] {
      if (window.pumps > 1000) window.hunt_buttons[HuntButton::kStop] = true;
    };
    commands.SpeedButtonAspirerClick();

    std::vector<std::string> expected;
    for (const std::string& path : c.pages) expected.push_back(site.Url(path));
    EXPECT_EQ(LiveChildUrls(*root), expected);
    // The list page is still the root's first child, but binned, which is why the live addresses
    // above do not include it.
    ASSERT_NE(root->FirstChild(), nullptr);
    EXPECT_EQ(root->FirstChild()->InBin, 1) << "the list page goes to the bin";
    EXPECT_EQ(root->Url, site.Url("/list.html"));
    // The same date in every case, so it does not depend on the criteria, even when there are
    // none.
    EXPECT_EQ(window.date_liste, "01/07/2009");
    EXPECT_EQ(window.address_colour, AddressColour::kLime);
    EXPECT_FALSE(window.ButtonDown(HuntButton::kAspirer));
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_EQ(workers.Count(WorkerKind::kPages), 0) << "the analysis waited for its loaders";
    for (TWinHTTP* page : LiveChildren(*root)) {
      SCOPED_TRACE(page->Url);
      EXPECT_EQ(page->Colour, kStateLoaded);
      EXPECT_EQ(page->ChildCount(), static_cast<size_t>(Site::kThumbnails))
          << "pending pages were analysed";
    }
  }
}

// With a page loader already at work, the analysis only adds the links and returns; it neither
// waits nor starts a loader. The new pages stay neutral until a later page command loads them.
TEST_F(ListsTest, ListAnalysisWhilePagesLoadAddsThemAndEnds) {
  TWinHTTP* loading = Page(site.Url("/gate/a.html"));
  commands.lespages1Click(loading);
  // The gate keeps the request unanswered, so once it has arrived the loader is sure to be running
  // during the analysis.
  ASSERT_TRUE(WaitUntil([&] { return site.GateArrivals("/gate/a.html") == 1; }));

  TWinHTTP* list = LoadedPage(site.Url("/list.html"),
                              "<a href=\"/g/1.html\">one</a><a href=\"/g/2.html\">two</a>");
  window.address = site.Url("/list.html");
  commands.ListAnalysis(*list, "");

  EXPECT_EQ(list->InBin, 1);
  const std::vector<std::string> added = {site.Url("/gate/a.html"), site.Url("/g/1.html"),
                                          site.Url("/g/2.html")};
  EXPECT_EQ(LiveChildUrls(*root), added);
  EXPECT_EQ(window.pumps, 0) << "no wait";
  EXPECT_EQ(workers.Count(WorkerKind::kPages), 1) << "no page loading of its own";
  for (TWinHTTP* page : LiveChildren(*root)) {
    if (page != loading) {
      EXPECT_EQ(page->Colour, kStateNeutral) << page->Url;
    }
  }

  // Opened only after the checks: with the gate closed, the one running loader cannot finish and
  // change the counts.
  site.OpenGate();
  ASSERT_TRUE(WaitNone(WorkerKind::kPages));
  Refresh();
  commands.SpeedButtonPageClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kPages));
  for (TWinHTTP* page : LiveChildren(*root)) EXPECT_EQ(page->Colour, kStateLoaded) << page->Url;
}

// The stop comes from inside a pump, while the analysis waits for its list pages. That wait must
// end at once, what has already loaded must still be used, and the later steps must be skipped.
TEST_F(ListsTest, ListStopInTheFirstWaitOfAListOfLists) {
  // Analysed by a pending-pages analysis, if one ran.
  TWinHTTP* pending = LoadedPage(site.Url("/g/7.html"), Site::GalleryText(7));
  TWinHTTP* list = LoadedPage(site.Url("/lol.html"),
                              "<a href=\"/lists/m1.html\">one</a>"
                              "<a href=\"/gate/m2.html\">two</a>");
  window.address = site.Url("/lol.html");
  bool stopped = false;
  int pumps_after_stop = 0;
  window.on_pump = [&] {
    if (stopped) {
      ++pumps_after_stop;
      site.OpenGate();  // a second wait would wait for the gate
    } else if (site.GateArrivals("/gate/m2.html") > 0 || window.pumps > 2000) {
      // The first list page is loaded, the second one is on its way.
      stopped = true;
      commands.Stop2Click(true);
    }
  };
  commands.ListOfListsAnalysis(*list, "");

  EXPECT_TRUE(stopped);
  EXPECT_EQ(pumps_after_stop, 0) << "the wait ended and no other wait followed";
  const CommandLockHold hold(&lock);  // the first wait's loader still runs
  // /g/7.html was there from the start. The other two come from the first list page; the second
  // one is still held at the gate and adds nothing.
  const std::vector<std::string> expected = {site.Url("/g/7.html"), site.Url("/g/5.html"),
                                             site.Url("/gate/x.html")};
  EXPECT_EQ(LiveChildUrls(*root), expected) << "the loaded list page's links were added";
  EXPECT_EQ(list->InBin, 1);
  EXPECT_EQ(tree.Bin().Count(), 3u) << "the list and both list pages";
  EXPECT_EQ(pending->ChildCount(), 0u) << "no pending-pages analysis";
  EXPECT_EQ(workers.Count(WorkerKind::kPages), 1) << "only the loader of the first wait";
  EXPECT_EQ(window.address_colour, AddressColour::kLime);
  // The one remaining hold is the one taken above for these checks.
  EXPECT_EQ(lock.HoldCount(), 1u) << "the analysis gave its own takes back";
}

}  // namespace
}  // namespace glanoir::window_testing
