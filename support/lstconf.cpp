/*
 * Keeps a most-recent-first list of paths and a caption whose part after the dash names the
 * current one. Additions pass through AddEntry, which updates both; the call-back is fired by its
 * callers, so Load can add many entries and notify once. Save writes positions from the top, and
 * Load walks them backwards to rebuild the same order.
 */
#include "support/lstconf.h"

#include <algorithm>

#include "support/registry.h"

namespace glanoir {
namespace {

std::string EntryName(int32_t position) {
  return std::string(TLstConf::kEntryPrefix) + std::to_string(position);
}

}  // namespace

TLstConf::TLstConf(int32_t capacity, std::string caption)
    : capacity_(capacity), caption_(std::move(caption)) {}

void TLstConf::Load(const Registry& key) {
  const auto stored = key.ReadInteger(kCountValue);
  if (!stored) return;
  bool changed = false;
  // With a stored count of 12 and a capacity of 10, positions 9 down to 0 are read; position 0 is
  // added last and so ends on top.
  for (int32_t position = std::min(*stored, capacity_) - 1; position >= 0; --position) {
    const std::string name = EntryName(position);
    // A missing entry reads as an empty text, which adding ignores.
    if (!key.ValueExists(name)) continue;
    const auto path = key.ReadString(name);
    if (!path) break;
    // The call stands first so that it runs even when an earlier entry already set the flag.
    changed = AddEntry(*path) || changed;
  }
  if (changed) Changed();
}

bool TLstConf::Save(Registry& key) const {
  const size_t count =
      std::min(entries_.size(), static_cast<size_t>(std::max<int32_t>(capacity_, 0)));
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    ok = key.WriteString(EntryName(static_cast<int32_t>(i)), entries_[i]) && ok;
  }
  return key.WriteInteger(kCountValue, static_cast<int32_t>(count)) && ok;
}

void TLstConf::Add(const std::string& path) {
  if (AddEntry(path)) Changed();
}

void TLstConf::SetTitle(const std::string& name) {
  NameInCaption(name);
  Changed();
}

bool TLstConf::AddEntry(const std::string& path) {
  if (path.empty() || path == "-") return false;
  NameInCaption(path);
  entries_.insert(entries_.begin(), path);
  // Starts past the entry just inserted, which would match itself. Each addition grows the list by
  // one, so removing the older twin or the last entry is enough to restore the size.
  const auto older = std::find(entries_.begin() + 1, entries_.end(), path);
  if (older != entries_.end()) {
    entries_.erase(older);
  } else if (entries_.size() > static_cast<size_t>(std::max<int32_t>(capacity_, 0))) {
    entries_.pop_back();
  }
  return true;
}

void TLstConf::NameInCaption(const std::string& name) {
  // "App" named "x" becomes "App - x", and then "App - y" for "y"; a dash in the original caption
  // is where the cut falls.
  const size_t dash = caption_.find('-');
  if (dash == std::string::npos) {
    caption_ += " -";
  } else {
    caption_.resize(dash + 1);
  }
  caption_ += ' ';
  caption_ += name;
}

void TLstConf::Changed() const {
  if (on_change_) on_change_();
}

}  // namespace glanoir
