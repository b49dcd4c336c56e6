// The hunt as its users meet it: a whole site hunted and stored, what it says when the
// destination, the hunt file or its saving cannot be used, its warnings, its JSON records
// and how chatty it is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::kEnglish;
using testing::Lines;
using testing::RunCli;
using testing::TempDir;

// Both the served pictures and the expected file contents are built here, so a stored file can be
// compared byte for byte with what the site sent for the same shade.
std::string Jpeg(int shade) { return testing::SolidJpeg(shade); }

// An empty part is found in every text, so rows that expect no message have to compare with ""
// instead of calling this.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Three gallery pages that link to each other (also to places inside pages: "#top"),
// each with thumbnails linking to its pictures; /slow.html has six pictures that take
// 300 ms each. Counts the requests of each path.
class GallerySite {
 public:
  // The routes are set up while the members are being built, and their handlers keep this to count
  // requests. The object therefore has to stay where it is for as long as the server runs.
  GallerySite()
      : server_([this](httplib::Server& s) {
          // The captured digit decides everything on the page: its next link and the names of its
          // two pictures and thumbnails.
          s.Get(R"(/g(\d)\.html)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Count(request.path);
                  const std::string g = request.matches[1];
                  // The pages form a ring: 1 links to 2, 2 to 3 and 3 back to 1. A crawl from any
                  // of them reaches all three and has to recognise pages it already knows in order
                  // to end.
                  const std::string next = g == "3" ? "1" : std::to_string(std::stoi(g) + 1);
                  // The links are relative to the site's root: on page 2 the first picture is
                  // p/2a.jpg, reached through the thumbnail t/2a.jpg.
                  response.set_content("<html><a href=\"g" + next +
                                           ".html\">next</a>"
                                           "<a href=\"g1.html#top\">first</a>"
                                           "<a href=\"p/" +
                                           g + "a.jpg\"><img src=\"t/" + g +
                                           "a.jpg\"></a>"
                                           "<a href=\"p/" +
                                           g + "b.jpg\"><img src=\"t/" + g +
                                           "b.jpg\"></a>"
                                           "</html>",
                                       "text/html");
                });
          // One picture that loads and one that answers 404 give a hunt that partly succeeds: one
          // stored, one failed.
          s.Get("/broken.html",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Count(request.path);
                  response.set_content(
                      "<html><img src=\"p/ok.jpg\"><img src=\"p/gone.jpg\"></html>", "text/html");
                });
          s.Get("/slow.html", [this](const httplib::Request& request, httplib::Response& response) {
            Count(request.path);
            std::string text = "<html>";
            for (int i = 0; i < 6; ++i) text += "<img src=\"p/slow" + std::to_string(i) + ".jpg\">";
            response.set_content(text + "</html>", "text/html");
          });
          // Pictures and thumbnails share one handler. Group 1 is the folder and group 2 the name
          // without its extension, so /p/1a.jpg gives "1a".
          s.Get(R"(/(p|t)/(\w+)\.jpg)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  // Counted before the name is looked at, so a request answered with 404 counts
                  // too.
                  Count(request.path);
                  const std::string name = request.matches[2];
                  if (name == "gone") {
                    response.status = 404;
                    return;
                  }
                  // The wait comes after Count has released the mutex, so a slow picture holds up
                  // neither the other handlers nor RequestsOf.
                  if (name.rfind("slow", 0) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  // The shade is the character code of the name's first letter or digit: "3a" and
                  // "3b" both get Jpeg('3'), that is shade 51.
                  response.set_content(Jpeg(static_cast<int>(name[0])), "image/jpeg");
                });
        }) {}

  std::string Url(const std::string& path) const { return server_.Url(path); }
  // The server's own total over all paths, not the sum of counts_. It only grows, so a test that
  // shares one site between rows compares the values before and after a run.
  size_t Requests() const { return server_.RequestCount(); }
  // A path never asked for gives 0. find is used because operator[] would add an entry and cannot
  // be called from a const method.
  int RequestsOf(const std::string& path) const {
    const std::lock_guard guard(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
  }

 private:
  // Handlers run on the server's threads while the test reads the counts from its own, hence the
  // lock here and in RequestsOf.
  void Count(const std::string& path) {
    const std::lock_guard guard(mutex_);
    ++counts_[path];
  }

  // Mutable so that the const RequestsOf can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
  // Declared last so that it is built after the mutex and the counts its handlers use, and
  // destroyed before them. Moving it up would let a handler touch members that no longer exist.
  TestServer server_;
};

