#include "engine/growth.h"

#include <future>
#include <unordered_set>

#include "engine/httpanalyse.h"
#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/ansiext.h"
#include "support/lockhandover.h"

namespace glanoir {

namespace {

// A growth under the node ends once it is stopped or binned (a command run meanwhile).
bool GrowthEnds(const TWinHTTP& node) { return node.StopRequested || node.InBin; }

// Children are made in batches; on the user interface's thread events are processed
// between two batches, and the growth ends there when it was stopped. The parent is
// marked as walked meanwhile, so that a command that bins it does not destroy it.
class BatchPace {
 public:
  explicit BatchPace(TWinHTTP& parent) : parent_(parent), mark_(parent, false) {}
  BatchPace(const BatchPace&) = delete;
  BatchPace& operator=(const BatchPace&) = delete;

  // Before each child: false when the growth must end.
  [[nodiscard]] bool Next() {
    if (made_ == 0 || made_ % kGrowthBatch != 0) {
      ++made_;
      return true;
    }
    ++made_;
    const UiHooks& ui = parent_.Tree().ui;
    if (!ui.IsUiThread()) return true;
    ui.ProcessPendingEvents();
    return !GrowthEnds(parent_);
  }

 private:
  TWinHTTP& parent_;
  const WalkMark mark_;
  size_t made_ = 0;
};

}  // namespace

bool AnalyseAside(TWinHTTP& node, const AnalyseOptions& options, std::vector<std::string>& targets,
                  std::vector<std::string>& thumbnails, std::vector<std::string>* link_texts,
                  const std::string* page_url) {
  HuntTree& tree = node.Tree();
  const UiHooks ui = tree.ui;
  const std::string& address = page_url != nullptr ? *page_url : node.Url;
  if (!ui.IsUiThread()) {
    return AnalysePage(node.PageText, address, options, targets, thumbnails, link_texts);
  }
  // Copies: commands that run while events are processed may change the node.
  const std::string text = node.PageText, url = address;
  const WalkMark mark(node, false);
  // The analysis touches no node, so the lock is given up as around a transfer: the
  // workers go on, and a command run meanwhile takes it as usual.
  const LockGiveUpAll unlocked(&tree.Lock(), ui.run_hand_overs);
  std::future<bool> analysis = std::async(std::launch::async, [&] {
    return AnalysePage(text, url, options, targets, thumbnails, link_texts);
  });
  while (analysis.wait_for(kAnalysisPumpSlice) != std::future_status::ready) {
    ui.ProcessPendingEvents();
  }
  return analysis.get();
}

TWinHTTP* AddPageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail,
                       const std::string& link_text) {
  try {
    return TWinHTTP::Create(parent, 0, link_text, true, thumbnail, UnwrapGalleryLink(target));
  } catch (...) {
    return nullptr;
  }
}

TWinHTTP* AddImageChild(TWinHTTP& parent, const std::string& target, const std::string& thumbnail) {
  try {
    return TWinHTTP::Create(parent, 0, "", false, thumbnail, target);
  } catch (...) {
    return nullptr;
  }
}

void AddPageChildren(TWinHTTP& parent, const std::vector<std::string>& targets,
                     const std::vector<std::string>& thumbnails,
                     const std::vector<std::string>* inclusion_lines,
                     const std::vector<std::string>* link_texts) {
  const HuntSettings& settings = parent.Tree().Settings();
  BatchPace pace(parent);
  for (size_t i = 0; i < targets.size() && pace.Next(); ++i) {
    const std::string* text =
        link_texts != nullptr && i < link_texts->size() ? &(*link_texts)[i] : nullptr;
    SelectedLink link = SelectLink(targets[i], text, inclusion_lines, &settings.exclusion_lines,
                                   settings.indirect_links);
    if (link.accepted) {
      AddPageChild(parent, link.target, i < thumbnails.size() ? thumbnails[i] : "", link.link_text);
    }
  }
}

