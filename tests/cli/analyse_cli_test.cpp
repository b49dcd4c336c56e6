/*
 * Runs the command-line tool on small HTML pages and compares its exit status and output with
 * exact text. A page reaches the tool on standard input, named by a lone dash, or as a file on
 * disk. An entry is one output line of link address, thumbnail address and link text, parted by
 * tabs. Usage errors must give status 2 and a missing page 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/clirun.h"

namespace glanoir {
namespace {

using testing::RunCli;
using namespace std::string_literals;

// PICS/ONE.JPG repeats pics/one.jpg but for its case, and no expected output holds it. The
// upper-case tag, the single quotes and the raw tab and newline inside link texts are there to be
// parsed, so keep them when editing.
const char kGallery[] =
    "<html><body>\n"
    "<a href=\"pics/one.jpg\"><img src=\"thumbs/one.jpg\">First\tone</a>\n"
    "<a href=\"/top/two.JPG\"><IMG SRC=\"../thumbs/two.gif\"></a>\n"
    "<a href=\"three.jpg\">no thumbnail</a>\n"
    "<a href=\"PICS/ONE.JPG\"><img src=\"x.jpg\">again</a>\n"
    "<a href=\"next.html\"><img src=\"t.png\">Next\npage</a>\n"
    "<img src=\"free.jpg\"> <img src='free.gif'>\n"
    "</body></html>\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(AnalyseCli, PrintsEntriesAsEscapedTabSeparatedLines) {
  // Relative addresses resolve against this one: pics/one.jpg lands under /d/, while
  // ../thumbs/two.gif climbs out of it to /thumbs/two.gif.
  const std::string url = "http://site.test/d/page.html";
  // With --select the link text comes out in lower case, so First is expected as first in that
  // row.
  const Case cases[] = {
      {"links with thumbnails",
       {"analyse", "--url", url, "--filter", ".jpg,.jpeg,", "--links", "--thumbnail-required", "-"},
       0,
       "http://site.test/d/pics/one.jpg\thttp://site.test/d/thumbs/one.jpg\tFirst\\tone\n"
       "http://site.test/top/two.JPG\thttp://site.test/thumbs/two.gif\t\n"},
      {"any link, every extension",
       {"analyse", "--url", url, "--links", "-"},
       0,
       "http://site.test/d/pics/one.jpg\thttp://site.test/d/thumbs/one.jpg\tFirst\\tone\n"
       "http://site.test/top/two.JPG\thttp://site.test/thumbs/two.gif\t\n"
       "http://site.test/d/three.jpg\t\tno thumbnail\n"
       "http://site.test/d/next.html\t\tNext\\npage\n"},
      {"free images: images inside links are not free, even when links are not collected",
       {"analyse", "--url", url, "--filter", ".jpg,.jpeg,.gif,", "--free-images", "-"},
       0,
       "http://site.test/d/free.jpg\t\t\n"
       "http://site.test/d/free.gif\t\t\n"},
      {"links and free images: images inside links are thumbnails only",
       {"analyse", "--url", url, "--filter", ".jpg,.jpeg,.gif,", "--links", "--free-images", "-"},
       0,
       "http://site.test/d/pics/one.jpg\thttp://site.test/d/thumbs/one.jpg\tFirst\\tone\n"
       "http://site.test/top/two.JPG\thttp://site.test/thumbs/two.gif\t\n"
       "http://site.test/d/three.jpg\t\tno thumbnail\n"
       "http://site.test/d/free.jpg\t\t\n"
       "http://site.test/d/free.gif\t\t\n"},
      {"selection by link text",
       {"analyse", "--url", url, "--links", "--select", "--include", "first\tone", "-"},
       0,
       "http://site.test/d/pics/one.jpg\thttp://site.test/d/thumbs/one.jpg\tfirst\\tone\n"},
      {"selection with exclusion",
       {"analyse", "--url", url, "--links", "--select", "--exclude", "one", "--exclude", "next",
        "-"},
       0,
       "http://site.test/top/two.JPG\thttp://site.test/thumbs/two.gif\t\n"
       "http://site.test/d/three.jpg\t\tno thumbnail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = RunCli(c.args, kGallery);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(AnalyseCli, SelectUnwrapsIndirectAndGalleryLinks) {
  const std::string page =
      "<html><a href=\"http://a.test/go?u=http://b.test/x.html\">x</a>"
      "<a href=\"http://c.test/tgp.php?a=1&b=2&c=3&amp;e.test/gal/index.html\">y</a></html>";
  auto result = RunCli({"analyse", "--links", "--select", "--indirect", "-"}, page);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "http://b.test/x.html\t\tx\nhttp://e.test/gal/index.html\t\ty\n");
}

TEST(AnalyseCli, ReadsAFileAsRawBytes) {
  const std::string path = ::testing::TempDir() + "/glanoir-analyse-page.html";
  // The s suffix keeps the NUL inside the literal, where a plain C string would end. The temporary
  // stream is destroyed at the end of this statement, so the file is flushed and closed before the
  // tool opens it.
  std::ofstream(path, std::ios::binary) << "<a href=\"caf\xE9.jpg\">\0x</a>"s;
  auto result = RunCli({"analyse", "--links", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "caf\xE9.jpg\t\t\0x\n"s);
  std::filesystem::remove(path);
}

TEST(AnalyseCli, BadUsageExitsWithTwo) {
  // --include and --indirect are refused here for want of --select, which goes with them in the
  // tests above.
  const std::vector<std::vector<std::string>> cases = {
      {"analyse"},          {"analyse", "a.html", "b.html"},    {"analyse", "--bogus", "-"},
      {"analyse", "--url"}, {"analyse", "--include", "x", "-"}, {"analyse", "--indirect", "-"},
      {"no-such-command"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    auto result = RunCli(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
  auto missing = RunCli({"analyse", "/nonexistent/page.html"});
  EXPECT_EQ(missing.status, 1);
  auto help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("glanoir-cli analyse"), std::string::npos);
}

}  // namespace
}  // namespace glanoir