// The site hunt is the window's crawl, then the analysis of the crawled pages, then the
// store; a saved crawl opened again is analysed the same way.
TEST(HuntUsersCli, ASiteHuntStoresThePicturesOfEveryPage) {
  GallerySite site;
  // Each page has its own numbered folder in the order of the crawl: g1 fills 000, g2 fills 001
  // and g3 fills 002. Within a folder the pictures keep the order of their links.
  const std::vector<std::string> pictures = {"000/1a.jpg", "000/1b.jpg", "001/2a.jpg",
                                             "001/2b.jpg", "002/3a.jpg", "002/3b.jpg"};
  // Shared by both blocks: storing straight away and storing from a saved crawl must end with the
  // same counts. The six are the linked pictures; their thumbnails are not counted.
  const std::string summary =
      "pages: 3 loaded, 0 failed; images: 6 stored, 0 failed; thumbnails: 0";
  {
    SCOPED_TRACE("crawl and store");
    TempDir dest;
    auto result =
        RunCli({"hunt", "--kind", "site", site.Url("/g1.html"), "--dest", dest.Path(), "--store"},
               "", kEnglish);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected;
    for (const std::string& picture : pictures) expected.push_back(dest.File(picture));
    expected.push_back(summary);
    // The whole of standard output is compared, so an extra line, a missing one or another order
    // fails.
    EXPECT_EQ(Lines(result.out), expected);
    EXPECT_EQ(testing::ReadFile(dest.File("002/3b.jpg")), Jpeg('3'));
    // g1.html is linked as "g1.html#top" from every page: still one page, one request.
    EXPECT_EQ(site.RequestsOf("/g1.html"), 1);
  }
  {
    SCOPED_TRACE("a saved crawl stored later");
    TempDir dest;
    // The saved hunt lies in the destination folder itself, next to the numbered folders that the
    // second run creates.
    const std::string file = dest.File("site.glane");
    // Without --store the crawl is only saved, which the check for a missing 000/1a.jpg confirms.
    auto crawled = RunCli(
        {"hunt", "--kind", "site", site.Url("/g1.html"), "--dest", dest.Path(), "--save", file}, "",
        kEnglish);
    ASSERT_EQ(crawled.status, 0) << crawled.err;
    EXPECT_FALSE(fs::exists(dest.File("000/1a.jpg")));
    // Taken between the two runs, so that it holds the crawl's own requests and any later one
    // shows as a difference.
    const size_t pages_before = site.RequestsOf("/g1.html");
    // No --dest is given here, yet the pictures are looked for under dest: the folder has to come
    // from the saved hunt.
    auto stored = RunCli({"hunt", "--open", file, "--store"}, "", kEnglish);
    ASSERT_EQ(stored.status, 0) << stored.err;
    // Stops the test before back() is called on what could be an empty list of lines.
    ASSERT_FALSE(stored.out.empty());
    EXPECT_EQ(Lines(stored.out).back(), summary);
    // Six paths and the summary make seven lines. Their order is not compared here, only their
    // number and that each picture exists.
    EXPECT_EQ(Lines(stored.out).size(), pictures.size() + 1) << stored.out;
    for (const std::string& picture : pictures) {
      EXPECT_TRUE(fs::exists(dest.File(picture))) << picture;
    }
    EXPECT_EQ(site.RequestsOf("/g1.html"), static_cast<int>(pages_before))
        << "the saved pages are analysed, not loaded again";
  }
}

// What cannot be used is named with the system's reason, before any request is made.
TEST(HuntUsersCli, WhatCannotBeUsedIsNamedWithItsReason) {
  // The rows do not pass --store: a bad destination is refused even when the hunt would only load
  // pages. The site does serve g1.html, so a hunt that went ahead would show in the request count.
  GallerySite site;
  TempDir work;
  const std::string plain = work.File("plain.txt");
  testing::WriteFile(plain, "not a folder");
  const std::string damaged = work.File("damaged.glane");
  // The length is given because the bytes include zeros: built from the literal alone, the string
  // would end at the first one.
  testing::WriteFile(damaged, std::string("\x08\x00\x00\x00\x01\xff\xff\xff\x7f", 9));
  const std::string dest = work.File("dest");
  const struct {
    const char* name;
    // Added after "hunt" and the page's address. A row that opens a saved hunt must put --open
    // first, as only the first argument is looked at to drop the address.
    std::vector<std::string> args;
    std::string message;
    bool requests;  // whether the hunt still loads its page
  } cases[] = {
      {"destination is a file",
       {"--dest", plain},
       "the destination folder " + plain + " cannot be used: not a folder",
       false},
      {"destination under a file",
       {"--dest", plain + "/sub"},
       "the destination folder " + plain +
           "/sub cannot be used: a part of the path is not a folder",
       false},
      {"save under a file",
       {"--dest", dest, "--save", plain + "/h.glane"},
       "cannot save the hunt to " + plain + "/h.glane: a part of the path is not a folder",
       false},
      {"save to a folder",
       {"--dest", dest, "--save", work.Path()},
       "cannot save the hunt to " + work.Path() + ": not a file",
       false},
      {"save to a device",
       {"--dest", dest, "--save", "/dev/full"},
       "cannot save the hunt to /dev/full: not a file",
       false},
      {"open a missing file",
       {"--open", work.File("none.glane")},
       "read error on " + work.File("none.glane") + ": no such file",
       false},
      {"open a damaged file",
       {"--open", damaged, "--dest", dest},
       "reading error in " + damaged + ": damaged at byte",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"hunt", site.Url("/g1.html")};
    // A saved hunt takes the place of the address, so the command becomes "hunt --open file" with
    // no page named.
    if (c.args.front() == "--open") args.pop_back();
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The site is shared by the rows, so each one measures only the requests of its own run.
    const size_t before = site.Requests();
    auto result = RunCli(args, "", kEnglish);
    EXPECT_EQ(result.status, 1) << result.err;
    // Only a part is looked for: the message on the damaged file goes on with a position that the
    // row leaves open.
    EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    EXPECT_FALSE(Contains(result.err, "cannot load")) << "the page is not to blame";
    EXPECT_EQ(site.Requests() - before, c.requests ? 1u : 0u);
  }
}