void AddImageChildren(TWinHTTP& parent, const std::vector<std::string>& targets,
                      const std::vector<std::string>& thumbnails) {
  BatchPace pace(parent);
  for (size_t i = 0; i < targets.size() && pace.Next(); ++i) {
    AddImageChild(parent, targets[i], i < thumbnails.size() ? thumbnails[i] : "");
  }
}

bool GrowImages(TWinHTTP& node, bool thumbnail_required, const std::string& filter,
                bool links_mode) {
  if (node.IsRoot() || node.InBin) return true;
  if (node.StopRequested) return false;
  if (!node.IsPage) return true;
  try {
    std::vector<std::string> targets, thumbnails;
    const bool ok =
        AnalyseAside(node, HuntAnalysis(filter, links_mode, !links_mode, thumbnail_required),
                     targets, thumbnails, nullptr);
    if (ok && !GrowthEnds(node)) AddImageChildren(node, targets, thumbnails);
    return ok;
  } catch (...) {
    return false;
  }
}

bool GrowPages(TWinHTTP& node, bool thumbnail_required, const std::string& filter) {
  if (node.IsRoot() || !node.IsPage) return true;
  try {
    std::vector<std::string> targets, thumbnails;
    const bool ok = AnalyseAside(node, HuntAnalysis(filter, true, false, thumbnail_required),
                                 targets, thumbnails, nullptr);
    if (ok && !GrowthEnds(node)) AddPageChildren(node, targets, thumbnails, nullptr, nullptr);
    return ok;
  } catch (...) {
    return false;
  }
}

bool GrowWalk(TWinHTTP& node, bool thumbnail_required, const std::string& filter, bool links_mode) {
  if (node.InBin) return true;
  const WalkMark mark(node);
  bool ok = true;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr && !node.StopRequested;
       child = child->NextSibling()) {
    if (!child->InBin && child->IsPage && child->ChildCount() == 0) {
      ok = GrowWalk(*child, thumbnail_required, filter, links_mode) && ok;
      node.Tree().ui.ProcessPendingEvents();
    }
  }
  if (!node.IsRoot() && !node.StopRequested && node.IsPage && node.ChildCount() == 0) {
    ok = GrowImages(node, thumbnail_required, filter, links_mode) && ok;
  }
  return !node.StopRequested && ok;
}

std::string_view WithoutFragment(std::string_view address) {
  return address.substr(0, address.find('#'));
}

std::string SitePrefix(const std::string& start) {
  // Either scheme, in any letter case; anything else is taken from its first character.
  size_t skip = 0;
  if (start.size() >= 7 && EqualsIgnoringCase(std::string_view(start).substr(0, 7), "http://")) {
    skip = 7;
  } else if (start.size() >= 8 &&
             EqualsIgnoringCase(std::string_view(start).substr(0, 8), "https://")) {
    skip = 8;
  }
  const size_t slash = start.find('/', skip);
  if (slash != std::string::npos) return start.substr(0, slash + 1);
  return ExtensionInList(start, kPageExtensionList) ? std::string() : start;
}

void CrawlSite(TWinHTTP& root, const std::string& start) {
  std::vector<std::string> targets{start}, thumbnails{""}, texts{""};
  root.StopRequested = false;
  root.Url = start;
  const std::string prefix = SitePrefix(start);
  // Pages of a site link to each other; each address is loaded once per crawl, letter
  // case ignored as in the analysis' own duplicate check, and without its fragment: that
  // part never goes to the server, "g1.html#top" is g1.html again.
  std::unordered_set<std::string> loaded;
  for (size_t i = 0; i < targets.size() && !root.StopRequested; ++i) {
    if (targets[i].compare(0, prefix.size(), prefix) != 0) continue;
    if (!loaded.insert(AsciiLowerCopy(WithoutFragment(targets[i]))).second) continue;
    TWinHTTP* page = AddPageChild(root, targets[i], thumbnails[i], texts[i]);
    if (page == nullptr) continue;
    if (LoadPage(*page) && !root.StopRequested) {
      (void)AnalyseAside(*page, HuntAnalysis(kPageExtensionList, true, false, false), targets,
                         thumbnails, &texts);
    }
  }
}

}  // namespace glanoir
