/*
 * Pins down which links and images a page analysis collects and how a collected link is then
 * selected or unwrapped. Most tests are tables: a row gives markup or an address with its options,
 * and the loop below compares the complete outcome, so a surplus entry fails as well as a missing
 * one. The analysis appends to parallel lists that may already hold entries, and several tests
 * fill them beforehand to show which earlier entries count as duplicates. A randomised test
 * repeats this over many pages against a simple model. The selection and unwrapping functions are
 * tested directly, without a page.
 */
#include "engine/httpanalyse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/ansiext.h"
#include "support/console.h"
#include "tests/engine/analysis_testutil.h"

namespace glanoir {
namespace {

using namespace analysis_testing;

// One row of the link table. The expected entries are the whole list in page order, each as
// target, thumbnail and link text.
struct LinkCase {
  const char* name;
  std::string_view page;
  Mode mode;
  std::vector<Entry> expected;
};

// Covers how tags, attributes and quotes are read, how addresses are resolved, and which links are
// kept. Rows with an empty mode use the default one, which takes page addresses and unwraps url=
// parameters; the named modes below change one condition at a time.
TEST(AnalysePageTest, LinksFollowTheTagRules) {
  // Folder of the page under test. A relative value is expected with this in front, while
  // "/x/y.html" goes after the site root and "../up.html" one folder up.
  const std::string d = "http://s.com/d/";
  Mode images;
  images.filter = ".jpg,.gif,";
  Mode any;
  // An empty filter accepts any address, even a mailto: one, which the default filter turns away.
  any.filter = "";
  Mode required = images;
  required.thumbnail_required = true;
  // This page address has no folder part, so the unwrapped "x.com/p.jpg" must come back with
  // nothing put in front.
  Mode bare_page = any;
  bare_page.url = "index";

  // Some rows depend on what happens between two tags. In "unclosed link dropped by the next one",
  // the second address replaces a.html and the text restarts, leaving only b.html with "y". An
  // anchor without an address changes nothing, so "x" and "y" join into "xy". In "same target in
  // other case once", a.HTML is dropped together with t2.jpg and "second", because the first entry
  // is never updated. Thumbnails work the other way round: the latest image inside the link wins,
  // even when it has no address or an extension outside the filter, and then clears the earlier
  // one.
  const LinkCase cases[] = {
      {"address attribute in capitals", "<A HREF=\"a.html\">A</A>", {}, {{d + "a.html", "", "A"}}},
      {"address attribute in small letters",
       "<a href=\"a.html\">x</a>",
       {},
       {{d + "a.html", "", "x"}}},
      {"mixed case is not found", "<a Href=\"a.html\">x</a>", {}, {}},
      {"a space before the equals sign is not found", "<a href =\"a.html\">x</a>", {}, {}},
      {"the capital form wins",
       "<a href=\"low.html\" HREF=\"up.html\">t</a>",
       {},
       {{d + "up.html", "", "t"}}},
      {"unquoted value", "<a href=a.html>x</a>", {}, {{d + "a.html", "", "x"}}},
      {"apostrophe in link text", "<a href=\"a.html\">it's</a>", {}, {{d + "a.html", "", "it's"}}},
      {"double-quoted run left out of link text",
       "<a href=\"a.html\">say \"hi\" now</a>",
       {},
       {{d + "a.html", "", "say  now"}}},
      {"line breaks kept in link text",
       "<a href=\"a.html\">l1\r\nl2</a>",
       {},
       {{d + "a.html", "", "l1\r\nl2"}}},
      {"backslash hides the next character",
       "<a href=\"a.html\">a\\<b</a>",
       {},
       {{d + "a.html", "", "ab"}}},
      {"greater-than left out of link text",
       "<a href=\"a.html\">1 > 0</a>",
       {},
       {{d + "a.html", "", "1  0"}}},
      {"quoted greater-than does not end the tag",
       "<a title=\"x>y\" href=\"a.html\">t</a>",
       {},
       {{d + "a.html", "", "t"}}},
      {"relative value in the page's folder",
       "<a href=\"page2.html\">t</a>",
       {},
       {{d + "page2.html", "", "t"}}},
      {"slash value after the site root",
       "<a href=\"/x/y.html\">t</a>",
       {},
       {{"http://s.com/x/y.html", "", "t"}}},
      {"dot-dot value in the parent folder",
       "<a href=\"../up.html\">t</a>",
       {},
       {{"http://s.com/up.html", "", "t"}}},
      {"mail link fails the filter", "<a href=\"mailto:me@s.com\">m</a>", {}, {}},
      {"mail link stays as written",
       "<a href=\"mailto:me@s.com\">m</a>",
       any,
       {{"mailto:me@s.com", "", "m"}}},
      {"fragment after the page name passes",
       "<a href=\"a.html#top\">t</a>",
       {},
       {{d + "a.html#top", "", "t"}}},
      {"query after the page name fails", "<a href=\"a.html?x=1\">t</a>", {}, {}},
      {"url= parameter unwrapped for pages",
       "<a href=\"/go.php?url=http://o.com/p.html&id=3\">t</a>",
       {},
       {{"http://o.com/p.html", "", "t"}}},
      {"url= target counts whatever its extension",
       "<a href=\"/go.php?url=http://o.com/list&id=3\">t</a>",
       {},
       {{"http://o.com/list", "", "t"}}},
      // A value holding ":" anywhere stays as written, even a relative one.
      {"url= kept with another filter",
       "<a href=\"/go.php?url=http://o.com/p.html&id=3\">t</a>",
       any,
       {{"/go.php?url=http://o.com/p.html&id=3", "", "t"}}},
      {"click redirect unwrapped",
       "<a href=\"/click.php?url=http://x.com/p.jpg&z=1\">t</a>",
       any,
       {{"http://x.com/p.jpg", "", "t"}}},
      {"click redirect on a page without folder",
       "<a href=\"/click.php?url=x.com/p.jpg\">t</a>",
       bare_page,
       {{"x.com/p.jpg", "", "t"}}},
      {"same target in other case once, the first",
       "<a href=\"A.html\"><img src=\"t1.jpg\">first</a>"
       "<a href=\"a.HTML\"><img src=\"t2.jpg\">second</a>",
       {},
       {{d + "A.html", d + "t1.jpg", "first"}}},
      {"letter case folded in ASCII only",
       "<a href=\"\xC3\xA9.html\">a</a><a href=\"\xC3\x89.html\">b</a>",
       {},
       {{d + "\xC3\xA9.html", "", "a"}, {d + "\xC3\x89.html", "", "b"}}},
      {"png thumbnail replaced by none",
       "<a href=\"b.jpg\"><img src=\"t.png\"></a>",
       images,
       {{d + "b.jpg", "", ""}}},
      {"last image of a link is its thumbnail",
       "<a href=\"b.jpg\"><img src=\"t1.jpg\"> <img src=\"t2.gif\"></a>",
       images,
       {{d + "b.jpg", d + "t2.gif", " "}}},
      {"image without address clears the thumbnail",
       "<a href=\"b.jpg\"><img src=\"t.jpg\"><img alt=\"x\"></a>",
       images,
       {{d + "b.jpg", "", ""}}},
      {"spaced src form",
       "<a href=\"b.jpg\"><img class=x src \r\n= \"t.jpg\"></a>",
       images,
       {{d + "b.jpg", d + "t.jpg", ""}}},
      {"image before the link is not its thumbnail",
       "<img src=\"t.jpg\"><a href=\"b.jpg\">t</a>",
       images,
       {{d + "b.jpg", "", "t"}}},
      {"thumbnail required drops a bare link",
       "<a href=\"a.jpg\">bare</a><a href=\"b.jpg\"><img src=\"t.jpg\">pic</a>",
       required,
       {{d + "b.jpg", d + "t.jpg", "pic"}}},
      {"no requirement keeps both",
       "<a href=\"a.jpg\">bare</a><a href=\"b.jpg\"><img src=\"t.jpg\">pic</a>",
       images,
       {{d + "a.jpg", "", "bare"}, {d + "b.jpg", d + "t.jpg", "pic"}}},
      {"unclosed link dropped by the next one",
       "<a href=\"a.html\">x <a href=\"b.html\">y</a>",
       {},
       {{d + "b.html", "", "y"}}},
      {"anchor without address keeps the link",
       "<a href=\"a.html\">x<a name=\"n\">y</a>",
       {},
       {{d + "a.html", "", "xy"}}},
      {"closing tag written otherwise does not close",
       "<a href=\"a.html\">t</a ><a href=\"b.html\">u</a>",
       {},
       {{d + "b.html", "", "u"}}},
      {"other tag names beginning with A",
       "<abbr href=\"x.html\">t</a>",
       {},
       {{d + "x.html", "", "t"}}},
      {"quoted text outside tags is not scanned", "\"<a href=a.html>t</a>\"", {}, {}},
      {"unclosed tag at the end", "<a href=\"a.html\">t</a", {}, {}},
      {"attribute at the very end", "<a href=", {}, {}},
      {"empty page", "", {}, {}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh lists for each row, so that the expected entries can be compared with the whole
    // content.
    Lists lists;
    ASSERT_TRUE(Analyse(c.page, c.mode, lists));
    EXPECT_EQ(lists.Entries(), c.expected);
  }
}

// A null text list means the caller has no use for link texts. The text "x" is then lost, but
// target and thumbnail must still be appended in step.
TEST(AnalysePageTest, LinkTextsAreOptional) {
  std::vector<std::string> targets, thumbnails;
  ASSERT_TRUE(AnalysePage("<a href=\"x.jpg\"><img src=\"t.jpg\">x</a>", kPageUrl,
                          AnalyseOptions{".jpg,", true, false, false, false}, targets, thumbnails,
                          nullptr));
  EXPECT_EQ(targets, std::vector<std::string>{"http://s.com/d/x.jpg"});
  EXPECT_EQ(thumbnails, std::vector<std::string>{"http://s.com/d/t.jpg"});
}

// Redirect links are unwrapped because the caller says so, whatever the filter; the
// hunts' own options ask for it with the page list only.
TEST(AnalysePageTest, RedirectLinksAreUnwrappedOnlyWhenAsked) {
  const std::string_view page = "<a href=\"/go.php?url=http://o.com/p.html&id=3\">t</a>";
  struct Case {
    const char* name;
    AnalyseOptions options;
    std::vector<std::string> targets;
  };
  const std::string kept = "/go.php?url=http://o.com/p.html&id=3";
  // The last option is the request to unwrap. The two hunt rows differ only in the extension list
  // given to HuntAnalysis, which shows that the request is derived from that list: the page list
  // yields the inner address, an empty list leaves the link as written.
  const Case cases[] = {
      // The script is no page: without unwrapping the link does not pass the page list.
      {"page list, not asked", {kPages, true, false, false, false}, {}},
      {"no filter, asked", {"", true, false, false, true}, {"http://o.com/p.html"}},
      {"a hunt for pages",
       HuntAnalysis(kPageExtensionList, true, false, false),
       {"http://o.com/p.html"}},
      {"a hunt for pictures", HuntAnalysis("", true, false, false), {kept}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> targets, thumbnails;
    ASSERT_TRUE(AnalysePage(page, kPageUrl, c.options, targets, thumbnails, nullptr));
    EXPECT_EQ(targets, c.targets);
  }
}

// One row of the free image table. The listed targets are put in before the analysis, and only
// what comes after them is compared with the appended entries.
struct FreeImageCase {
  const char* name;
  std::string_view page;
  bool links_too;
  std::vector<std::string> listed;  // entries of an earlier analysis
  std::vector<Entry> appended;
};

// An image is compared with the targets already in the list, whether they came from an earlier
// analysis, a link or another image, and letter case is ignored. Being inside a link excludes an
// image even when links themselves are not collected.
TEST(AnalysePageTest, FreeImagesStandOutsideLinksAndAreNotListedTwice) {
  const std::string d = "http://s.com/d/";
  // Order on the page decides the mixed rows. With the link to x.jpg first, the image X.JPG finds
  // it listed and is skipped, so only y.jpg is added. With the image x.jpg first, the link to
  // X.jpg is still added, because a link is not checked against images, and the list ends up with
  // both.
  const FreeImageCase cases[] = {
      {"standing images",
       "<img src=\"a.jpg\"><IMG SRC='b.gif'>",
       false,
       {},
       {{d + "a.jpg", "", ""}, {d + "b.gif", "", ""}}},
      {"an image inside a link is never free",
       "<a href=\"big.jpg\"><img src=\"t.jpg\"></a><img src=\"f.jpg\">",
       false,
       {},
       {{d + "f.jpg", "", ""}}},
      {"extension test",
       "<img src=\"a.png\"><img src=\"b.jpg\">",
       false,
       {},
       {{d + "b.jpg", "", ""}}},
      {"listed earlier in another case",
       "<img src=\"a.jpg\"><img src=\"c.jpg\">",
       false,
       {"HTTP://S.COM/D/A.JPG"},
       {{d + "c.jpg", "", ""}}},
      {"twice on the page",
       "<img src=\"a.jpg\"><img src=\"A.jpg\">",
       false,
       {},
       {{d + "a.jpg", "", ""}}},
      {"no address", "<img alt=\"x\"><img src=\"\">", false, {}, {}},
      {"a link target listed before the image",
       "<a href=\"x.jpg\"><img src=\"t.jpg\">x</a><img src=\"X.JPG\"><img src=\"y.jpg\">",
       true,
       {},
       {{d + "x.jpg", d + "t.jpg", "x"}, {d + "y.jpg", "", ""}}},
      {"links are compared with links only",
       "<img src=\"x.jpg\"><a href=\"X.jpg\">t</a>",
       true,
       {},
       {{d + "x.jpg", "", ""}, {d + "X.jpg", "", "t"}}},
  };
  for (const FreeImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mode mode;
    mode.filter = ".jpg,.gif,";
    mode.links = c.links_too;
    mode.free_images = true;
    Lists lists;
    // Adding through the helper gives the three lists the same length before the analysis starts.
    for (const std::string& target : c.listed) lists.Add({target, "", ""});
    ASSERT_TRUE(Analyse(c.page, mode, lists));
    // Skips the entries put in above, so the row states only what this analysis contributed.
    EXPECT_EQ(lists.Entries(c.listed.size()), c.appended);
    EXPECT_EQ(lists.targets.size(), lists.thumbnails.size());
  }
}

// Like the free image rows, but each row brings its own mode, since the outcome depends on the
// filter and on whether a thumbnail is required.
struct EmptyTargetCase {
  const char* name;
  std::string_view page;
  Mode mode;
  std::vector<std::string> listed;  // entries of an earlier analysis
  std::vector<Entry> appended;
};

// The previous accepted target starts empty: a link to an empty target is a duplicate
// until a link of this analysis is accepted, and the first one after that is kept.
TEST(AnalysePageTest, AnEmptyTargetIsADuplicateUntilALinkIsAccepted) {
  const std::string d = "http://s.com/d/";
  Mode any;
  // The empty filter lets an empty address through, so that only the duplicate rule can turn it
  // away.
  any.filter = "";
  Mode any_with_images = any;
  any_with_images.free_images = true;
  Mode any_required = any;
  any_required.thumbnail_required = true;
  Mode bare_page = any;
  bare_page.url = "index";
  // In "after an accepted link, the first only", a.html is accepted, "e" then differs from it and
  // is kept, and "f" repeats "e" and is dropped. In the row with a required thumbnail, a.html has
  // no image and is dropped, so the previous target is still empty and the second link counts as a
  // duplicate despite its thumbnail. A redirect whose url= is followed directly by & yields an
  // empty address and follows the same rule.
  const EmptyTargetCase cases[] = {
      {"before any link",
       "<a href=\"\">e</a><a href=\"a.html\">a</a>",
       any,
       {},
       {{d + "a.html", "", "a"}}},
      {"after an accepted link, the first only",
       "<a href=\"a.html\">a</a><a href=\"\">e</a><a href=\"\">f</a>",
       any,
       {},
       {{d + "a.html", "", "a"}, {"", "", "e"}}},
      {"before and after an accepted link",
       "<a href=\"\">e</a><a href=\"a.html\">a</a><a href=\"\">f</a>",
       any,
       {},
       {{d + "a.html", "", "a"}, {"", "", "f"}}},
      {"a link dropped for want of a thumbnail is not accepted",
       "<a href=\"a.html\">a</a><a href=\"\"><img src=\"t.jpg\">e</a>",
       any_required,
       {},
       {}},
      {"a redirect to nothing",
       "<a href=\"/go.php?url=&id=1\">r</a><a href=\"a.html\">a</a>",
       {},
       {},
       {{d + "a.html", "", "a"}}},
      {"a redirect to nothing after an accepted link",
       "<a href=\"a.html\">a</a><a href=\"/go.php?url=&id=1\">r</a>",
       {},
       {},
       {{d + "a.html", "", "a"}, {"", "", "r"}}},
      {"a click redirect to nothing", "<a href=\"/click.php?url=&z=1\">c</a>", bare_page, {}, {}},
      {"a free image is no accepted link",
       "<img src=\"f.jpg\"><a href=\"\">e</a>",
       any_with_images,
       {},
       {{d + "f.jpg", "", ""}}},
      {"links of an earlier analysis do not count", "<a href=\"\">e</a>", any, {d + "a.html"}, {}},
  };
  for (const EmptyTargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lists lists;
    for (const std::string& target : c.listed) lists.Add({target, "", ""});
    ASSERT_TRUE(Analyse(c.page, c.mode, lists));
    EXPECT_EQ(lists.Entries(c.listed.size()), c.appended);
  }
}

// A crawl passes the same lists to one analysis after another. Whatever the scan uses
// to find listed images, the outcome must be that of the rules with linear searches.
TEST(AnalysePageTest, RepeatedAnalysesOfOneListMatchLinearSearches) {
  // A fixed seed makes the generated pages the same on each run, so a failing round can be
  // reproduced.
  std::mt19937 random(2024);
  // True about once in one_in draws; the argument must not be zero.
  auto coin = [&random](int one_in) { return random() % one_in == 0; };
  // Draws from only 40 numbers per stem and raises about a third of the letters, so that repeats
  // in differing case, such as pic7.jpg and PiC7.jpG, turn up often. The cast to unsigned char is
  // needed because toupper is undefined for negative values other than EOF.
  auto name = [&](const char* stem) {
    std::string n = stem + std::to_string(random() % 40) + ".jpg";
    for (char& c : n) {
      if (coin(3)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return n;
  };
  const std::string d = "http://s.com/d/";
  // Both live across the rounds: actual is filled by the analysis, model by the plain rules below,
  // and each round adds to what the earlier ones left.
  Lists actual, model;
  for (int round = 0; round < 60; ++round) {
    Mode mode;
    mode.filter = ".jpg,";
    mode.links = !coin(4);
    mode.free_images = !coin(4);
    std::string page = "<html><body>\n";
    // Starts empty in each round because a link is compared only with links accepted in the same
    // analysis. A link target from an earlier round may therefore be listed again, whereas an
    // image is checked against the whole model.
    std::vector<Entry> accepted_links;
    for (int event = 0; event < 80; ++event) {
      if (coin(2)) {
        const Entry link{d + name("pic"), d + "t" + std::to_string(event) + ".jpg",
                         "text " + std::to_string(event)};
        // The markup gets the address without the folder, and the model keeps it in full, so the
        // analysis has to resolve it to match.
        page += "<a href=\"" + link.target.substr(d.size()) + "\"><img src=\"t" +
                std::to_string(event) + ".jpg\">" + link.text + "</a>\n";
        // Comes after the markup is written: the page still contains the link, and its thumbnail
        // must not turn into a free image when links are off.
        if (!mode.links) continue;
        bool seen = false;
        for (const Entry& e : accepted_links)
          seen = seen || EqualsIgnoringCase(e.target, link.target);
        if (seen) continue;
        accepted_links.push_back(link);
        model.Add(link);
      } else {
        // Half of the images share the "pic" stem with the links and can collide with their
        // targets; the "free" ones can collide only with other images.
        const std::string image = name(coin(2) ? "pic" : "free");
        page += "<p><img src=\"" + image + "\"></p>\n";
        if (!mode.free_images) continue;
        bool seen = false;
        // Searches the targets of earlier rounds as well as those this page has added so far,
        // links included.
        for (const std::string& t : model.targets) seen = seen || EqualsIgnoringCase(t, d + image);
        if (!seen) model.Add({d + image, "", ""});
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    ASSERT_TRUE(Analyse(page, mode, actual));
    // Compares the complete lists, so a change to older entries is noticed too. The assertion ends
    // the test at the first difference, as later rounds build on the same lists.
    ASSERT_EQ(actual.Entries(), model.Entries());
  }
}

// One row for the link selection. The expected target and text are given for rejected links too.
struct SelectCase {
  const char* name;
  std::string target;
  std::optional<std::string> text;
  // An absent list and an empty one are different inputs: the first is passed as a null pointer,
  // the second as a list without lines. Both leave the link accepted.
  std::optional<std::vector<std::string>> inclusion, exclusion;
  bool indirect;
  bool accepted;
  std::string selected_target, selected_text;
};

// The order is visible in the results. A link through ads.com that unwraps to t.com passes the
// exclusion "ads", because only the unwrapped address is tested. The text "news" satisfies its
// inclusion line and is still rejected by the exclusion "ews".
TEST(SelectLinkTest, AppliesUnwrappingInclusionAndExclusionInOrder) {
  const std::string page = "http://t.com/p.html";
  // Exactly two inclusion lines are read as the lower and upper end of a range, both included.
  // With one line or three, the text has to equal a line.
  const std::vector<std::string> range{"2024-01-02", "2024-01-05"};
  const SelectCase cases[] = {
      {"no criteria", page, "Hello World", {}, {}, false, true, page, "hello world"},
      {"no link text", page, {}, {}, {}, false, true, page, ""},
      {"indirect equals",
       "http://r.com/go?u=http://t.com/p.html",
       {},
       {},
       {},
       true,
       true,
       page,
       ""},
      {"indirect question mark",
       "http://r.com/go?http://t.com/p.html",
       {},
       {},
       {},
       true,
       true,
       page,
       ""},
      {"indirect comma", "http://r.com/go,http://t.com/p.html", {}, {}, {}, true, true, page, ""},
      {"indirect links off",
       "http://r.com/go?u=http://t.com/p.html",
       {},
       {},
       {},
       false,
       true,
       "http://r.com/go?u=http://t.com/p.html",
       ""},
      {"only small-letter http",
       "http://r.com/go?u=HTTP://t.com",
       {},
       {},
       {},
       true,
       true,
       "http://r.com/go?u=HTTP://t.com",
       ""},
      {"marker in first place", "=http://t.com", {}, {}, {}, true, true, "=http://t.com", ""},
      {"range lower end included", page, "2024-01-02", range, {}, false, true, page, "2024-01-02"},
      {"range upper end included", page, "2024-01-05", range, {}, false, true, page, "2024-01-05"},
      {"range inside", page, "2024-01-03", range, {}, false, true, page, "2024-01-03"},
      {"range above", page, "2024-01-06", range, {}, false, false, page, "2024-01-06"},
      {"range below", page, "2024-01-01", range, {}, false, false, page, "2024-01-01"},
      {"range tests the lower-cased text",
       page,
       "B",
       std::vector<std::string>{"a", "c"},
       {},
       false,
       true,
       page,
       "b"},
      {"range compares bytes",
       page,
       "\xC3\xA9",
       std::vector<std::string>{"a", "z"},
       {},
       false,
       false,
       page,
       "\xC3\xA9"},
      {"one line: exact match",
       page,
       "News",
       std::vector<std::string>{"news"},
       {},
       false,
       true,
       page,
       "news"},
      {"one line: no prefix match",
       page,
       "news2",
       std::vector<std::string>{"news"},
       {},
       false,
       false,
       page,
       "news2"},
      {"three lines: between is not enough",
       page,
       "b",
       std::vector<std::string>{"a", "m", "z"},
       {},
       false,
       false,
       page,
       "b"},
      {"three lines: exact match",
       page,
       "m",
       std::vector<std::string>{"a", "m", "z"},
       {},
       false,
       true,
       page,
       "m"},
      {"no inclusion line", page, "x", std::vector<std::string>{}, {}, false, true, page, "x"},
      {"inclusion without link text",
       page,
       {},
       std::vector<std::string>{"news"},
       {},
       false,
       false,
       page,
       ""},
      {"exclusion in the lower-cased target",
       "http://x.com/ADS/p.html",
       {},
       {},
       std::vector<std::string>{"ads"},
       false,
       false,
       "http://x.com/ADS/p.html",
       ""},
      {"exclusion in the link text",
       page,
       "Our Sponsor",
       {},
       std::vector<std::string>{"sponsor"},
       false,
       false,
       page,
       "our sponsor"},
      {"capital exclusion line never matches",
       "http://x.com/ADS/p.html",
       {},
       {},
       std::vector<std::string>{"ADS"},
       false,
       true,
       "http://x.com/ADS/p.html",
       ""},
      {"empty exclusion line matches nothing",
       page,
       "t",
       {},
       std::vector<std::string>{""},
       false,
       true,
       page,
       "t"},
      {"exclusion after unwrapping",
       "http://ads.com/go?u=http://t.com/p.html",
       {},
       {},
       std::vector<std::string>{"ads"},
       true,
       true,
       page,
       ""},
      {"exclusion after inclusion", page, "news", std::vector<std::string>{"news"},
       std::vector<std::string>{"ews"}, false, false, page, "news"},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Turns an absent value into a null pointer. The pointers lead into the table row, which
    // outlives the call.
    const SelectedLink s =
        SelectLink(c.target, c.text ? &*c.text : nullptr, c.inclusion ? &*c.inclusion : nullptr,
                   c.exclusion ? &*c.exclusion : nullptr, c.indirect);
    EXPECT_EQ(s.accepted, c.accepted);
    // Checked for rejected links as well: the unwrapped target and the lower-cased text are filled
    // in whatever the verdict.
    EXPECT_EQ(s.target, c.selected_target);
    EXPECT_EQ(s.link_text, c.selected_text);
  }
}

// Applies to scripts whose name begins with tgp, as the tgp2.php row shows; an address such as
// gallery.php comes back unchanged even with the same parameters.
TEST(UnwrapGalleryLinkTest, KeepsWhatFollowsTheThirdParameter) {
  struct Case {
    std::string_view target, address;
  };
  const Case cases[] = {
      {"http://g.com/tgp.php?a=1&b=2&c=3&www.h.com/gal/1.html", "http://www.h.com/gal/1.html"},
      {"http://g.com/tgp.php?a=1&b=2&c=3&amp;www.h.com/x", "http://www.h.com/x"},
      {"http://g.com/tgp2.php?x=1&y=2&z=3&h.com/p", "http://h.com/p"},
      {"http://g.com/tgp.php?x=1&h.com/p", "http://h.com/p"},
      {"http://g.com/tgp.php", "http://tgp.php"},
      {"http://g.com/gallery.php?a=1&b=2&c=3&h.com/p",
       "http://g.com/gallery.php?a=1&b=2&c=3&h.com/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(UnwrapGalleryLink(c.target), c.address);
  }
}

}  // namespace
}  // namespace glanoir
