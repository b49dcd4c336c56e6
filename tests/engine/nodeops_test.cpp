/*
 * Exercises the node operations that load pages, images and thumbnails, crawl a site, stop,
 * recheck and open nodes, against a local web server and a temporary destination folder. Gallery
 * answers the requests and counts them, so a test can prove that a load did or did not happen.
 * NodeOpsTest ties one tree to settings, a downloader and a lock held for the whole test; a
 * typical test creates pages under root, runs an operation, then reads Colour, the console text,
 * the request count and the files on disk. Later changes to settings reach the tree.
 */
#include "engine/nodeops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/downloader.h"
#include "engine/growth.h"
#include "engine/http.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "platform/picturecodec.h"
#include "support/commandlock.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"
#include "tests/platform/cannedserver.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Builds a gradient picture and returns its encoded bytes as a string, ready to serve as a
// response body. The red value wraps in its byte: at x = 39 it is 351, stored as 95. The picture's
// size is what tells one source from another in the tests.
std::string Encoded(PictureFormat format, int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 7), 90});
  EncodeResult encoded = EncodePicture(format, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

// A small gallery site: /g/N.html pages of thumbnails linking to full-size pictures,
// and a few broken resources.
class Gallery {
 public:
  Gallery()
      : jpeg_(Encoded(PictureFormat::kJpeg, 40, 30)),
        gif_(Encoded(PictureFormat::kGif, 20, 10)),
        server_([this](httplib::Server& s) { Routes(s); }) {}

  // Turns a path such as "/g/1.html" into a full address on the running server.
  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Tests compare this count before and after an operation; the difference is the number of
  // requests the operation made.
  size_t Requests() const { return server_.RequestCount(); }
  const std::string& Jpeg() const { return jpeg_; }

  // Static so that a test can rebuild the exact text the server sent and compare it with PageText.
  // Page 1, thumbnail 0 gives a link to /pic/1_0.jpg around the picture /thumb/1_0.jpg.
  static std::string PageText(int page, int thumbnails) {
    std::string text = "<html><body>";
    for (int i = 0; i < thumbnails; ++i) {
      const std::string n = std::to_string(page) + "_" + std::to_string(i);
      text += "<a href=\"/pic/" + n + ".jpg\"><img src=\"/thumb/" + n + ".jpg\"></a>\n";
    }
    return text + "</body></html>";
  }

 private:
  void Routes(httplib::Server& s) {
    s.Get(R"(/g/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(PageText(std::stoi(request.matches[1]), 10), "text/html");
    });
    // The first route that matches answers, so the broken picture comes first.
    s.Get("/thumb/broken.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("this is not a picture", "image/jpeg");
    });
    // Every full-size picture and nearly every thumbnail is the same JPEG, 40 wide; the GIF is 20
    // wide, so a decoded width shows which one was served.
    s.Get(R"(/(pic|thumb)/.*\.jpg)", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(jpeg_, "image/jpeg");
    });
    s.Get("/thumb/t.gif", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(gif_, "image/gif");
    });
    s.Get("/thumb/script.php", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(gif_, "image/gif");
    });
    s.Get("/empty.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("", "text/html");
    });
    // The upper-case extension has a place in the pattern because the crawler asks for B.HTML
    // exactly as the link spells it.
    s.Get(R"(/site/(\w+)\.(html|HTML))", [](const httplib::Request& request, httplib::Response& response) {
      // Every page of the little site links to every other one and to itself, also to
      // places inside them (a fragment is no other page).
      response.set_content("<html><a href=\"a.html\">A</a><a href=\"B.HTML\">B</a>"
                           "<a href=\"/site/c.html\">C</a><a href=\"http://elsewhere.test/x.html\">x</a>"
                           "<a href=\"a.html#top\">top</a><a href=\"c.html#end\">end</a>"
                           "<p>" + request.matches[1].str() + "</p></html>",
                           "text/html");
    });
  }

  // The pictures are declared before the server because members are built in this order and
  // destroyed in reverse: the routes read them for as long as the server exists.
  std::string jpeg_, gif_;
  TestServer server_;
};

