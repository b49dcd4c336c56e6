// CorSearch, what the correlation window does without its widgets: two panes on the items
// of one collection, and the searches that walk pairs of them to find images that are the
// same picture. Mode 0 compares the images of one set two by two, mode 1 does so set after
// set, both pausing on each similar pair so that the user deletes one image; mode 2
// compares every image with every image after it in the collection and merges the sets of
// similar images found in two different sets.
// A pair is scored from the prepared signatures its items keep (a missing one computed
// first from its file), never by decoding both pictures again; a uniform signature (a
// missing or undecodable file) is never taken as similar.
// The collection may lose sets and items to other commands at any time: the search hears
// of each destruction and moves its panes on; a collection destroyed elsewhere is dropped
// without its index being written. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "collections/collection.h"
#include "collections/destruction.h"
#include "collections/ports.h"

namespace glanoir {

// The score of a comparison with an empty pane: never similar.
inline constexpr double kNoPictureScore = -500.0;

enum class CorSide { kLeft, kRight };

// One pane as the search sees it: the item shown (or only a path, for a file chosen
// outside the collection) and how it walks the collection.
struct CorPane {
  TSerieItem* item = nullptr;
  std::string path;
  // 0: stays in its set; 1 or 2: crosses from one set to the next.
  int scan = 0;
  // The search mode that started the walk.
  int mode = 0;
  int progress = 0;
  int maximum = 0;
};

// What a run of the search stopped on.
enum class CorOutcome {
  kPaused,    // a similar pair in one set (modes 0 and 1): the user deletes or goes on
  kMerged,    // a similar pair in two sets: the left set went into the right one; go on
  kFinished,  // no pair is left: "Suivant" is over, the index written when modified
  kYield,     // the pair budget of this run is spent: run again to go on
};

class CorSearch final : public DestructionObserver {
 public:
  CorSearch();
  ~CorSearch() override;
  CorSearch(const CorSearch&) = delete;
  CorSearch& operator=(const CorSearch&) = delete;

  // Called after a destruction elsewhere moved the panes or dropped the collection, from
  // within that destruction: note it and look again later, touch no collection meanwhile.
  std::function<void()> on_changed_elsewhere;
  // The numbering interval of merges (the main window's interval).
  int32_t interval = 10;

  // Writes the index of the collection open before when it was modified, then shows the
  // new one: the left pane on its first image, the right pane empty. Null closes.
  void Open(TCollec* collec);
  [[nodiscard]] TCollec* Collection() const { return collec_; }

  [[nodiscard]] const CorPane& Pane(CorSide side) const;
  // The pane shows the item (null: nothing).
  void SetItem(CorSide side, TSerieItem* item);
  // The pane shows the file; its item is the collection's item of that path, if any.
  void SetFile(CorSide side, const std::string& path);

  // Starts a search of mode 0, 1 or 2 from the left pane's item (or the collection's first
  // image). False, nothing started, when there is no image to start from.
  [[nodiscard]] bool Start(int mode);
  // Compares pairs until one is similar (score strictly above `threshold`), none is left,
  // or `max_pairs` were compared. Does nothing but say kFinished when no search is on.
  [[nodiscard]] CorOutcome Run(double threshold, std::size_t max_pairs);
  // A search was started and is not over ("Suivant" is enabled).
  [[nodiscard]] bool Resumable() const { return resumable_; }
  // Paused on a similar pair; the score of that pair, and the pane whose file is proposed
  // for deletion: the right one when its file is strictly smaller, else the left one.
  [[nodiscard]] bool Paused() const { return paused_; }
  [[nodiscard]] double LastScore() const { return last_score_; }
  [[nodiscard]] CorSide Proposed() const { return proposed_; }
  // The paths of the last similar pair, left then right, as they were when it was found
  // (a merge renames the left one's file).
  [[nodiscard]] const std::pair<std::string, std::string>& LastPair() const { return last_pair_; }
  // Pairs compared since the collection was opened.
  [[nodiscard]] std::uint64_t PairsCompared() const { return pairs_compared_; }

