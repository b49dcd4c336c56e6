// Small pieces shared by the set operations' files.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "collections/serie.h"

namespace glanoir::setops_detail {

inline constexpr int64_t kMaxNumber = std::numeric_limits<int32_t>::max();

// The number of characters of the decimal text of `value`.
[[nodiscard]] inline int DigitCount(int64_t value) {
  return static_cast<int>(std::to_string(value).size());
}

// Unlinks the item from its set and appends it to `target` (nothing when it is there).
void MoveInto(TSerieItem& item, TSerie& target);

// Unlinks the set from its collection and destroys it with its items.
void DestroySet(TSerie& set);

// "Je ne peux renommer %s" in red.
void ReportRenameFailure(const std::string& path);

}  // namespace glanoir::setops_detail
