// The merge mode of the console tab's drops: the first drop chooses the destination set
// (the set of its first file among the open collections), the next drop merges the sets
// of its files into it, writes the destination's index, and ends the mode. Files outside
// the open collections are told in red and passed over. The destination is forgotten when
// the mode starts or ends, and when the set goes meanwhile. UI thread, like the
// collections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collections/destruction.h"

namespace glanoir {

class TSerie;

// The whole text as a decimal integer (sign allowed, surrounding blanks ignored), or none.
[[nodiscard]] std::optional<int32_t> ParseInterval(std::string_view text);

class RenameMerge : public DestructionObserver {
 public:
  RenameMerge();
  ~RenameMerge() override;
  RenameMerge(const RenameMerge&) = delete;
  RenameMerge& operator=(const RenameMerge&) = delete;

  // The merge box was checked or unchecked (by the user or by the end of a merge):
  // forgets the destination, says what to drop next or that merging stopped.
  void ModeChanged(bool checked);

  enum class DropOutcome {
    kWaiting,      // no destination yet (its first file is in no collection)
    kDestination,  // the destination set was chosen; the next drop merges
    kMerged,       // the merge drop is done: the caller unchecks the merge box
    kRefused,      // the interval text is not an integer: nothing merged, destination kept
  };
  // `interval_text` is the numbering interval's edit, read only by a merge drop.
  DropOutcome Drop(const std::vector<std::string>& paths, std::string_view interval_text);

  [[nodiscard]] TSerie* Destination() const { return destination_; }

  void SetGoing(TSerie& set) noexcept override;

 private:
  void MergeOne(const std::string& path, int32_t interval);

  TSerie* destination_ = nullptr;
};

}  // namespace glanoir