  // "Sup." on the left: the left pane moves on, its former file is deleted (and its item
  // with it when the file went), the right pane starts again after the left one.
  void DeleteLeft();
  // "Sup." on the right: with both items in one set the right pane moves on and its former
  // file is deleted, the image that took its place compared first when the search goes on;
  // with items of two sets, the left set is merged into the right one as a search does.
  void DeleteRight();

  // The "Calcul" text: "%6.2f=%6.2f+%6.2f+%6.2f" of score and channels (threshold 0), or
  // empty when a pane has no path. A pane without item is scored from its file.
  [[nodiscard]] std::string Compute();

  // The collection changed and its index is to be written.
  [[nodiscard]] bool Modified() const { return modified_; }
  // Writes the index when modified (without progress); true when nothing failed.
  bool WriteIfModified();
  // The collection keeps signatures in its index.
  [[nodiscard]] bool Indexed() const { return indexed_; }
  // Indexed: the index is written without signatures at once and the collection counts as
  // modified. Not indexed: every signature is computed and the index written with them.
  // True when the index was written.
  bool ToggleIndexing(ProgressPort* progress);

  // DestructionObserver.
  void CollectionGoing(TCollec& collec) noexcept override;
  void SetGoing(TSerie& set) noexcept override;
  void ItemGoing(TSerieItem& item) noexcept override;

 private:
  struct Walker {
    CorPane pane;
    // The set of the item when it was taken: where to go on from when the item is
    // destroyed after it was taken out of its set.
    TSerie* set = nullptr;
    // Place of the item in order_, when the order is current.
    std::size_t index = 0;
  };
  // The collection's items in the order the search walks them: sets in set order, items
  // in number order. Made again whenever the collection may have changed.
  struct WalkOrder {
    std::vector<TSerie*> sets;
    std::vector<std::size_t> set_begin;  // sets.size() + 1 places into items
    std::vector<TSerieItem*> items;
    std::vector<std::uint32_t> set_of;  // per item, its set's place in sets
  };

  Walker& W(CorSide side) { return side == CorSide::kLeft ? left_ : right_; }
  void BuildOrder();
  void EnsureOrder();
  // Puts the walker on the item at place i of order_ (npos: nothing).
  void TakeAt(Walker& walker, std::size_t i);
  void Take(Walker& walker, TSerieItem* item);
  [[nodiscard]] bool Advance(Walker& walker);
  void FollowFrom(Walker& right, const Walker& left);
  // Merges the left item's set into the right item's and moves the left pane on.
  void MergeLeftIntoRight();
  void Finish();
  [[nodiscard]] CorOutcome Walk(double threshold, std::size_t max_pairs);
  // Pane paths of the items the panes hold.
  void RefreshPaths();
  // After a destruction elsewhere.
  void MoveOnAfterItem(Walker& walker, const TSerieItem& gone);
  void MoveOnAfterSet(Walker& walker, const TSerie& gone);
  [[nodiscard]] TSerie* WalkerSet(const Walker& walker) const;
  void ChangedElsewhere();

  TCollec* collec_ = nullptr;
  Walker left_;
  Walker right_;
  WalkOrder order_;
  bool order_current_ = false;
  bool modified_ = false;
  bool indexed_ = false;
  bool resumable_ = false;
  bool paused_ = false;
  // The right pane holds an item not compared yet with the left one.
  bool right_fresh_ = false;
  // The last run stopped on its pair budget.
  bool yielded_ = false;
  double last_score_ = 0.0;
  std::pair<std::string, std::string> last_pair_;
  CorSide proposed_ = CorSide::kLeft;
  std::uint64_t pairs_compared_ = 0;
};

// The score a search gives a pair (threshold passed on to the correlation): from the
// items' prepared signatures; kNoScore-like values below any threshold for a uniform
// signature, which is never similar.
[[nodiscard]] double SearchScore(TSerieItem& a, TSerieItem& b, double threshold);

}  // namespace glanoir