class NodeOpsTest : public ::testing::Test {
 protected:
  // The destination must be set before a page is created, since creating one picks a folder number
  // and makes the folder there.
  NodeOpsTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    settings.user_agent = DefaultUserAgent();
    tree.downloader = &downloader;
    root = &tree.MakeRoot();
  }
  // Runs before the members are destroyed, while the downloader, the lock and the site still
  // exist. ClearTree only bins nodes that are still in use, so the purge follows to destroy those
  // that have become free.
  ~NodeOpsTest() override {
    tree.ClearTree();
    (void)tree.PurgeBin(0);
  }
  // Folder number 0 lets the tree choose the next free number; the true argument marks the node as
  // a page.
  TWinHTTP* Page(const std::string& url) { return TWinHTTP::Create(*root, 0, "", true, "", url); }
  static TWinHTTP* Image(TWinHTTP* page, const std::string& url, const std::string& thumb = "") {
    return TWinHTTP::Create(*page, 0, "", false, thumb, url);
  }
  // What the board's refresh does: drop finished download records.
  static void Collect(TWinHTTP& node) {
    node.Download.reset();
    for (TWinHTTP* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) Collect(*c);
  }

  CurlGlobal curl;
  Downloader downloader;
  TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  // Declared between the lock and the tree, so that the lock is taken before the tree is built and
  // released only after the tree is destroyed.
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree;
  TWinHTTP* root;
  Gallery site;
};

TEST_F(NodeOpsTest, LoadPageKeepsTheTextAndDeletesTheFile) {
  TWinHTTP* page = Page(site.Url("/g/1.html"));
  EXPECT_TRUE(LoadPage(*page));
  EXPECT_EQ(page->PageText, Gallery::PageText(1, 10));
  EXPECT_EQ(page->Colour, kStateLoaded);
  EXPECT_FALSE(fs::exists(page->FolderPath() + "/index.html"));

  TWinHTTP* missing = Page(site.Url("/nothing.html"));
  // Cleared first, so that the check below proves that LoadPage sets it again even when the load
  // fails.
  missing->IsPage = 0;
  EXPECT_FALSE(LoadPage(*missing));
  EXPECT_EQ(missing->Colour, kStateFailed);
  EXPECT_EQ(missing->IsPage, 1);
  // NumberedFolder only names the folder, while FolderPath also makes it. The check for a missing
  // folder therefore has to come before the FolderPath call below.
  EXPECT_FALSE(fs::exists(tree.NumberedFolder(missing->FolderNumber)))
      << "a failed page leaves no empty numbered folder";
  EXPECT_TRUE(fs::exists(tree.NumberedFolder(page->FolderNumber))) << "a loaded one keeps its own";
  EXPECT_FALSE(fs::exists(missing->FolderPath() + "/index.html"));

  TWinHTTP* empty = Page(site.Url("/empty.html"));
  EXPECT_FALSE(LoadPage(*empty)) << "an empty page is a failed download";
  EXPECT_EQ(empty->Colour, kStateFailed);
}

// A fresh install has no destination folder yet: the first page makes it with its
// parents. One that cannot be made is said once, naming it, and the page fails.
TEST_F(NodeOpsTest, TheDestinationIsMadeWhenAPageNeedsItOrSaidUnusable) {
  testing::ConsoleCapture console(testing::ConsoleCapture::Language::kEnglish);
  // Two levels are missing here, Pictures and Glanoir, so the load passes only if parents are made
  // as well.
  settings.destination_folder = dir.File("Pictures/Glanoir");
  TWinHTTP* page = Page(site.Url("/g/1.html"));
  EXPECT_TRUE(LoadPage(*page));
  EXPECT_TRUE(fs::is_directory(dir.File("Pictures/Glanoir/000")));
  EXPECT_EQ(console.Red(), "");

  // An ordinary file in the middle of the path makes it impossible to create the folder, whatever
  // the user's rights.
  testing::WriteFile(dir.File("a-file"), "not a folder");
  settings.destination_folder = dir.File("a-file/Glanoir");
  TWinHTTP* first = Page(site.Url("/g/1.html"));
  TWinHTTP* second = Page(site.Url("/g/2.html"));
  EXPECT_FALSE(LoadPage(*first));
  EXPECT_FALSE(LoadPage(*second));
  EXPECT_EQ(first->Colour, kStateFailed);
  const std::string said = "the destination folder " + dir.File("a-file/Glanoir") +
                           " cannot be used: a part of the path is not a folder\n";
  const std::string red = console.Red();
  // Must stop the test on failure: with no match, find and rfind would both return npos and the
  // next check would pass for the wrong reason.
  ASSERT_NE(red.find(said), std::string::npos) << red;
  EXPECT_EQ(red.find(said), red.rfind(said)) << "said once, not for every page";
  // The destination is reported once, but each failed page still gets its own line with the
  // reason.
  EXPECT_NE(red.find("cannot load " + site.Url("/g/2.html") + ": a part of the path is not a folder"),
            std::string::npos)
      << red;
}

