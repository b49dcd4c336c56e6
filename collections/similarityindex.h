// SimilarityIndex, what a similarity search of one collection reads: the items it scores
// in stored order, their prepared signatures side by side in one array, and the sets it
// was made from, by which it tells that it no longer describes its collection. Each item
// keeps its place in the index, so that a changed signature is prepared again in place
// and a rebuild keeps the forms of the items that stay, moving only what changed places.
// Made and changed on the UI thread; a search may read it from many threads at once.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "similarity/preparedsignature.h"

namespace glanoir {

class TCollec;
class TSerie;
class TSerieItem;

class SimilarityIndex {
 public:
  // TSerieItem's place in no index, and the place of an item left out as uniform.
  static constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kUniformSlot = kNoSlot - 1;

  // The index brought up to date: the signatures changed since are prepared again in
  // place, or, when the items are no longer those a search would score (or a change
  // makes a signature uniform, or of another size), it is rebuilt.
  void Update(TCollec& collec);
  // The next Update rebuilds.
  void Forget() noexcept { current_ = false; }
  // The signature of `item` changed: the next Update prepares it again in place when it
  // is one of the index, and rebuilds otherwise. Call before the item's place is reset.
  void SignatureChangedOf(const TSerieItem& item) noexcept;

  [[nodiscard]] std::size_t Size() const { return items_.size(); }
  [[nodiscard]] std::span<TSerieItem* const> Items() const { return items_; }
  // Prepared()[i] is the form of Items()[i]; not Valid() when that signature is not
  // TBmp::kBytes long.
  [[nodiscard]] std::span<const PreparedSignature> Prepared() const { return prepared_; }
  // Ascending positions of the signatures that are not TBmp::kBytes long: a search scores
  // those through TBmp, which gives them the scores their sizes allow.
  [[nodiscard]] std::span<const std::size_t> OtherSizes() const { return other_sizes_; }

 private:
  // Whether the items are still exactly those a search of `collec` would score. Items and
  // sets that leave forget the index of their collection; what joins shows in the counts
  // of items and sets, which this compares.
  [[nodiscard]] bool Current(const TCollec& collec) const;
  // Prepares the changed signatures again; false when one needs a rebuild.
  [[nodiscard]] bool Patch();
  // Computes the missing signatures (EnsureSignature) and takes the items again: every
  // one in stored order but those of uniform signature, which no search takes as similar.
  void Rebuild(TCollec& collec);
  // Makes prepared_[i] the form of sources[i] (a place of prepared_) or, for kNoSlot, the
  // next of `fresh`.
  void PlaceForms(std::span<const std::size_t> sources, std::span<const PreparedSignature> fresh);

  std::vector<TSerieItem*> items_;
  std::vector<PreparedSignature> prepared_;
  std::vector<std::size_t> other_sizes_;
  std::vector<std::pair<const TSerie*, std::size_t>> sets_;  // every set, its item count
  // Places whose signature changed since the last update.
  std::vector<std::size_t> changed_;
  bool current_ = false;
  // Spare arrays for a rebuild, kept so that the next one fills memory already mapped
  // rather than fresh pages.
  std::vector<TSerieItem*> spare_items_;
  std::vector<PreparedSignature> spare_prepared_;
};

}  // namespace glanoir
