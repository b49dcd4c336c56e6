/*
 * Checks how loaded pages turn into child nodes of a hunt tree. A test puts markup straight into a
 * page node, runs one growth function on it and compares the resulting children, so nothing has to
 * be downloaded. Settings, lock, tree and root are shared through the fixture, and the lock is
 * held for as long as the tree exists. The last test stands apart: it cuts addresses down to their
 * site without any tree.
 */
#include "engine/growth.h"

#include <gtest/gtest.h>

#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// Member order matters here: the tree is built from settings and lock, so both are declared before
// it and destroyed after it.
class GrowthTest : public ::testing::Test {
 protected:
  GrowthTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    root = &tree.MakeRoot();
  }
  // Creates the page under the root and fills PageText by hand, which is the state a growth
  // function expects after loading.
  TWinHTTP* LoadedPage(const std::string& url, const std::string& text) {
    TWinHTTP* page = TWinHTTP::Create(*root, 0, "", true, "", url);
    page->PageText = text;
    return page;
  }
  // Flattens the direct children into one line each, in sibling order, so a single comparison
  // covers kind, address, thumbnail, text and order.
  static std::vector<std::string> Children(const TWinHTTP& node) {
    std::vector<std::string> out;
    for (TWinHTTP* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) {
      out.push_back((c->IsPage ? "page " : "image ") + c->Url + " | " + c->ThumbnailUrl + " | " +
                    c->LinkText);
    }
    return out;
  }

  testing::TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  // Stands between lock and tree so that the lock is taken before the tree is built and released
  // only after the tree is gone.
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree;
  TWinHTTP* root;
};

// Holds one sample of each situation: a picture link with a thumbnail, a picture link without one,
// a page link with a thumbnail, and a picture outside links.
const char kGallery[] =
    "<html><a href=\"big1.jpg\"><img src=\"t1.jpg\"></a>"
    "<a href=\"big2.jpg\">no picture</a>"
    "<a href=\"next.html\"><img src=\"t3.jpg\">Next</a>"
    "<img src=\"free.jpg\"></html>";

TEST_F(GrowthTest, GrowImagesInLinksModeAndFreeImageMode) {
  TWinHTTP* gallery = LoadedPage("http://a.test/g/index.html", kGallery);
  // Only big1.jpg survives: big2.jpg has no thumbnail, next.html fails the extension list and
  // free.jpg stands outside a link.
  ASSERT_TRUE(GrowImages(*gallery, true, ".jpg,.jpeg,", true));
  EXPECT_EQ(Children(*gallery),
            (std::vector<std::string>{"image http://a.test/g/big1.jpg | http://a.test/g/t1.jpg | "}));
  TWinHTTP* large = LoadedPage("http://a.test/l/index.html", kGallery);
  ASSERT_TRUE(GrowImages(*large, false, ".jpg,.jpeg,", false));
  EXPECT_EQ(Children(*large).back(), "image http://a.test/l/free.jpg |  | ");
  for (TWinHTTP* c = large->FirstChild(); c != nullptr; c = c->NextSibling()) {
    EXPECT_EQ(c->ThumbnailUrl, "") << "standing images have no thumbnail";
    EXPECT_EQ(c->FolderNumber, large->FolderNumber);
  }
}

// A stop request gives false, while a binned page and the root give true although nothing is
// added. Callers can therefore tell an interruption from a page with nothing to do.
TEST_F(GrowthTest, GrowImagesGuards) {
  TWinHTTP* stopped = LoadedPage("http://a.test/s.html", kGallery);
  stopped->StopRequested = true;
  EXPECT_FALSE(GrowImages(*stopped, false, "", true));
  TWinHTTP* binned = LoadedPage("http://a.test/b.html", kGallery);
  tree.MoveToBin(binned);
  EXPECT_TRUE(GrowImages(*binned, false, "", true));
  EXPECT_TRUE(GrowImages(*root, false, "", true));
  EXPECT_EQ(stopped->ChildCount() + binned->ChildCount() + 0u, 0u);
}