// A page is what its Content-Type says, or, without one, what its first byte says: a
// picture answered for a page fails as a load instead of becoming a page without entries.
TEST_F(NodeOpsTest, OnlyAnHtmlResponseLoadsAsAPage) {
  struct Case {
    const char* name;
    std::string headers;  // after the status line
    std::string body;
    bool page;
    const char* said;  // the end of the red line, in English
  };
  const std::string html = "<html><a href=\"x.jpg\">x</a></html>";
  // The cases cover a type in mixed case with a blank before the semicolon, and blanks skipped
  // before the first '<' when no type is given. The binary body is built with an explicit length
  // of 3, because its first byte is zero and a plain literal would end there.
  const Case cases[] = {
      {"text/html with a charset", "Content-Type: Text/HTML ; charset=utf-8\r\n", html, true, ""},
      {"xhtml", "Content-Type: application/xhtml+xml\r\n", html, true, ""},
      {"no type, markup after blanks", "", " \r\n\t" + html, true, ""},
      {"a picture", "Content-Type: image/png\r\n", "\x89PNG\r\n", false,
       "not an HTML page: image/png"},
      {"a text file that looks like a page", "Content-Type: text/plain\r\n", html, false,
       "not an HTML page: text/plain"},
      {"no type, binary", "", std::string("\x00\x01\x02", 3), false, "not an HTML page: (no type)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A raw response lets a case leave Content-Type out altogether or spell it in an unusual way.
    // Content-Length comes from the body's real size, zero bytes included.
    CannedServer server("HTTP/1.1 200 OK\r\n" + c.headers +
                            "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body,
                        CannedServer::After::Close);
    ASSERT_TRUE(server.Running());
    // Created anew for each case, so Red() holds the lines of this load alone and can be compared
    // as a whole.
    testing::ConsoleCapture console(testing::ConsoleCapture::Language::kEnglish);
    TWinHTTP* page = Page(server.Url("/page.html"));
    EXPECT_EQ(LoadPage(*page), c.page);
    EXPECT_EQ(page->Colour, c.page ? kStateLoaded : kStateFailed);
    if (c.page) {
      EXPECT_EQ(console.Red(), "");
      EXPECT_NE(page->PageText.find("<html>"), std::string::npos);
    } else {
      // A failed load leaves its record on the node, and the reason is read from there. The
      // assertion protects the dereference in the next line.
      ASSERT_NE(page->Download, nullptr);
      EXPECT_EQ(page->Download->Failure.kind, FailureKind::kNotHtml);
      EXPECT_EQ(console.Red(), "cannot load " + server.Url("/page.html") + ": " + c.said + "\n");
      EXPECT_TRUE(page->PageText.empty());
    }
  }
}

TEST_F(NodeOpsTest, LoadImageStoresUnderThePrefix) {
  TWinHTTP* page = Page(site.Url("/g/1.html"));
  TWinHTTP* image = Image(page, site.Url("/pic/1_0.jpg"));
  // The prefix is set on the page after the image was created, so the check on the path also
  // proves that SetPrefixTree reaches existing children: "sea_" and "1_0.jpg" give
  // 000/sea_1_0.jpg.
  SetPrefixTree(*page, "sea_");
  EXPECT_TRUE(LoadImage(*image));
  EXPECT_EQ(image->LocalPath(), dir.File("000/sea_1_0.jpg"));
  EXPECT_EQ(ReadFile(image->LocalPath()), site.Jpeg());
  EXPECT_EQ(image->Colour, kStateLoaded);
}

TEST_F(NodeOpsTest, LoadThumbnailDecodesByContentAndReportsBrokenPictures) {
  MemoryRichView view;
  MainConsole.AttachRichEdit(&view);
  TWinHTTP* page = Page(site.Url("/g/1.html"));
  struct Case {
    const char* thumbnail;
    bool keep;
    bool ok;
    int width;
    bool file_kept;
  };
  const Case cases[] = {
      {"/thumb/1_1.jpg", false, true, 40, false},
      {"/thumb/t.gif", true, true, 20, true},
      {"/thumb/script.php", false, true, 20, false},  // a GIF behind a script name
      {"/thumb/broken.jpg", true, false, 0, false},   // deleted even when thumbnails are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thumbnail);
    settings.keep_thumbnails = c.keep;
    TWinHTTP* image = Image(page, site.Url("/pic/x.jpg"), site.Url(c.thumbnail));
    EXPECT_EQ(LoadThumbnail(*image), c.ok);
    const std::shared_ptr<const Bitmap24> picture = image->Thumbnail.Picture();
    // Stops here on a mismatch, so the width is read only from a picture that exists.
    ASSERT_EQ(picture != nullptr, c.ok);
    if (c.ok) {
      EXPECT_EQ(picture->Width(), c.width);
    }
    // A loaded thumbnail leaves the node neutral rather than loaded: kStateLoaded is for the
    // full-size image, which has not been fetched yet.
    EXPECT_EQ(image->Colour, c.ok ? kStateNeutral : kStateFailed);
    // The thumbnail is stored under the last segment of its own address, in the folder of its
    // page.
    const std::string file = image->FolderPath() + "/" + fs::path(c.thumbnail).filename().string();
    EXPECT_EQ(fs::exists(file), c.file_kept);
  }
  // The view is a local of this test while MainConsole is shared, so it is detached before it goes
  // away.
  MainConsole.Detach();
  // Comparing the whole text shows that the broken picture is reported once and that the three
  // good ones print nothing.
  EXPECT_EQ(view.Text(), "erreur format jpeg\n");

  // An image already stored needs no thumbnail download.
  TWinHTTP* stored = Image(page, site.Url("/pic/y.jpg"), site.Url("/thumb/1_2.jpg"));
  stored->Colour = kStateLoaded;
  const size_t before = site.Requests();
  EXPECT_FALSE(LoadThumbnail(*stored));
  EXPECT_EQ(site.Requests(), before);
}

TEST_F(NodeOpsTest, LoadImagesWalkSkipsDoneAndBusyImagesAndRetriesRed) {
  TWinHTTP* page = Page(site.Url("/g/1.html"));
  page->Colour = kStateLoaded;
  // Each pair is a colour and whether the walk must fetch an image of that colour. No file exists
  // beforehand, so the loaded, moved and copy cases show that the walk decides by colour and not
  // by looking at the disk.
  const std::pair<uint32_t, bool> cases[] = {
      {kStateNeutral, true}, {kStateFailed, true},   {kStateLoading, false},
      {kStateLoaded, false}, {kStateMoved, false}, {kStateCopy, false},
  };
  std::vector<TWinHTTP*> images;
  for (const auto& [colour, loads] : cases) {
    // The running count makes the names 0.jpg to 5.jpg, so that no two images share a file and
    // each existence check speaks for one image.
    TWinHTTP* image = Image(page, site.Url("/pic/" + std::to_string(images.size()) + ".jpg"));
    image->Colour = colour;
    images.push_back(image);
  }
  EXPECT_TRUE(LoadImagesWalk(*root));
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fs::exists(images[i]->LocalPath()), cases[i].second);
  }
  // A cursor other than 0 marks a walk in progress, and ClearTree would then bin the node instead
  // of destroying it; a finished walk has to put it back.
  EXPECT_EQ(root->WalkCursor, 0);
}

