// Growing the hunt tree from analysed pages: page and image children made from the
// analysis results, the walk that analyses the pages not yet analysed, and the crawl
// of a whole site. Callers hold the command lock.
//
// On the user interface's thread (the tree's UiHooks say which it is) a growth never
// holds that thread long: the analysis of a page runs on a thread of its own while
// events are processed every kAnalysisPumpSlice, and children are made kGrowthBatch at
// a time with events processed between two batches. A growth ends between two batches
// once its node is stopped or binned; the children made until then stay, in the order
// of the page. Elsewhere (workers, the headless tool) everything runs inline.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

class TWinHTTP;
struct AnalyseOptions;

// How many children are made between two rounds of event processing.
inline constexpr size_t kGrowthBatch = 2000;
// How long the user interface's thread waits for an analysis between two rounds.
inline constexpr std::chrono::milliseconds kAnalysisPumpSlice{20};

// AnalysePage over the node's page text and address (`page_url` when given). On the user
// interface's thread the analysis runs over copies on another thread, with the command lock given
// up while events are processed (as around a transfer): the node may have been stopped or binned on
// return, never destroyed (it is marked as walked meanwhile).
[[nodiscard]] bool AnalyseAside(TWinHTTP& node, const AnalyseOptions& options,
                                std::vector<std::string>& targets,
                                std::vector<std::string>& thumbnails,
                                std::vector<std::string>* link_texts,
                                const std::string* page_url = nullptr);

// New children; none when the node cannot be made.
TWinHTTP* AddPageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail,
                       const std::string& link_text);
TWinHTTP* AddImageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail);

// A page child for every found link that the link selection accepts (with the tree's
// exclusion lines and indirect-links setting). Both make their children in batches.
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
bool GrowWalk(TWinHTTP& node, bool thumbnail_required, const std::string& filter, bool links_mode);

// The address without its fragment ("#..." and what follows), which no request carries.
[[nodiscard]] std::string_view WithoutFragment(std::string_view address);

// The part of a start address that every page of its site begins with.
std::string SitePrefix(const std::string& start);
// Adds, loads and analyses every page of the start address's site under the root,
// each address once, until the site is exhausted or the root is stopped.
void CrawlSite(TWinHTTP& root, const std::string& start);

}  // namespace glanoir
