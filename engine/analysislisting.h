// The listing of one page analysis that the headless tool prints: one line per entry
// found, target TAB thumbnail TAB link text, each field escaped as in support/tsv.h.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/httpanalyse.h"

namespace glanoir {

// Which entries are listed, and how.
struct ListingOptions {
  AnalyseOptions analysis;
  // Only the links SelectLink accepts, with the target and text it gives them, and the
  // target through UnwrapGalleryLink.
  bool select = false;
  const std::vector<std::string>* inclusion_lines = nullptr;  // null or empty: none
  const std::vector<std::string>* exclusion_lines = nullptr;  // null: none
  bool indirect_links = false;
};

// The three parallel lists an analysis fills (entry i of each belongs together).
struct AnalysisLists {
  std::vector<std::string> targets, thumbnails, link_texts;
};

// Analyses `page_text` into `lists` (see AnalysePage) and writes the listing to `out`,
// in blocks of a few hundred kilobytes rather than line by line. Returns what
// AnalysePage returned: after an internal failure the entries found until then are
// listed. Write failures are left for the caller to see in ferror(out).
[[nodiscard]] bool WriteAnalysisListing(std::string_view page_text, std::string_view page_url,
                                        const ListingOptions& options, AnalysisLists& lists,
                                        std::FILE* out);

}  // namespace glanoir
