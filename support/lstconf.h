// The history of recent hunt files (newest first) and the window caption that names the
// current one, as a plain model; the window rebuilds its menu items from it on change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glanoir {

class Registry;

class TLstConf {
 public:
  // Value names in the settings key.
  static constexpr const char* kCountValue = "TailleHistorique";
  static constexpr const char* kEntryPrefix = "Emplacement";

  // `caption` is the window's caption before any name is shown in it.
  TLstConf(int32_t capacity, std::string caption);

  // Adds the entries stored under the open key of `key`, oldest first, so that the
  // newest ends on top. A missing or non-integer count loads nothing; a missing entry is
  // skipped; an entry that is not a text ends the loading, keeping what was added.
  void Load(const Registry& key);
  // Writes the entries (at most capacity) as "Emplacement0"... and then their count.
  // Higher positions of an earlier, longer list are left; the count bounds them.
  [[nodiscard]] bool Save(Registry& key) const;

  // Puts the path on top and names it in the caption. Empty and "-" are ignored; an
  // equal entry (case-sensitive) further down is removed, else the oldest beyond the
  // capacity goes.
  void Add(const std::string& path);
  // The caption up to its first "-" (with " -" appended when it holds none), a space
  // and the name.
  void SetTitle(const std::string& name);

  const std::vector<std::string>& Entries() const { return entries_; }
  const std::string& Caption() const { return caption_; }
  int32_t Capacity() const { return capacity_; }

  // Called after every change of the entries or of the caption.
  void SetOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  // Add and SetTitle without the call-back; Load calls it once at its end.
  [[nodiscard]] bool AddEntry(const std::string& path);
  void NameInCaption(const std::string& name);
  void Changed() const;

  int32_t capacity_;
  std::string caption_;
  std::vector<std::string> entries_;
  std::function<void()> on_change_;
};

}  // namespace glanoir
