// Page analysis: one forward scan of a page's raw HTML for link targets (with the
// thumbnail and text of each link) and free-standing images, and the rules that
// decide which found links become page nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

// Appends what the page yields to three parallel lists owned by the caller (distinct
// objects; `link_texts` may be null); entry i of each belongs together. The lists may
// already hold entries from earlier analyses: free images are not added again when the
// targets list holds them in any letter case. `target_filter` is an extension list as
// for ExtensionInList (".htm,.html," for pages), empty for all. The texts must not
// lie inside the lists, which may be reallocated. Returns false after an internal
// failure, reported in red on the console; the entries appended until then stay, and
// stay parallel.
[[nodiscard]] bool AnalysePage(std::string_view page_text, std::string_view page_url,
                               std::string_view target_filter, bool collect_links,
                               bool collect_free_images, bool thumbnail_required,
                               std::vector<std::string>& targets,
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
