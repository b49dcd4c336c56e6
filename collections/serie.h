// TSerie, one set: the items of one folder whose names share a prefix and differ by a
// number. Items keep the order they were appended in; walks in number order are computed
// from it each time. MoveItem is the one primitive that renames files. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "collections/serieitem.h"
#include "support/dblcollection.h"

namespace glanoir {

class TSerie : public DblCollection2 {
 public:
  // `sub_folder` is relative to the collection's root, "/" between folders, "" for the
  // root itself.
  TSerie(std::string sub_folder, std::string prefix);
  ~TSerie() noexcept override;

  std::string SubFolder;
  std::string Prefix;

  // The collection that holds the set, or null.
  [[nodiscard]] TCollec* Collection() const;
  [[nodiscard]] TSerieItem* FirstItem() const;
  [[nodiscard]] static TSerieItem* NextStored(const TSerieItem* item);

  // Takes the set out of its collection, as DblCollection2::Unlink (which it hides, so
  // that DblCollection2::Detach of a set comes here too): the collection's search index is
  // made again before its next search.
  void Unlink();
};

// The number order: Number ascending, then FileName byte by byte (unsigned).
[[nodiscard]] bool ItemBefore(const TSerieItem& a, const TSerieItem& b);

// The collection's root, plus "/" and SubFolder when it is not empty.
[[nodiscard]] std::string SetFolder(const TSerie& set);

// Neighbours in number order: NextItem(set, null) is the first, PrevItem(set, null) the
// last; null past either end.
[[nodiscard]] TSerieItem* NextItem(const TSerie& set, const TSerieItem* item);
[[nodiscard]] TSerieItem* PrevItem(const TSerie& set, const TSerieItem* item);
// The k-th item (0-based) in number order, or null.
[[nodiscard]] TSerieItem* ItemAt(const TSerie& set, size_t k);
// The largest Number of the set's items; 0 for an empty set.
[[nodiscard]] int32_t MaxNumber(const TSerie& set);

// DeleteItemFile of every item in stored order; the items stay.
void DeleteSetFiles(const TSerie& set);

// Renames the item's file to target's Prefix, the number (zero-padded to at least
// `width` digits) and its own extension, taking the next free number when the name is
// taken. The file goes to the target's folder when the target's collection is writable,
// and stays in its own folder otherwise. Returns the number used, or -1 when the rename
// failed (the item is then unchanged). The item object stays in its set: moving it to the
// target is the caller's business.
[[nodiscard]] int32_t MoveItem(TSerieItem& item, TSerie& target, int32_t number, int width);

}  // namespace glanoir