TEST_F(NodeOpsTest, LoadPagesWalkLoadsOnlyPagesNotYetLoaded) {
  TWinHTTP* done = Page(site.Url("/g/1.html"));
  done->Colour = kStateLoaded;
  const size_t before = site.Requests();
  EXPECT_TRUE(LoadPagesWalk(*root));
  EXPECT_EQ(site.Requests(), before) << "all pages green: nothing to load";
  TWinHTTP* red = Page(site.Url("/g/2.html"));
  red->Colour = kStateFailed;
  EXPECT_TRUE(LoadPagesWalk(*root));
  EXPECT_EQ(red->Colour, kStateLoaded);
  // One more request, not two: the page that was already loaded is left alone again.
  EXPECT_EQ(site.Requests(), before + 1);
}

TEST_F(NodeOpsTest, ThumbnailPassLoadsOnePerPagePerPass) {
  for (int p = 1; p <= 3; ++p) {
    TWinHTTP* page = Page(site.Url("/g/" + std::to_string(p) + ".html"));
    ASSERT_TRUE(LoadPage(*page));
    ASSERT_TRUE(GrowImages(*page, true, ".jpg,", true));
    ASSERT_EQ(page->ChildCount(), 10u);
  }
  // Drops the download records left by the page loads, so that the first pass starts from the same
  // state as the later ones.
  Collect(*root);
  for (int pass = 0; pass < 10; ++pass) {
    SCOPED_TRACE(pass);
    // Three pages with ten images each give three loads per pass, so ten passes use up all thirty
    // thumbnails and the next one finds nothing.
    EXPECT_EQ(ThumbnailPass(*root), 3);
    Collect(*root);
  }
  EXPECT_EQ(ThumbnailPass(*root), 0);
}

