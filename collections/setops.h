// The operations that change sets and the files behind them: renumbering, merging,
// verifying against a collection, rebuilding, exploding, moving, deleting and the small
// reorderings of the set browser. Every rename goes through MoveItem. They change the
// in-memory collections only; callers write the indexes. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/ports.h"
#include "collections/setports.h"

namespace glanoir {

// Refuses an interval below 1 with a red message; every operation that takes an interval
// checks it first, before it changes anything.
[[nodiscard]] bool IntervalAccepted(int32_t step);

// Numbers the set start + step, start + 2 step, ... in number order, each written with the
// width of start + step x count; two passes, so that names taken by the set's own files
// are freed by the first. True when every rename succeeded.
[[nodiscard]] bool RenumberSet(TSerie& set, int32_t step, int32_t start);
// RenumberSet (set, step, 0) of every set in stored order; true when all were.
[[nodiscard]] bool RenumberCollection(TCollec& collec, int32_t step);

// Moves the source's items into the target, numbered after its greatest number. When the
// target's collection is not writable the source's files are renamed in place with the
// target's prefix and stay in the source. The source set stays, usually empty.
[[nodiscard]] bool MergeSet(TSerie& target, TSerie& source, int32_t step);

// Looks for every item of the set in `reference` (digest when threshold is 0, correlation
// otherwise): a proven copy of another file is deleted, and the set is merged with (at
// most 10) sets where its images were found. False when a copy could not be deleted.
[[nodiscard]] bool VerifySet(TSerie& set, TCollec& reference, int32_t step, double threshold);
// VerifySet of every set in stored order; sets left empty are destroyed. True when every
// set verified. With `progress`, its maximum becomes the number of sets and it advances
// once per set; a stop it asks for ends the walk before the next set (false).
[[nodiscard]] bool VerifyCollection(TCollec& collec, TCollec& reference, int32_t step,
                                    double threshold, ProgressPort* progress = nullptr);

// Re-reads the set from its folder: every file whose name starts with the set's prefix
// (letter case ignored on the listing, then the exact prefix), links to folders skipped.
void RebuildSet(TSerie& set);

// Every item after `after` in stored order (all of them when null) gets a one-item set of
// its own, prefixed with the set's prefix and letters A, B, ... Z, BA, ...
void ExplodeSet(TSerie& set, const TSerieItem* after, int32_t step);
// The letters of k: base 26 with A to Z as digits.
[[nodiscard]] std::string ExplodeLetters(uint32_t k);

// Moves a whole set, or chosen items, to the set named by a destination path (its folder,
// and the prefix of its file name). Returns the collection that received them; null when
// the path is in no collection (told through `boxes`, or in red without) or the interval is
// refused. The whole set is destroyed only when it was emptied.
[[nodiscard]] TCollec* MoveToDestination(const std::string& destination, TSerie& set, int32_t step,
                                         MessageBoxPort* boxes);
[[nodiscard]] TCollec* MoveToDestination(const std::string& destination,
                                         const std::vector<TSerieItem*>& items, int32_t step,
                                         MessageBoxPort* boxes);

// Deletes the set's files (failures reported, the items go all the same), tells the
// windows, destroys the set.
void DeleteSet(TSerie& set);
// Deletes the item's file and destroys the item (and its set when it was the last one).
// Returns the item to show next: the next in number order, else the previous, else null.
[[nodiscard]] TSerieItem* DeleteImage(TSerieItem& item);

enum class SwapDirection { kNext, kPrevious };
// Exchanges the numbers of the item and its neighbour in number order, through a free
// temporary name; nothing when there is no neighbour.
void SwapWithNeighbour(TSerieItem& item, SwapDirection direction);

// Gives the item a number halfway between two items of its set (either may be null: the
// start or the end), renumbering the set first while they are too close. Stops with the
// rename message when a renumbering fails or does not widen the gap.
void PlaceBetween(TSerieItem& item, const TSerieItem* before, const TSerieItem* after,
                  int32_t step);

// Files dropped on the window `receiver` that shows `target` in `mode`: whole sets merged
// into the target, or the chosen images of `source` (another set browser window, or null
// for files from outside) moved into it. The receiver saves after each path and shows the
// target again.
void MergeDroppedFiles(const std::vector<std::string>& paths, TSerie& target, SetWindowMode mode,
                       SetWindowPort* source, int32_t step, SetWindowPort& receiver);

// The set browser windows subscribe while they are open. An observer may unsubscribe
// (itself or another) during a notification.
void SubscribeSetReplaced(SetReplacedObserver& observer);
void UnsubscribeSetReplaced(SetReplacedObserver& observer);
// Tells every subscribed observer, in subscription order.
void NotifySetReplaced(TSerie& set, TSerie* replacement);

}  // namespace glanoir