// g2.html offers two pictures, so a list that works stores 2 and one that matches nothing stores
// 0. Matching nothing is no error: every row exits 0, and -q removes the warning without changing
// what is stored.
TEST(HuntUsersCli, ExtensionsThatMatchNothingAreWarnedAbout) {
  GallerySite site;
  const struct {
    const char* list;
    // Added after the common arguments; used by the row that repeats "jpg" with -q.
    std::vector<std::string> flags;
    std::string warning;  // empty: none
    int stored;
  } cases[] = {
      {"jpg",
       {},
       "extensions start with a dot; \"jpg\" is used as given (did you mean --extensions .jpg,?)",
       0},
      {"png,jpg,", {}, "\"jpg\" is used as given (did you mean --extensions .png,.jpg,?)", 0},
      {".jpg", {}, "each extension is followed by a comma; \".jpg\" is used as given", 0},
      {".jpg,", {}, "", 2},
      {"jpg", {"-q"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    TempDir dest;
    std::vector<std::string> args = {
        "hunt", site.Url("/g2.html"), "--dest", dest.Path(), "--extensions", c.list, "--store"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto result = RunCli(args, "", kEnglish);
    EXPECT_EQ(result.status, 0) << result.err;
    if (c.warning.empty()) {
      // Compared whole, so neither a warning nor anything else may be written.
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_TRUE(Contains(result.err, "glanoir-cli hunt: warning: ")) << result.err;
      EXPECT_TRUE(Contains(result.err, c.warning)) << result.err;
    }
    ASSERT_FALSE(result.out.empty());
    // Without --kind only the page named is loaded, although it links to others: 1 page, not 3.
    EXPECT_EQ(Lines(result.out).back(),
              "pages: 1 loaded, 0 failed; images: " + std::to_string(c.stored) +
                  " stored, 0 failed; thumbnails: 0");
  }
}

// The same hunt in text and in JSON form: text stays as it was, JSON gives one object per
// line, the failed load included.
TEST(HuntUsersCli, JsonRecordsOfAHunt) {
  GallerySite site;
  // Each form gets its own folder, so the second run cannot find the first one's picture, and the
  // expected lines are built anew with that folder's path.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    TempDir dest;
    std::vector<std::string> args = {"hunt",   "--kind",    "images", site.Url("/broken.html"),
                                     "--dest", dest.Path(), "--store"};
    if (json) args.push_back("--json");
    auto result = RunCli(args, "", kEnglish);
    // One failed picture is enough for status 1, even though the other was stored.
    EXPECT_EQ(result.status, 1) << "a picture failed";
    const std::string gone = site.Url("/p/gone.jpg");
    // The error goes to standard error in both forms; the JSON record comes in addition to it.
    EXPECT_TRUE(Contains(result.err, "cannot load " + gone + ": HTTP 404")) << result.err;
    // The address and the path are put into the JSON as they are, which holds as long as they
    // contain no quote or backslash. The failed record is expected before the stored one, although
    // the page names ok.jpg first.
    const std::vector<std::string> expected =
        json
            ? std::vector<
                  std::string>{"{\"type\":\"failed\",\"url\":\"" + gone +
                                   "\",\"reason\":\"HTTP 404\"}",
                               "{\"type\":\"stored\",\"path\":\"" + dest.File("000/ok.jpg") + "\"}",
                               "{\"type\":\"summary\",\"pages_loaded\":1,\"pages_failed\":0,"
                               "\"images_stored\":1,\"images_failed\":1,\"thumbnails\":0}"}
            : std::vector<std::string>{
                  dest.File("000/ok.jpg"),
                  "pages: 1 loaded, 0 failed; images: 1 stored, 1 failed; thumbnails: 0"};
    EXPECT_EQ(Lines(result.out), expected);
  }
}

// Off a terminal: nothing but errors unless asked; --progress gives the phase's line with
// its total, -v a line per transfer, -q only the errors.
TEST(HuntUsersCli, HowChattyAHuntIs) {
  GallerySite site;
  const std::string slow = site.Url("/slow.html");
  const struct {
    const char* name;
    std::vector<std::string> flags;
    bool progress;
    bool transfers;
  } cases[] = {
      {"plain", {}, false, false},
      {"progress", {"--progress"}, true, false},
      {"verbose", {"-v"}, false, true},
      {"verbose, long form", {"--verbose"}, false, true},
      {"quiet wins", {"-q", "--progress", "-v"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dest;
    // One job at a time: the six pictures then need at least 6 x 300 ms, about 1.8 s.
    std::vector<std::string> args = {"hunt",      "--kind",  "images", slow, "--dest",
                                     dest.Path(), "--store", "--jobs", "1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto result = RunCli(args, "", kEnglish);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out).back(),
              "pages: 1 loaded, 0 failed; images: 6 stored, 0 failed; thumbnails: 0");
    const std::vector<std::string> err = Lines(result.err);
    std::vector<std::string> progress, transfers;
    // Lines are told apart by how they begin: "pictures " for progress, the site's address for a
    // transfer. A line of another kind lands in neither list and is caught only where standard
    // error must be empty.
    for (const std::string& line : err) {
      if (line.rfind("pictures ", 0) == 0) progress.push_back(line);
      if (line.rfind(site.Url("/"), 0) == 0) transfers.push_back(line);
    }
    EXPECT_EQ(!progress.empty(), c.progress) << result.err;
    // The check above does not stop the test when it fails, so the list is tested again before
    // front() and back().
    if (c.progress && !progress.empty()) {
      // The total has to be known from the first line shown, not only from the last.
      EXPECT_TRUE(Contains(progress.front(), " / 6")) << progress.front();
      // rfind from position 0 gives 0 only if the line starts with this text; more may follow it.
      EXPECT_EQ(progress.back().rfind("pictures 6 / 6", 0), 0u) << progress.back();
      EXPECT_FALSE(Contains(result.err, "\r")) << "no line control off a terminal";
    }
    if (c.transfers) {
      // Seven transfers: the page itself and its six pictures.
      EXPECT_EQ(transfers.size(), 7u) << result.err;
      EXPECT_TRUE(Contains(result.err, slow + ": ok\n")) << result.err;
      EXPECT_TRUE(Contains(result.err, site.Url("/p/slow5.jpg") + ": ok\n")) << result.err;
    } else {
      EXPECT_TRUE(transfers.empty()) << result.err;
    }
    // Covers the plain row and the one where -q is given along with --progress and -v.
    if (!c.progress && !c.transfers) {
      EXPECT_EQ(result.err, "");
    }
  }
  // Quiet keeps the errors.
  TempDir dest;
  // The site has no route for this page, so its load fails.
  auto failed = RunCli({"hunt", site.Url("/none.html"), "--dest", dest.Path(), "-q"}, "", kEnglish);
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(Contains(failed.err, "cannot load " + site.Url("/none.html"))) << failed.err;
}

// The help lists the kinds, the inclusion rule and the columns, in both languages.
TEST(HuntUsersCli, HelpInBothLanguages) {
  // The column names are the same in both rows: the help translates its sentences but not the
  // field names that scripts read.
  const struct {
    const char* language;
    std::vector<std::string> parts;
  } cases[] = {
      {"en",
       {"site    every page of the site", "exactly two lines let pass", "equal to one of them",
        "summary  pages_loaded pages_failed images_stored images_failed thumbnails",
        "failed   url reason", "-q|--quiet"}},
      {"fr",
       {"site    chaque page du site", "deux lignes exactement", "égal à l'une d'elles",
        "summary  pages_loaded pages_failed images_stored images_failed thumbnails",
        "failed   url reason", "-q|--quiet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is passed in place of kEnglish, as GLANOIR_LANGUAGE=en or GLANOIR_LANGUAGE=fr.
    auto result = RunCli({"hunt", "--help"}, "", {std::string("GLANOIR_LANGUAGE=") + c.language});
    EXPECT_EQ(result.status, 0);
    for (const std::string& part : c.parts) EXPECT_TRUE(Contains(result.out, part)) << part;
  }
}

}  // namespace
}  // namespace glanoir
