/*
 * Runs the hunt, show and demo commands of the tool against small HTTP servers held by the tests,
 * and checks the exit status, both output streams and the files left on disk. HuntSite serves the
 * ordinary pages and the slow pictures; a separate server sends bodies that never end or go
 * silent. Several tests work in two steps: one run stores pictures or saves a hunt file, then
 * another reads that file back with show or hunt --open. The expected counts follow from the links
 * and thumbnails in the served pages, so a change to a page changes the summaries too.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "engine/huntfile.h"
#include "platform/picturecodec.h"
#include "support/fileuti.h"
#include "support/scramble.h"
#include "tests/cli/clirun.h"
#include "tests/common/rawhunt.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;

// The result depends on the shade alone, so a test can make the bytes again and compare them with
// a stored file.
std::string Jpeg(int shade) { return testing::SolidJpeg(shade); }

// A site with two gallery pages, a list of them, a page of large pictures, and
// pictures that can be made slow.
class HuntSite {
 public:
  HuntSite()
      : server_([](httplib::Server& s) {
          // The digit in the address names the pictures: g1.html links to 1a, 1b and 1c. Only the
          // first two have a thumbnail, which is why an ordinary hunt stores two pictures and one
          // with --any-link three.
          s.Get(
              R"(/g(\d)\.html)", [](const httplib::Request& request, httplib::Response& response) {
                const std::string g = request.matches[1];
                response.set_content("<html><a href=\"p/" + g + "a.jpg\"><img src=\"t/" + g +
                                         "a.jpg\">A</a><a href=\"p/" + g + "b.jpg\"><img src=\"t/" +
                                         g + "b.jpg\">B</a><a href=\"p/" + g +
                                         "c.jpg\">no thumbnail</a></html>",
                                     "text/html");
              });
          // The link texts matter as well as the addresses: --include hills has to keep g2.html
          // and drop g1.html, although the case differs.
          s.Get("/list.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><a href=\"g1.html\">Sea</a><a href=\"g2.html\">Hills</a></html>",
                "text/html");
          });
          s.Get("/large.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><img src=\"p/L1.jpg\"><img src=\"p/L2.jpg\"></html>",
                                 "text/html");
          });
          // One route serves pictures and thumbnails. The first character of the name is the
          // shade, so 1a.jpg is Jpeg('1') under both p and t.
          s.Get(R"(/(p|t)/(\w+)\.jpg)", [](const httplib::Request& request,
                                           httplib::Response& response) {
            if (request.matches[2].str().rfind("slow", 0) == 0) {
              // Longer than the six seconds the interruption test allows, so a tool that waited
              // for its transfers would be caught.
              std::this_thread::sleep_for(std::chrono::seconds(8));
            }
            response.set_content(Jpeg(static_cast<int>(request.matches[2].str()[0])), "image/jpeg");
          });
          // Only the first link has a thumbnail, so a page to pages hunt follows large.html and
          // leaves list.html alone.
          s.Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "<html><a href=\"large.html\"><img src=\"t/x.jpg\"></a>"
                "<a href=\"list.html\">no thumbnail</a></html>",
                "text/html");
          });
          // Eight pictures, more than the two jobs of the interruption test, so that some are
          // still waiting when the signal comes.
          s.Get("/slow.html", [](const httplib::Request&, httplib::Response& response) {
            std::string text = "<html>";
            for (int i = 0; i < 8; ++i) text += "<img src=\"p/slow" + std::to_string(i) + ".jpg\">";
            response.set_content(text + "</html>", "text/html");
          });
        }) {}
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  TestServer server_;
};

// Follows one hunt through its whole life: stored on disk, saved to a file, shown, then opened and
// stored again.
TEST(HuntCli, NormalHuntStoresTheLinkedPicturesAndSavesTheHunt) {
  HuntSite site;
  TempDir dest;
  const std::string file = dest.File("sea.glane");
  auto result = RunCli({"hunt", site.Url("/g1.html"), "--dest", dest.Path(), "--thumbnails",
                        "--store", "--jobs", "2", "--save", file});
  ASSERT_EQ(result.status, 0) << result.err;
  // The whole output is compared: one line per stored picture in page order, then the summary.
  // 1c.jpg is missing because its link has no thumbnail.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                dest.File("000/1a.jpg"), dest.File("000/1b.jpg"),
                "pages: 1 loaded, 0 failed; images: 2 stored, 0 failed; thumbnails: 2"}));
  // The stored file must be byte for byte what the server sent.
  EXPECT_EQ(ReadFile(dest.File("000/1a.jpg")), Jpeg('1'));
  EXPECT_FALSE(fs::exists(dest.File("000/index.html")));
  EXPECT_FALSE(fs::exists(dest.File("000/t"))) << "thumbnails are not kept by default";

  auto shown = RunCli({"show", file});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::vector<std::string> lines = Lines(shown.out);
  // Seven header lines, one node for the page and one for each of the two pictures. Fatal, because
  // the lines are read by position below.
  ASSERT_EQ(lines.size(), 10u) << shown.out;
  EXPECT_EQ(lines[0], "version\t8");
  EXPECT_EQ(lines[2], "password\tnone");
  EXPECT_EQ(lines[3], "destination\t" + dest.Path());
  EXPECT_EQ(lines[5], "address\t" + site.Url("/g1.html"));
  // The fixed fields take 24 characters and the start of the address six more, which makes the 30
  // compared.
  EXPECT_EQ(lines[7].substr(0, 30), "node\t1\tpage\t0000FF00\t0\t\t" + site.Url("/").substr(0, 6));
  EXPECT_NE(lines[8].find("\t" + site.Url("/t/1a.jpg") + "\t\t"), std::string::npos) << lines[8];
  // The thumbnail is stored with the hunt: its size is not zero.
  EXPECT_EQ(lines[8].substr(0, 25), "node\t2\timage\t0000FF00\t0\t\t");
  // The line ends in a tab, the thumbnail size, a tab and 0. Searching backwards from the third
  // character from the end skips the last tab and finds the one before the size, so the piece
  // compared holds the last two fields.
  EXPECT_NE(lines[8].substr(lines[8].rfind('\t', lines[8].size() - 3)), "\t0\t0");

  // Opening the saved hunt and storing again finds everything done.
  auto again = RunCli({"hunt", "--open", file, "--store"});
  ASSERT_EQ(again.status, 0) << again.err;
  // The second run is given neither address nor destination; both come from the saved file. The
  // counts must match the first run's.
  EXPECT_EQ(Lines(again.out).back(),
            "pages: 1 loaded, 0 failed; images: 2 stored, 0 failed; thumbnails: 2");
}

// The rows share one site, but each has its own destination, so no row finds pictures stored by
// another.
TEST(HuntCli, EachKindOfAnalysis) {
  HuntSite site;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string summary;
  };
  // The summaries can be worked out from the pages. A list hunt loads the list and two galleries,
  // three pages, and stores two pictures from each, four in all. With the inclusion one gallery is
  // left: two pages and two pictures. The site row has no --store and so stores nothing.
  const Case cases[] = {
      {"large images",
       {"--kind", "images", site.Url("/large.html"), "--store"},
       "pages: 1 loaded, 0 failed; images: 2 stored, 0 failed; thumbnails: 0"},
      {"any link",
       {site.Url("/g2.html"), "--any-link", "--store"},
       "pages: 1 loaded, 0 failed; images: 3 stored, 0 failed; thumbnails: 0"},
      {"list of galleries",
       {"--kind", "list", site.Url("/list.html"), "--store"},
       // The list page itself is loaded, then goes to the bin.
       "pages: 3 loaded, 0 failed; images: 4 stored, 0 failed; thumbnails: 0"},
      {"list with inclusion",
       {"--kind", "list", site.Url("/list.html"), "--include", "hills", "--store"},
       "pages: 2 loaded, 0 failed; images: 2 stored, 0 failed; thumbnails: 0"},
      // Page to pages: the linked page (with a thumbnail) is loaded, then its pictures.
      {"page to pages",
       {"--kind", "pages", site.Url("/index.html"), "--store"},
       "pages: 2 loaded, 0 failed; images: 2 stored, 0 failed; thumbnails: 0"},
      {"site",
       {"--kind", "site", site.Url("/list.html")},
       "pages: 3 loaded, 0 failed; images: 0 stored, 0 failed; thumbnails: 0"},
      {"missing page",
       {site.Url("/none.html")},
       "pages: 0 loaded, 1 failed; images: 0 stored, 0 failed; thumbnails: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dest;
    std::vector<std::string> args = {"hunt", "--dest", dest.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = RunCli(args);
    // The site has no route for none.html, so its only page fails to load and the run must exit
    // with 1. The other rows load all they ask for and exit with 0.
    EXPECT_EQ(result.status, std::string(c.name) == "missing page" ? 1 : 0) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(Lines(result.out).back(), c.summary);
  }
}

// Interrupts a hunt during its downloads, once with each signal, and checks that it ends soon,
// reports what happened, saves the hunt and leaves no partial file.
TEST(HuntCli, CtrlCStopsPromptlyAndStillSaves) {
  HuntSite site;
  const struct {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  // The statuses are 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and
  // gives 143.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    TempDir dest;
    const std::string file = dest.File("stopped.glane");
    const auto start = std::chrono::steady_clock::now();
    auto result = RunCli({"hunt", "--kind", "images", site.Url("/slow.html"), "--dest", dest.Path(),
                          "--store", "--jobs", "2", "--save", file},
                         "", {}, 1500, {}, c.signal_number);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(6)) << "the pictures take 8 s each";
    // Zero means the tool handled the signal and exited by itself. Had the signal killed it, there
    // would be no summary and no saved hunt.
    EXPECT_EQ(result.killed_by, 0) << "the tool ends by itself";
    EXPECT_EQ(result.status, c.status);
    // The two transfers under way were stopped; the other pictures were never asked for.
    EXPECT_EQ(Lines(result.out).back(),
              "pages: 1 loaded, 0 failed; images: 0 stored, 2 failed; thumbnails: 0");
    auto shown = RunCli({"show", file});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // Seven header lines and the page, then the eight pictures: those never asked for must be in
    // the saved hunt too.
    EXPECT_EQ(Lines(shown.out).size(), 8u + 8u);
    for (const auto& entry : fs::recursive_directory_iterator(dest.Path())) {
      // A .part file here would be a transfer that was cut off and not cleared away.
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
      if (entry.is_regular_file()) {
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
      }
    }
  }
}

// Servers that never end a body, or go silent: each transfer fails at its limit with its
// reason, the hunt exits 1 after its summary, and only complete pictures are left.
TEST(HuntCli, HostileServersFailAtTheirLimitsWithTheirReasons) {
  const TestServer hostile([](httplib::Server& s) {
    // Makes a handler for the given content type. The type is captured by value in both lambdas,
    // because the inner one runs after the handler has returned; the pointers passed in are string
    // literals, which last for the whole program.
    const auto endless = [](const char* type) {
      return [type](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(type, [](size_t, httplib::DataSink& sink) {
          const std::string block(64 * 1024, 'x');
          // 1024 blocks of 64 KB. The 1 MB limits set below are reached after 16 of them, so a
          // client that keeps to its limit never sees the end.
          for (int i = 0; i < 1024; ++i) {  // bounded: 64 MB at most
            // A failed write means the client has closed the connection, so sending stops there.
            if (!sink.write(block.data(), block.size())) return false;
          }
          return false;
        });
      };
    };
    s.Get("/big.html", endless("text/html"));
    s.Get("/p/endless.jpg", endless("image/jpeg"));
    // One good picture between two failures to come, to show that a failed transfer does not stop
    // the others.
    s.Get("/mixed.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<html><img src=\"p/ok.jpg\"><img src=\"p/endless.jpg\"><img src=\"p/stall.jpg\"></html>",
          "text/html");
    });
    s.Get("/p/ok.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Jpeg(7), "image/jpeg");
    });
    // Announces 1000 bytes, sends ten, then nothing for three seconds.
    s.Get("/p/stall.jpg", [](const httplib::Request&, httplib::Response& response) {
      // The announced length lets the client tell that ten bytes are not the whole picture.
      response.set_content_provider(1000, "image/jpeg",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write("0123456789", 10);
                                      // Must stay longer than the --timeout of 1 s used below, or
                                      // the silence would not count as a stall.
                                      std::this_thread::sleep_for(std::chrono::seconds(3));
                                      return false;
                                    });
    });
  });
  ASSERT_TRUE(hostile.Running());
  // The reasons are compared word for word, so the language of the messages is fixed.
  const std::vector<std::string> english = {"GLANOIR_LANGUAGE=en"};
  {
    SCOPED_TRACE("a page that never ends");
    TempDir dest;
    // Only the page limit is lowered here; the failure must name it in megabytes, as it was given.
    auto result =
        RunCli({"hunt", hostile.Url("/big.html"), "--dest", dest.Path(), "--max-page-size", "1"},
               "", english);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(
        result.err.find("cannot load " + hostile.Url("/big.html") + ": page larger than 1 MB"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(Lines(result.out).back(),
              "pages: 0 loaded, 1 failed; images: 0 stored, 0 failed; thumbnails: 0");
  }
  {
    SCOPED_TRACE("pictures that never end or stall");
    TempDir dest;
    const auto start = std::chrono::steady_clock::now();
    // Each bad picture meets its own limit: the endless one passes 1 MB, the stalled one sends
    // nothing for 1 s.
    auto result = RunCli({"hunt", "--kind", "images", hostile.Url("/mixed.html"), "--dest",
                          dest.Path(), "--store", "--max-picture-size", "1", "--timeout", "1"},
                         "", english);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(result.status, 1);
    // A failed picture gets no line on standard output, only its place in the count; its address
    // and reason go to standard error.
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{
                  dest.File("000/ok.jpg"),
                  "pages: 1 loaded, 0 failed; images: 1 stored, 2 failed; thumbnails: 0"}));
    EXPECT_NE(result.err.find(hostile.Url("/p/endless.jpg") + ": picture larger than 1 MB"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(hostile.Url("/p/stall.jpg") + ": no data for 1 s"), std::string::npos)
        << result.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dest.File("000"))) {
      left.push_back(entry.path().filename().string());
    }
    // The folder is listed whole, so a truncated picture or a leftover temporary file would fail
    // here whatever its name.
    EXPECT_EQ(left, std::vector<std::string>{"ok.jpg"});
  }
}

// A picture deleted after the hunt was saved is not reported as stored when it is read back.
TEST(HuntCli, APictureMissingOnDiskIsNotCountedAsStored) {
  HuntSite site;
  TempDir dest;
  const std::string file = dest.File("sea.glane");
  ASSERT_EQ(RunCli({"hunt", site.Url("/g1.html"), "--dest", dest.Path(), "--store", "--save", file})
                .status,
            0);
  // remove returns true only if the file was there, so this also proves that the first run stored
  // it.
  ASSERT_TRUE(fs::remove(dest.File("000/1a.jpg")));
  auto again = RunCli({"hunt", "--open", file});
  EXPECT_EQ(again.status, 0) << again.err;
  // Without --store no path is printed. Of the two pictures stored before, only 1b.jpg still has
  // its file, hence one.
  EXPECT_EQ(Lines(again.out),
            (std::vector<std::string>{
                "pages: 1 loaded, 0 failed; images: 1 stored, 0 failed; thumbnails: 0"}));
  auto stored = RunCli({"hunt", "--open", file, "--store"});
  // 1b.jpg comes first because 1a.jpg, whose file is gone, is not listed ahead of it.
  EXPECT_EQ(Lines(stored.out).front(), dest.File("000/1b.jpg"));
}

// The password goes in through the environment. Without the right one, both commands that read the
// hunt must refuse it with the same message.
TEST(HuntCli, AProtectedHuntOpensOnlyWithItsPassword) {
  HuntSite site;
  TempDir dest;
  const std::string file = dest.File("secret.glane");
  ASSERT_EQ(RunCli({"hunt", site.Url("/g1.html"), "--dest", dest.Path(), "--save", file}, "",
                   {"GLANOIR_HUNT_PASSWORD=sesame"})
                .status,
            0);
  // show gets no password here and must still say that one is set.
  EXPECT_EQ(Lines(RunCli({"show", file}).out)[2], "password\tset");
  EXPECT_EQ(ReadFile(file).find("sesame"), std::string::npos) << "never stored in the clear";
  const struct {
    std::vector<std::string> env;
    int status;
  } cases[] = {
      {{}, 1}, {{"GLANOIR_HUNT_PASSWORD=wrong"}, 1}, {{"GLANOIR_HUNT_PASSWORD=sesame"}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "no password" : c.env[0]);
    // The hunt file is read by two separate commands, and each must ask for the password.
    for (const char* command : {"hunt", "collection"}) {
      const std::vector<std::string> args =
          std::string(command) == "hunt"
              ? std::vector<std::string>{"hunt", "--open", file}
              : std::vector<std::string>{"collection", "match", file, dest.File("none.idx")};
      // The message is checked in English; the run's language is French unless told.
      std::vector<std::string> env = c.env;
      env.push_back("GLANOIR_LANGUAGE=en");
      const auto result = RunCli(args, "", env);
      if (c.status == 1) {
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.err.find("protected by a password"), std::string::npos) << command;
      } else {
        // Only the message is checked, not the status: none.idx was never made, so collection
        // match may still fail for that reason once the password is accepted.
        EXPECT_EQ(result.err.find("protected by a password"), std::string::npos) << command;
      }
    }
  }
}

// Errors in the command line exit with 2, which keeps them apart from the 1 of a run that fails.
TEST(HuntCli, BadUsage) {
  // The first two cases lack an address or a destination. The later hunt cases have both and spoil
  // one option each, so the status can only come from that option.
  const std::vector<std::vector<std::string>> cases = {
      {"hunt"},
      {"hunt", "http://a.test/"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--kind", "other"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--jobs", "0"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--proxy", "host:notaport"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--timeout", "-1"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--max-page-size", "big"},
      {"hunt", "http://a.test/", "--dest", "/tmp", "--max-picture-size", ""},
      {"show"},
      {"demo", "extra"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    auto result = RunCli(args);
    EXPECT_EQ(result.status, 2) << result.err;
  }
  // The command line is correct here and only the file is absent, so the status is 1 and not 2.
  auto missing = RunCli({"show", "/nonexistent.glane"});
  EXPECT_EQ(missing.status, 1);
}

// A hunt file of one page whose pictures carry the given thumbnails (address and bytes),
// whatever those bytes are, as an older or a damaged file may hold them.
void WriteHuntWithThumbnails(const std::string& path, const std::string& destination,
                             const std::vector<std::pair<std::string, std::string>>& thumbnails) {
  // Pictures are numbered from 1 in the order given, so the first pair becomes 1.jpg.
  std::vector<testing::RawPicture> pictures;
  int n = 0;
  for (const auto& [thumbnail, bytes] : thumbnails) {
    pictures.push_back({"http://a.test/" + std::to_string(++n) + ".jpg", thumbnail, bytes});
  }
  // A failed ASSERT returns from this helper only; the calling test goes on and then fails on what
  // it reads from the file.
  ASSERT_TRUE(testing::WriteRawGalleryHunt(path, destination, "http://a.test/g.html", pictures));
}

// show prints what the file holds without decoding a thumbnail: bytes that are no
// picture print like any others and draw no complaint.
TEST(HuntCli, ShowLeavesThumbnailsUndecoded) {
  TempDir dest;
  const std::string file = dest.File("odd.glane");
  const std::string garbage(4000, 'x');
  const std::string cut = Jpeg(9).substr(0, 200);  // a header, then nothing
  WriteHuntWithThumbnails(file, dest.Path(),
                          {{"http://a.test/t/1.jpg", garbage},
                           {"http://a.test/t/2.jpg", Jpeg(7)},
                           {"http://a.test/t/3.gif", cut}});
  auto shown = RunCli({"show", file});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  const std::vector<std::string> lines = Lines(shown.out);
  // Seven header lines, the page and its three pictures.
  ASSERT_EQ(lines.size(), 11u) << shown.out;
  // The field before the last is the size of the stored thumbnail: 0 for the page, then 4000, the
  // size of Jpeg(7), and 200. The sizes must be exact even for bytes that are no picture.
  EXPECT_EQ(lines[7], "node\t1\tpage\t0000000F\t0\t\thttp://a.test/g.html\t\t\t0\t0");
  EXPECT_EQ(lines[8],
            "node\t2\timage\t0000000F\t0\t\thttp://a.test/1.jpg\thttp://a.test/t/1.jpg\t\t4000\t0");
  EXPECT_EQ(lines[9],
            "node\t2\timage\t0000000F\t0\t\thttp://a.test/2.jpg\thttp://a.test/t/2.jpg\t\t" +
                std::to_string(Jpeg(7).size()) + "\t0");
  EXPECT_EQ(lines[10],
            "node\t2\timage\t0000000F\t0\t\thttp://a.test/3.jpg\thttp://a.test/t/3.gif\t\t200\t0");

  // Opening the hunt counts the one thumbnail whose headers make sense.
  auto opened = RunCli({"hunt", "--open", file});
  EXPECT_EQ(opened.status, 0) << opened.err;
  ASSERT_FALSE(opened.out.empty());
  EXPECT_EQ(Lines(opened.out).back(),
            "pages: 0 loaded, 0 failed; images: 0 stored, 0 failed; thumbnails: 1");
}

// The demo needs no address and no server from the test. The summary is searched for anywhere in
// the output, so other lines may stand around it.
TEST(DemoCli, HuntsItsOwnGallery) {
  TempDir dest;
  auto result = RunCli({"demo", "--dest", dest.Path()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("pages: 1 loaded, 0 failed; images: 6 stored, 0 failed; thumbnails: 6"),
            std::string::npos)
      << result.out;
  // Shows that the pictures counted in the summary really reach the given destination, under the
  // same 000 folder as in an ordinary hunt.
  EXPECT_TRUE(fs::exists(dest.File("000/seaside06.gif")));
}

}  // namespace
}  // namespace glanoir
