// Page analysis: one forward scan of a page's raw HTML for link targets (with the
// thumbnail and text of each link) and free-standing images, and the rules that
// decide which found links become page nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

// The extension list of pages: what a hunt for pages filters link targets by.
inline constexpr std::string_view kPageExtensionList = ".htm,.html,";

// What one analysis looks for.
struct AnalyseOptions {
  std::string_view filter;        // an extension list as for ExtensionInList; empty: all
  bool links = false;             // link targets, each with its thumbnail and text
  bool free_images = false;       // images that stand outside links
  bool thumbnail_required = false;  // only links that show a thumbnail
  // A link through a redirect script ("...url=TARGET&...") gives TARGET.
  bool unwrap_url_redirects = false;
};

// The options of a hunt whose extension list is `filter`: a hunt for pages (the page
// list) unwraps redirect links, as the window always has.
[[nodiscard]] AnalyseOptions HuntAnalysis(std::string_view filter, bool links, bool free_images,
                                          bool thumbnail_required);

// Appends what the page yields to three parallel lists owned by the caller (distinct
// objects; `link_texts` may be null); entry i of each belongs together. The lists may
// already hold entries from earlier analyses: free images are not added again when the
// targets list holds them in any letter case. The texts must not lie inside the lists,
// which may be reallocated. Returns false after an internal failure, reported in red on
// the console; the entries appended until then stay, and stay parallel.
[[nodiscard]] bool AnalysePage(std::string_view page_text, std::string_view page_url,
                               const AnalyseOptions& options, std::vector<std::string>& targets,
                               std::vector<std::string>& thumbnails,
                               std::vector<std::string>* link_texts);

struct SelectedLink {
  bool accepted = false;
  std::string target;     // after indirect-link unwrapping
  std::string link_text;  // lower-cased (A to Z only); empty without a link text
};

// Whether one found link becomes a page node. Null lists and a null link text mean
// "none"; an absent link text is tested as an empty one.
[[nodiscard]] SelectedLink SelectLink(std::string_view target, const std::string* link_text,
                                      const std::vector<std::string>* inclusion_lines,
                                      const std::vector<std::string>* exclusion_lines,
                                      bool indirect_links);

// The address to store for a link through a gallery redirect script ("tgp.php",
// "tgp2.php"): "http://" and what follows its third "&"; other targets unchanged.
[[nodiscard]] std::string UnwrapGalleryLink(std::string_view target);

}  // namespace glanoir
