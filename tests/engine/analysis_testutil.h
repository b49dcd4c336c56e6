// Helpers shared by the page analysis tests: the three lists as entries, the modes of an
// analysis, and a console view that keeps each message with its colour.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/httpanalyse.h"
#include "support/console.h"
#include "tests/common/consolecapture.h"

namespace glanoir::analysis_testing {

// Runs a page analysis with the settings of a Mode and collects the results in Lists, three
// parallel vectors in which one index makes one entry. Entries joins them into values that a test
// can compare and print whole.
inline constexpr std::string_view kPageUrl = "http://s.com/d/p.html";
inline constexpr std::string_view kPages = ".htm,.html,";

struct Entry {
  std::string target, thumbnail, text;
  bool operator==(const Entry&) const = default;
};

// Google Test finds this by argument-dependent lookup, so it must stay in Entry's namespace for
// failures to print readable fields.
inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << '{' << e.target << " | " << e.thumbnail << " | " << e.text << '}';
}

struct Lists {
  std::vector<std::string> targets, thumbnails, texts;

  // With three targets, `from` = 2 gives the last entry and 3 or more gives none.
  std::vector<Entry> Entries(size_t from = 0) const {
    std::vector<Entry> entries;
    // The targets set the count, so the other two vectors must be at least as long.
    for (size_t i = from; i < targets.size(); ++i) {
      entries.push_back({targets[i], thumbnails[i], texts[i]});
    }
    return entries;
  }
  void Add(const Entry& e) {
    targets.push_back(e.target);
    thumbnails.push_back(e.thumbnail);
    texts.push_back(e.text);
  }
};

struct Mode {
  // Views only: a string given here must outlive the Mode.
  std::string_view url = kPageUrl;
  std::string_view filter = kPages;
  bool links = true;
  bool free_images = false;
  bool thumbnail_required = false;
};

inline bool Analyse(std::string_view page, const Mode& mode, Lists& lists) {
  return AnalysePage(page, mode.url,
                     HuntAnalysis(mode.filter, mode.links, mode.free_images, mode.thumbnail_required),
                     lists.targets, lists.thumbnails, &lists.texts);
}

}  // namespace glanoir::analysis_testing
