/*
 * Checks that the listing WriteAnalysisListing sends to a stream equals one built line by line
 * from the same analysis. A generated page goes through the writer into a memory stream, while a
 * separate AnalysePage call fills a second set of lists, from which LinesOf makes the expected
 * text. The lists that the writer hands back must match that second set too, so a listing and its
 * lists cannot drift apart.
 */
#include "engine/analysislisting.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/tsv.h"

namespace glanoir {
namespace {

constexpr std::string_view kUrl = "http://s.com/d/p.html";

// A page whose listing fills several of the writer's blocks: links with escaped bytes
// in their texts, repeated links, gallery redirects and free images.
std::string LargePage() {
  std::string page = "<html><body>\n";
  for (int n = 0; n < 6000; ++n) {
    const std::string k = std::to_string(n);
    // Every third text, from n = 0 on, carries a tab, a backslash and a line break: written raw,
    // the tab and the break would split a tab-separated line.
    page += "<a href=\"pics/p" + k + ".jpg\"><img src=\"t/" + k + ".jpg\">text " + k +
            (n % 3 == 0 ? "\twith a tab\\ and\r\na break" : "") + "</a>\n";
    // The same picture with its path in capitals: p7.jpg comes back as P7.JPG, with another text.
    if (n % 7 == 0) page += "<a href=\"PICS/P" + k + ".JPG\">again</a>\n";
    if (n % 11 == 0) page += "<a href=\"/tgp.php?a=1&b=2&c=3&amp;g.test/" + k + ".jpg\">gal</a>\n";
    if (n % 5 == 0) page += "<img src=\"free/" + k + ".gif\">\n";
  }
  return page + "</body></html>\n";
}

// What the tool printed line by line: each line made on its own from the lists.
std::string LinesOf(const AnalysisLists& lists, const ListingOptions& options) {
  std::string lines;
  for (size_t i = 0; i < lists.targets.size(); ++i) {
    if (!options.select) {
      lines += TsvLine({lists.targets[i], lists.thumbnails[i], lists.link_texts[i]}) + '\n';
      continue;
    }
    // The selection returns its own target and text, which the line uses; only the thumbnail still
    // comes from the lists, by the same index.
    const SelectedLink link =
        SelectLink(lists.targets[i], &lists.link_texts[i], options.inclusion_lines,
                   options.exclusion_lines, options.indirect_links);
    if (link.accepted) {
      lines +=
          TsvLine({UnwrapGalleryLink(link.target), lists.thumbnails[i], link.link_text}) + '\n';
    }
  }
  return lines;
}

// The buffer belongs to the caller of open_memstream and may be freed only after fclose. data and
// size stand before file because its initialiser takes their addresses; declared later, they would
// be reset after the call.
struct MemoryStream {
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  ~MemoryStream() {
    if (file != nullptr) fclose(file);
    std::free(data);
  }
  std::string Text() {
    // data and size are only brought up to date by a flush or a close.
    fflush(file);
    return std::string(data, size);
  }
};

TEST(AnalysisListingTest, WritesEveryLineOnceAndInOrderAcrossBlocks) {
  const std::string page = LargePage();
  const std::vector<std::string> exclusions{"p1", "again"};
  const std::vector<std::string> inclusions{"text 1", "text 5"};
  struct Case {
    const char* name;
    AnalyseOptions analysis;
    bool select;
    const std::vector<std::string>* inclusion_lines;
    const std::vector<std::string>* exclusion_lines;
    size_t at_least_bytes;  // so that the listing spans several blocks
  };
  const Case cases[] = {
      {"links and free images", HuntAnalysis(".jpg,.gif,", true, true, false), false, nullptr,
       nullptr, 500'000},
      {"free images only", HuntAnalysis(".gif,", false, true, false), false, nullptr, nullptr,
       30'000},
      {"selection with exclusions", HuntAnalysis("", true, false, true), true, nullptr, &exclusions,
       300'000},
      {"selection by a range of texts", HuntAnalysis("", true, false, false), true, &inclusions,
       nullptr, 100'000},
      {"nothing asked", HuntAnalysis("", false, false, false), false, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingOptions options;
    options.analysis = c.analysis;
    options.select = c.select;
    options.inclusion_lines = c.inclusion_lines;
    options.exclusion_lines = c.exclusion_lines;
    AnalysisLists lists;
    MemoryStream out;
    ASSERT_NE(out.file, nullptr);
    ASSERT_TRUE(WriteAnalysisListing(page, kUrl, options, lists, out.file));
    const std::string listing = out.Text();

    AnalysisLists expected;
    ASSERT_TRUE(AnalysePage(page, kUrl, c.analysis, expected.targets, expected.thumbnails,
                            &expected.link_texts));
    EXPECT_EQ(lists.targets, expected.targets);
    EXPECT_EQ(lists.thumbnails, expected.thumbnails);
    EXPECT_EQ(lists.link_texts, expected.link_texts);
    // Equality alone would also hold for two empty listings.
    EXPECT_GE(listing.size(), c.at_least_bytes);
    // A plain comparison keeps a failure from printing two texts of several hundred kilobytes.
    EXPECT_TRUE(listing == LinesOf(expected, options)) << listing.size() << " bytes written";
  }
}

}  // namespace
}  // namespace glanoir