TEST_F(GrowthTest, GrowPagesSelectsLinksAndUnwrapsGalleryScripts) {
  // Set after the tree was built, yet it must still take effect in GrowPages.
  settings.exclusion_lines = {"banned"};
  TWinHTTP* page = LoadedPage(
      "http://a.test/list.html",
      "<html><a href=\"p1.html\"><img src=\"t.jpg\">One</a>"
      "<a href=\"http://banned.test/x.html\">x</a>"
      "<a href=\"http://b.test/tgp.php?a=1&b=2&c=3&c.test/gal/\">tgp</a></html>");
  ASSERT_TRUE(GrowPages(*page, false, ""));
  EXPECT_EQ(Children(*page),
            (std::vector<std::string>{"page http://a.test/p1.html | http://a.test/t.jpg | ",
                                      "page http://c.test/gal/ |  | "}));
}

TEST_F(GrowthTest, AddPageChildrenWithInclusionLinesAndTexts) {
  const std::vector<std::string> targets = {"http://a/1.html", "http://a/2.html", "http://a/3.html"};
  const std::vector<std::string> thumbnails = {"", "", ""};
  const std::vector<std::string> texts = {"Alpha", "Beta", "Gamma"};
  // Two lines form a range over the lower-cased text: "alpha" sorts before "b", "gamma" after "c",
  // and only "beta" lies between.
  const std::vector<std::string> between = {"b", "c"};
  AddPageChildren(*root, targets, thumbnails, &between, &texts);
  EXPECT_EQ(Children(*root), (std::vector<std::string>{"page http://a/2.html |  | beta"}));
  EXPECT_EQ(root->WalkCursor, 0);
}

// Dropping repeats is left to the page analysis; adding the same address twice here gives two
// nodes.
TEST_F(GrowthTest, AddImageChildrenDoesNotDeduplicate) {
  TWinHTTP* page = LoadedPage("p", "");
  AddImageChildren(*page, {"x.jpg"}, {""});
  AddImageChildren(*page, {"x.jpg"}, {""});
  EXPECT_EQ(page->ChildCount(), 2u);
}

TEST_F(GrowthTest, GrowWalkAnalysesChildlessPagesOnce) {
  TWinHTTP* done = LoadedPage("http://a.test/done.html", kGallery);
  TWinHTTP::Create(*done, 0, "", false, "", "http://a.test/old.jpg");
  TWinHTTP* fresh = LoadedPage("http://a.test/fresh.html", kGallery);
  TWinHTTP* empty = LoadedPage("http://a.test/empty.html", "<html>nothing</html>");
  int pumps = 0;
  tree.ui.process_pending_events = [&] { ++pumps; };
  // Only fresh and empty are childless, hence two pumps: an analysis that finds nothing still
  // counts.
  EXPECT_TRUE(GrowWalk(*root, true, ".jpg,", true));
  EXPECT_EQ(done->ChildCount(), 1u) << "a page with children is left alone";
  EXPECT_EQ(fresh->ChildCount(), 1u);
  EXPECT_EQ(empty->ChildCount(), 0u);
  EXPECT_EQ(pumps, 2) << "events are processed after each analysed page";
  EXPECT_TRUE(GrowWalk(*root, true, ".jpg,", true));
  EXPECT_EQ(fresh->ChildCount(), 1u) << "analysed once";
}

// The site runs through the first slash after the host and keeps its letter case. Without such a
// slash the whole address is returned, and without a scheme the result is empty.
TEST(SitePrefix, WhereTheSiteEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://site.test", "http://site.test"},
      {"http://site.test/", "http://site.test/"},
      {"http://site.test/a/b.html", "http://site.test/"},
      {"HTTP://Site.test/a", "HTTP://Site.test/"},
      {"https://site.test/a/b.html", "https://site.test/"},
      {"HTTPS://site.test/x", "HTTPS://site.test/"},
      {"index.html", ""},
  };
  for (const auto& [start, prefix] : cases) {
    SCOPED_TRACE(start);
    EXPECT_EQ(SitePrefix(start), prefix);
  }
}

}  // namespace
}  // namespace glanoir