TEST_F(NodeOpsTest, StopWithoutDownloadsSetsEveryFlag) {
  TWinHTTP* page = Page("p");
  TWinHTTP* image = Image(page, "i");
  // With no download running Stop returns false, yet it still flags the whole tree, root included.
  EXPECT_FALSE(Stop(*root));
  EXPECT_TRUE(page->StopRequested);
  EXPECT_TRUE(image->StopRequested);
  (void)LoadPagesWalk(*page);
  EXPECT_FALSE(page->StopRequested) << "a walk clears the flag of each node it reaches";
  EXPECT_FALSE(image->StopRequested);
  EXPECT_TRUE(root->StopRequested) << "but not of nodes it does not reach";
}

TEST_F(NodeOpsTest, RecheckImagesLooksAtTheEndOfJpgFiles) {
  TWinHTTP* page = Page("p");
  page->Colour = kStateLoaded;
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    uint32_t before;
    uint32_t after;
  };
  const std::string jpeg = site.Jpeg();
  // One zero byte after the end of the picture is tolerated and the extension may be in capitals.
  // A file cut in half stays failed, a .jpeg name is not examined even when complete, and a loaded
  // image whose file is gone becomes moved.
  const Case cases[] = {
      {"complete.jpg", jpeg, kStateNeutral, kStateLoaded},
      {"padded.JPG", jpeg + std::string(1, '\0'), kStateFailed, kStateLoaded},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), kStateFailed, kStateFailed},
      {"other.jpeg", jpeg, kStateNeutral, kStateNeutral},
      {"gone.jpg", "", kStateLoaded, kStateMoved},
      {"kept.jpg", jpeg, kStateLoaded, kStateLoaded},
  };
  std::vector<TWinHTTP*> images;
  for (const Case& c : cases) {
    TWinHTTP* image = Image(page, std::string("http://a.test/") + c.name);
    image->Colour = c.before;
    if (!c.content.empty()) WriteFile(image->LocalPath(), c.content);
    images.push_back(image);
  }
  RecheckImages(*root);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(images[i]->Colour, cases[i].after);
  }
  EXPECT_EQ(page->Colour, kStateLoaded) << "pages are not examined";
}

