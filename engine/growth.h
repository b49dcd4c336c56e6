// Growing the hunt tree from analysed pages: page and image children made from the
// analysis results, the walk that analyses the pages not yet analysed, and the crawl
// of a whole site. Callers hold the command lock.
#pragma once

#include <string>
#include <vector>

namespace glanoir {

class TWinHTTP;

// New children; none when the node cannot be made.
TWinHTTP* AddPageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail,
                       const std::string& link_text);
TWinHTTP* AddImageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail);

// A page child for every found link that the link selection accepts (with the tree's
// exclusion lines and indirect-links setting).
void AddPageChildren(TWinHTTP& parent, const std::vector<std::string>& targets,
                     const std::vector<std::string>& thumbnails,
                     const std::vector<std::string>* inclusion_lines,
                     const std::vector<std::string>* link_texts);
void AddImageChildren(TWinHTTP& parent, const std::vector<std::string>& targets,
                      const std::vector<std::string>& thumbnails);

// Image children from the page's links (links mode) or from its standing images.
bool GrowImages(TWinHTTP& node, bool thumbnail_required, const std::string& filter,
                bool links_mode);
// Page children from the page's links.
bool GrowPages(TWinHTTP& node, bool thumbnail_required, const std::string& filter);
// GrowImages on every page of the subtree that has no children yet.
bool GrowWalk(TWinHTTP& node, bool thumbnail_required, const std::string& filter,
              bool links_mode);

// The part of a start address that every page of its site begins with.
std::string SitePrefix(const std::string& start);
// Adds, loads and analyses every page of the start address's site under the root,
// each address once, until the site is exhausted or the root is stopped.
void CrawlSite(TWinHTTP& root, const std::string& start);

}  // namespace glanoir
