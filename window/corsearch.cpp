#include "window/corsearch.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "similarity/correlation.h"
#include "similarity/preparedsignature.h"

namespace glanoir {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The set order of NextSet: SubFolder, then Prefix, byte by byte (std::string compares
// its chars as unsigned).
bool SetKeyBefore(const TSerie& a, const TSerie& b) {
  return std::tie(a.SubFolder, a.Prefix) < std::tie(b.SubFolder, b.Prefix);
}
bool SameSetKey(const TSerie& a, const TSerie& b) {
  return a.SubFolder == b.SubFolder && a.Prefix == b.Prefix;
}

// The size of the file at the last look, 0 when it cannot be read.
int64_t FileSizeOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

// The first item of the first set after `set` (all sets when null) that has items.
TSerieItem* FirstItemAfter(const TCollec& collec, const TSerie* set) {
  for (TSerie* s = NextSet(collec, set); s != nullptr; s = NextSet(collec, s)) {
    if (TSerieItem* first = NextItem(*s, nullptr); first != nullptr) return first;
  }
  return nullptr;
}

const TBmp& SignatureOf(const CorPane& pane, TBmp& own) {
  if (pane.item != nullptr) {
    EnsureSignature(*pane.item);
    return pane.item->Signature;
  }
  own = ItemSignatureOf(pane.path);
  return own;
}

}  // namespace

double SearchScore(TSerieItem& a, TSerieItem& b, double threshold) {
  EnsureSignature(a);
  EnsureSignature(b);
  const PreparedSignature& pa = a.Signature.Prepared();
  const PreparedSignature& pb = b.Signature.Prepared();
  if (pa.Valid() && pb.Valid()) {
    if (pa.IsUniform() || pb.IsUniform()) return kNoScore;
    return CorrelatePrepared(pa, pb, threshold);
  }
  // Signatures of another size than the system's are few: their own loop scores them.
  if (a.Signature.IsUniform() || b.Signature.IsUniform()) return kNoScore;
  return a.Signature.Correlate(b.Signature, nullptr, threshold);
}

CorSearch::CorSearch() { SubscribeDestruction(*this); }

CorSearch::~CorSearch() { UnsubscribeDestruction(*this); }

const CorPane& CorSearch::Pane(CorSide side) const {
  return side == CorSide::kLeft ? left_.pane : right_.pane;
}

void CorSearch::Open(TCollec* collec) {
  if (collec_ != nullptr && collec != collec_) (void)WriteIfModified();
  collec_ = collec;
  modified_ = false;
  order_current_ = false;
  resumable_ = false;
  paused_ = false;
  right_fresh_ = false;
  pairs_compared_ = 0;
  indexed_ = collec != nullptr && collec->SignatureSize != 0;
  Take(left_, collec != nullptr ? FirstItemAfter(*collec, nullptr) : nullptr);
  Take(right_, nullptr);
}

void CorSearch::SetItem(CorSide side, TSerieItem* item) {
  if (item != nullptr && item->Collection() != collec_) item = nullptr;
  Take(W(side), item);
  paused_ = false;
}

void CorSearch::SetFile(CorSide side, const std::string& path) {
  TSerieItem* item = collec_ != nullptr ? FindItemByPath(path) : nullptr;
  // An item of another collection would let a merge move files between collections.
  if (item != nullptr && item->Collection() != collec_) item = nullptr;
  Walker& walker = W(side);
  Take(walker, item);
  walker.pane.path = path;
  paused_ = false;
}

void CorSearch::Take(Walker& walker, TSerieItem* item) {
  walker.pane.item = item;
  walker.pane.path = item != nullptr ? ItemPath(*item) : std::string();
  walker.set = item != nullptr ? item->Set() : nullptr;
  walker.index = kNone;
  if (item != nullptr && order_current_) {
    const auto found = std::find(order_.items.begin(), order_.items.end(), item);
    if (found != order_.items.end()) {
      walker.index = static_cast<std::size_t>(found - order_.items.begin());
    }
  }
}

void CorSearch::TakeAt(Walker& walker, std::size_t i) {
  if (i == kNone || i >= order_.items.size()) {
    Take(walker, nullptr);
    return;
  }
  TSerieItem* item = order_.items[i];
  walker.pane.item = item;
  // The path is made when the run stops (RefreshPaths): a walk takes thousands of items.
  walker.set = item->Set();
  walker.index = i;
}

void CorSearch::BuildOrder() {
  WalkOrder order;
  if (collec_ != nullptr) {
    for (TSerie* s = collec_->FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
      order.sets.push_back(s);
    }
    // Stable, and a set whose key equals an earlier one's dropped: NextSet never reaches
    // it, since it only ever goes to a strictly greater set.
    std::stable_sort(order.sets.begin(), order.sets.end(),
                     [](const TSerie* a, const TSerie* b) { return SetKeyBefore(*a, *b); });
    order.sets.erase(
        std::unique(order.sets.begin(), order.sets.end(),
                    [](const TSerie* a, const TSerie* b) { return SameSetKey(*a, *b); }),
        order.sets.end());
    order.items.reserve(collec_->ItemCount());
    for (std::size_t k = 0; k < order.sets.size(); ++k) {
      order.set_begin.push_back(order.items.size());
      const std::size_t begin = order.items.size();
      for (TSerieItem* q = order.sets[k]->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
        order.items.push_back(q);
      }
      const auto first = order.items.begin() + static_cast<std::ptrdiff_t>(begin);
      std::stable_sort(first, order.items.end(),
                       [](const TSerieItem* a, const TSerieItem* b) { return ItemBefore(*a, *b); });
      // Likewise NextItem never reaches an item equal to an earlier one.
      order.items.erase(std::unique(first, order.items.end(),
                                    [](const TSerieItem* a, const TSerieItem* b) {
                                      return !ItemBefore(*a, *b) && !ItemBefore(*b, *a);
                                    }),
                        order.items.end());
      order.set_of.resize(order.items.size(), static_cast<std::uint32_t>(k));
    }
  }
  order.set_begin.push_back(order.items.size());
  order_ = std::move(order);
  order_current_ = true;
  // An item outside the walk (another collection's, or of a set the walk passes over) is
  // as no item to walk from.
  for (Walker* walker : {&left_, &right_}) {
    std::string path = walker->pane.path;
    Take(*walker, walker->pane.item);
    if (walker->pane.item != nullptr && walker->index == kNone) walker->pane.item = nullptr;
    walker->pane.path = std::move(path);
  }
}

void CorSearch::EnsureOrder() {
  if (!order_current_) BuildOrder();
}

bool CorSearch::Start(int mode) {
  if (collec_ == nullptr) return false;
  BuildOrder();
  CorPane& pane = left_.pane;
  pane.scan = mode;
  pane.mode = mode;
  std::size_t start = left_.pane.item != nullptr ? left_.index : kNone;
  if (start == kNone && !order_.items.empty()) start = 0;
  if (start == kNone) return false;
  const std::uint32_t set = order_.set_of[start];
  if (mode == 0) {
    TakeAt(left_, order_.set_begin[set]);
    pane.progress = 0;
    pane.maximum = static_cast<int>(order_.set_begin[set + 1] - order_.set_begin[set]);
  } else {
    TakeAt(left_, start);
    pane.progress = static_cast<int>(set);
    pane.maximum = static_cast<int>(collec_->Count());
  }
  right_.pane.progress = 0;
  FollowFrom(right_, left_);
  right_fresh_ = false;
  paused_ = false;
  resumable_ = true;
  RefreshPaths();
  return true;
}

bool CorSearch::Advance(Walker& walker) {
  CorPane& pane = walker.pane;
  if (pane.item == nullptr || walker.index == kNone) return false;
  const std::size_t i = walker.index;
  const std::uint32_t set = order_.set_of[i];
  const std::size_t next = i + 1;
  if (next < order_.set_begin[set + 1]) {
    if (pane.mode == 0) ++pane.progress;
    TakeAt(walker, next);
  } else if (pane.scan != 0 && next < order_.items.size()) {
    pane.progress += static_cast<int>(order_.set_of[next] - set);
    TakeAt(walker, next);
  } else {
    if (pane.scan != 0) pane.progress += static_cast<int>(order_.sets.size() - set);
    TakeAt(walker, kNone);
  }
  return pane.item != nullptr;
}

void CorSearch::FollowFrom(Walker& right, const Walker& left) {
  const int previous_mode = right.pane.mode;
  const int previous_progress = right.pane.progress;
  if (left.pane.item != nullptr) {
    right.pane.item = left.pane.item;
    right.set = left.set;
    right.index = left.index;
  } else {
    SetFile(CorSide::kRight, left.pane.path);
  }
  right.pane.mode = left.pane.scan;
  right.pane.scan = left.pane.scan == 1 ? 0 : left.pane.scan;
  right.pane.maximum = left.pane.maximum;
  right.pane.progress = left.pane.progress;
  if (previous_mode == 1 && right.pane.item != nullptr && right.pane.item->Set() != nullptr) {
    right.pane.progress = previous_progress + 1;
    right.pane.maximum = static_cast<int>(right.pane.item->Set()->Count());
  }
}

void CorSearch::RefreshPaths() {
  for (Walker* walker : {&left_, &right_}) {
    if (walker->pane.item != nullptr) walker->pane.path = ItemPath(*walker->pane.item);
  }
}

CorOutcome CorSearch::Run(double threshold, std::size_t max_pairs) {
  const CorOutcome outcome = Walk(threshold, max_pairs);
  RefreshPaths();
  return outcome;
}

CorOutcome CorSearch::Walk(double threshold, std::size_t max_pairs) {
  if (!resumable_ || collec_ == nullptr) return CorOutcome::kFinished;
  paused_ = false;
  // Other windows may have renamed or moved items since the last run (destructions are
  // heard of at once, but not these): a run made again by the user walks the collection
  // as it is now. A run that only goes on after a yield keeps the order.
  if (!yielded_) order_current_ = false;
  yielded_ = false;
  EnsureOrder();
  const int mode = left_.pane.mode;
  for (std::size_t pairs = 0;;) {
    if (left_.pane.item == nullptr) {
      Finish();
      return CorOutcome::kFinished;
    }
    const bool compare = right_fresh_ ? right_.pane.item != nullptr : Advance(right_);
    right_fresh_ = false;
    if (!compare) {
      if (Advance(left_)) {
        FollowFrom(right_, left_);
        continue;
      }
      Finish();
      return CorOutcome::kFinished;
    }
    if (pairs == max_pairs) {
      right_fresh_ = true;  // this pair is the next run's first
      yielded_ = true;
      return CorOutcome::kYield;
    }
    ++pairs;
    ++pairs_compared_;
    const double score = SearchScore(*left_.pane.item, *right_.pane.item, threshold);
    if (!(score > threshold)) continue;
    last_score_ = score;
    last_pair_ = {ItemPath(*left_.pane.item), ItemPath(*right_.pane.item)};
    if (left_.pane.item->Set() != right_.pane.item->Set()) {
      MergeLeftIntoRight();
      return CorOutcome::kMerged;
    }
    if (mode == 2) continue;  // alike images inside one set are not this mode's business
    paused_ = true;
    proposed_ = FileSizeOf(last_pair_.second) < FileSizeOf(last_pair_.first) ? CorSide::kRight
                                                                             : CorSide::kLeft;
    return CorOutcome::kPaused;
  }
}

void CorSearch::Finish() {
  resumable_ = false;
  paused_ = false;
  (void)WriteIfModified();
}

void CorSearch::MergeLeftIntoRight() {
  TSerie* source = left_.pane.item->Set();
  TSerie* target = right_.pane.item->Set();
  if (source == nullptr || target == nullptr) return;
  (void)MergeSet(*target, *source, interval);
  modified_ = true;
  // The left pane goes on after the merged set, by its key after the merge (a merge into
  // a collection that is not writable gives it the target's prefix).
  const std::string after_folder = source->SubFolder;
  const std::string after_prefix = source->Prefix;
  // A set that kept items (a merge that failed, or that renamed files in place) keeps
  // them in the index.
  if (source->Count() == 0) {
    NotifySetReplaced(*source, target);
    (void)DblCollection2::Detach(source);
  }
  order_current_ = false;
  BuildOrder();
  std::size_t next = kNone;
  for (std::size_t k = 0; k < order_.sets.size(); ++k) {
    const TSerie& s = *order_.sets[k];
    if (std::tie(after_folder, after_prefix) < std::tie(s.SubFolder, s.Prefix) &&
        order_.set_begin[k] < order_.set_begin[k + 1]) {
      next = order_.set_begin[k];
      break;
    }
  }
  TakeAt(left_, next);
  if (next != kNone) left_.pane.progress = static_cast<int>(order_.set_of[next]);
}

void CorSearch::DeleteLeft() {
  if (collec_ == nullptr || left_.pane.item == nullptr) return;
  EnsureOrder();
  TSerieItem* gone = left_.pane.item;
  (void)Advance(left_);
  if (DeleteItemFile(*gone)) (void)DblCollection2::Detach(gone);
  order_current_ = false;
  EnsureOrder();
  FollowFrom(right_, left_);
  right_fresh_ = false;
  modified_ = true;
  paused_ = false;
  RefreshPaths();
}

void CorSearch::DeleteRight() {
  if (collec_ == nullptr || left_.pane.item == nullptr || right_.pane.item == nullptr) return;
  EnsureOrder();
  if (left_.pane.item->Set() == right_.pane.item->Set()) {
    TSerieItem* gone = right_.pane.item;
    (void)Advance(right_);
    if (DeleteItemFile(*gone)) (void)DblCollection2::Detach(gone);
    order_current_ = false;
    EnsureOrder();
    right_fresh_ = true;
  } else {
    MergeLeftIntoRight();
  }
  modified_ = true;
  paused_ = false;
  RefreshPaths();
}

std::string CorSearch::Compute() {
  if (left_.pane.path.empty() || right_.pane.path.empty()) return std::string();
  TBmp own_left;
  TBmp own_right;
  const TBmp& a = SignatureOf(left_.pane, own_left);
  const TBmp& b = SignatureOf(right_.pane, own_right);
  std::string text;
  (void)a.Correlate(b, &text, 0.0);
  return text;
}

bool CorSearch::WriteIfModified() {
  if (!modified_ || collec_ == nullptr) return true;
  modified_ = false;
  return WriteIndex(*collec_, nullptr);
}

bool CorSearch::ToggleIndexing(ProgressPort* progress) {
  if (collec_ == nullptr) return false;
  if (indexed_) {
    const bool written = WriteIndexWithoutSignatures(*collec_, progress);
    modified_ = true;
    indexed_ = false;
    return written;
  }
  ComputeSignatures(*collec_, progress);
  const bool written = WriteIndex(*collec_, progress);
  modified_ = false;
  indexed_ = true;
  return written;
}

// ---- destructions elsewhere ----

TSerie* CorSearch::WalkerSet(const Walker& walker) const {
  if (walker.pane.item != nullptr && walker.pane.item->Set() != nullptr) {
    return walker.pane.item->Set();
  }
  return walker.set;
}

void CorSearch::MoveOnAfterSet(Walker& walker, const TSerie& gone) {
  Take(walker, walker.pane.scan != 0 ? FirstItemAfter(*collec_, &gone) : nullptr);
}

void CorSearch::MoveOnAfterItem(Walker& walker, const TSerieItem& gone) {
  TSerie* set = WalkerSet(walker);
  // NextItem compares keys only, so it finds what follows an item already taken out.
  TSerieItem* next = set != nullptr ? NextItem(*set, &gone) : nullptr;
  if (next == nullptr && set != nullptr && walker.pane.scan != 0) {
    MoveOnAfterSet(walker, *set);
    return;
  }
  Take(walker, next);
}

void CorSearch::ChangedElsewhere() {
  paused_ = false;
  RefreshPaths();
  if (on_changed_elsewhere) on_changed_elsewhere();
}

void CorSearch::CollectionGoing(TCollec& collec) noexcept {
  if (&collec != collec_) return;
  // Its index must not be written: the collection is no more.
  collec_ = nullptr;
  modified_ = false;
  resumable_ = false;
  order_current_ = false;
  order_ = WalkOrder{};
  Take(left_, nullptr);
  Take(right_, nullptr);
  ChangedElsewhere();
}

void CorSearch::SetGoing(TSerie& set) noexcept {
  if (collec_ == nullptr) return;
  // A set taken out of its collection before it goes may have been ours.
  if (set.Collection() == collec_ || set.Collection() == nullptr) order_current_ = false;
  const bool left_hit = left_.pane.item != nullptr && WalkerSet(left_) == &set;
  const bool right_hit = right_.pane.item != nullptr && WalkerSet(right_) == &set;
  if (left_hit) {
    MoveOnAfterSet(left_, set);
    FollowFrom(right_, left_);
    right_fresh_ = false;
    ChangedElsewhere();
  } else if (right_hit) {
    MoveOnAfterSet(right_, set);
    right_fresh_ = true;
    ChangedElsewhere();
  }
}

void CorSearch::ItemGoing(TSerieItem& item) noexcept {
  if (collec_ == nullptr) return;
  if (item.Collection() == collec_ || item.Set() == nullptr) order_current_ = false;
  if (left_.pane.item == &item) {
    MoveOnAfterItem(left_, item);
    FollowFrom(right_, left_);
    right_fresh_ = false;
    ChangedElsewhere();
  } else if (right_.pane.item == &item) {
    MoveOnAfterItem(right_, item);
    right_fresh_ = true;
    ChangedElsewhere();
  }
}

}  // namespace glanoir