// Text up to the first colon counts as an old prefix only if something follows the colon:
// "old:x.jpg" loses "old", but "trailing:" is kept whole.
TEST(PrefixedHint, ReplacesAnOldPrefix) {
  EXPECT_EQ(PrefixedHint("sea", "x.jpg"), "sea:x.jpg");
  EXPECT_EQ(PrefixedHint("sea", "old:x.jpg"), "sea:x.jpg");
  EXPECT_EQ(PrefixedHint("sea", "a:b:c"), "sea:b:c") << "only up to the first colon goes";
  EXPECT_EQ(PrefixedHint("sea", "trailing:"), "sea:trailing:");
}

TEST_F(NodeOpsTest, CrawlSiteLoadsEachPageOfTheSiteOnce) {
  // Each page of the little site links to all three, so without a record of visited addresses the
  // crawl would not end.
  CrawlSite(*root, site.Url("/site/a.html"));
  std::vector<std::string> loaded;
  for (TWinHTTP* page = root->FirstChild(); page != nullptr; page = page->NextSibling()) {
    loaded.push_back(page->Url.substr(page->Url.rfind('/') + 1) + " " +
                     (page->Colour == kStateLoaded ? "green" : "red"));
  }
  // b.html is linked as "B.HTML": one address, letter case aside; elsewhere.test is
  // outside the site; "a.html#top" and "c.html#end" are places in pages already loaded.
  EXPECT_EQ(loaded, (std::vector<std::string>{"a.html green", "B.HTML green", "c.html green"}));
  EXPECT_EQ(root->Url, site.Url("/site/a.html"));
}

// The fragment of an address never reaches the server: the crawl's visit-once set compares
// addresses without it, while each page keeps the address it was found under.
TEST_F(NodeOpsTest, CrawlSiteLoadsAPageOnceWhateverItsFragment) {
  // The pages are listed in the order they are found: the start page first, then the links in page
  // order without those already visited. From c.html# that gives c.html#, a.html, B.HTML.
  const struct {
    const char* start;
    std::vector<std::string> pages;
  } cases[] = {
      {"/site/a.html#top", {"a.html#top", "B.HTML", "c.html"}},
      {"/site/c.html#", {"c.html#", "a.html", "B.HTML"}},
      {"/site/B.HTML#Middle", {"B.HTML#Middle", "a.html", "c.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    tree.ClearTree();
    const size_t requests_before = site.Requests();
    CrawlSite(*root, site.Url(c.start));
    std::vector<std::string> pages;
    for (TWinHTTP* page = root->FirstChild(); page != nullptr; page = page->NextSibling()) {
      // ClearTree bins a page that is still in use instead of destroying it, so one from the
      // previous case may still hang under root.
      if (page->InBin) continue;
      EXPECT_EQ(page->Colour, kStateLoaded) << page->Url;
      pages.push_back(page->Url.substr(page->Url.rfind('/') + 1));
    }
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(site.Requests() - requests_before, c.pages.size()) << "one request per page";
  }
}

TEST_F(NodeOpsTest, OpenAndExploreUseTheImageEditorOnlyForExistingFiles) {
  TempDir bin;
  const std::string log = bin.File("args.log");
  const std::string editor = bin.File("editor");
  WriteFile(editor, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
  fs::permissions(editor, fs::perms::owner_all);
  settings.image_editor = editor;
  TWinHTTP* page = Page("http://a.test/g/1.html");
  TWinHTTP* missing = Image(page, "http://a.test/never.jpg");
  TWinHTTP* stored = Image(page, "http://a.test/here.jpg");
  WriteFile(stored->LocalPath(), "x");
  TWinHTTP* moved = Image(page, "/collections/sea/sea001.jpg");
  moved->Colour = kStateMoved;
  OpenNode(*missing);
  OpenNode(*moved);  // its file is not on this disk
  OpenNode(*stored);
  ExploreNode(*page);
  const std::string expected = stored->LocalPath() + "\n" + page->FolderPath() + "\n";
  // The editor runs as a separate process, so the log is polled until it is long enough, for at
  // most 500 waits of 10 ms, about five seconds.
  for (int i = 0; i < 500 && ReadFile(log).size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string got = ReadFile(log);
  // The two starts run side by side; their order is not fixed.
  EXPECT_TRUE(got == expected ||
              got == page->FolderPath() + "\n" + stored->LocalPath() + "\n")
      << got;
}

}  // namespace
}  // namespace glanoir
