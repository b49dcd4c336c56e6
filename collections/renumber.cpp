// Renumbering, merging and the reorderings of one set.
#include <algorithm>
#include <vector>

#include "collections/fileactions.h"
#include "collections/setops.h"
#include "collections/setopsdetail.h"
#include "support/console.h"

namespace glanoir {

using setops_detail::DigitCount;
using setops_detail::kMaxNumber;

namespace setops_detail {

// Detaching an item ends in TSerieItem::Unlink, so the collection it leaves drops its search
// index. An item already in the target keeps its place in the stored order.
void MoveInto(TSerieItem& item, TSerie& target) {
  if (item.Set() == &target) return;
  (void)target.Adopt(DblCollection2::Detach(&item));
}

void DestroySet(TSerie& set) { (void)DblCollection2::Detach(&set); }

// The same message MoveItem prints, for callers that give up without MoveItem having tried a name.
void ReportRenameFailure(const std::string& path) {
  MainConsole.PrintColor(kColourRed, Tr("Je ne peux renommer %s\n", "Can't rename %s\n"),
                         path.c_str());
}

}  // namespace setops_detail

// Guards the loops that add the step until they pass a number already used: with a step of 0 they
// would never end.
bool IntervalAccepted(int32_t step) {
  if (step >= 1) return true;
  MainConsole.PrintColor(kColourRed,
                         Tr("intervalle %d refusé : il doit valoir 1 ou plus\n",
                            "interval %d refused: it must be 1 or more\n"),
                         static_cast<int>(step));
  return false;
}

// Gives the items start + step, start + 2 * step and so on, in number order. A file that can't be
// renamed doesn't stop the others, but makes the result false even if the second pass succeeds
// with it.
bool RenumberSet(TSerie& set, int32_t step, int32_t start) {
  if (!IntervalAccepted(step)) return false;
  // The order is fixed before the first rename: MoveItem changes Number and FileName, which
  // NextItem compares, so a live walk could skip or repeat items.
  std::vector<TSerieItem*> snapshot;
  for (TSerieItem* q = NextItem(set, nullptr); q != nullptr; q = NextItem(set, q)) {
    snapshot.push_back(q);
  }
  // The last number planned sets the padding for all: 12 items from 0 by 10 end at 120, so the
  // first becomes 010.
  const int64_t last = int64_t{start} + int64_t{step} * static_cast<int64_t>(snapshot.size());
  const int width = DigitCount(last);
  bool all = true;
  // The first pass can meet names still held by items further on; the second takes them once
  // freed. With items 5 and 10 and a step of 10, 5 finds 10 taken and becomes 11, then 10 becomes
  // 20; the second pass turns 11 into 10.
  for (int pass = 0; pass < 2; ++pass) {
    int64_t d = int64_t{start} + step;
    for (TSerieItem* x : snapshot) {
      int64_t k = -1;
      if (d <= kMaxNumber) {
        k = MoveItem(*x, set, static_cast<int32_t>(d), width);
      } else {
        // Past the 32-bit numbers: no name can be given, the file keeps its own.
        setops_detail::ReportRenameFailure(ItemPath(*x));
      }
      if (k == -1) all = false;
      // Runs at least once, so a failed item (k is -1) uses up its number. After a clash, d goes
      // beyond the number really given, which keeps the items in order.
      do {
        d += step;
      } while (d <= k);
    }
  }
  return all;
}

bool RenumberCollection(TCollec& collec, int32_t step) {
  // Checked before the walk so that a bad interval is reported once, not once for each set.
  if (!IntervalAccepted(step)) return false;
  bool all = true;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    if (!RenumberSet(*s, step, 0)) all = false;
  }
  return all;
}

// Numbers the source's items after the target's largest: with 7 as the largest and a step of 5,
// three items become 12, 17 and 22. A failure midway leaves the items already moved in the target
// and the rest in the source.
bool MergeSet(TSerie& target, TSerie& source, int32_t step) {
  if (&target == &source) return false;
  if (!IntervalAccepted(step)) return false;
  const int32_t m = MaxNumber(target);
  const int64_t last = int64_t{m} + int64_t{step} * static_cast<int64_t>(source.Count());
  if (last > kMaxNumber) {
    MainConsole.PrintColor(
        kColourRed,
        Tr("numéros trop grands pour fusionner %s\n", "numbers too large to merge %s\n"),
        SetFolder(source).c_str());
    return false;
  }
  const int width = DigitCount(last);
  const TCollec* to = target.Collection();
  // A set is named by its sub-folder in its collection and its prefix.
  const auto name = [](const TSerie& set) {
    return set.SubFolder.empty() ? set.Prefix : set.SubFolder + "/" + set.Prefix;
  };
  // Told before the branch below, which overwrites the source's prefix.
  file_actions::Tell({FileActionKind::kMerge, name(source), name(target)});
  if (to == nullptr || !to->Writable) {
    MainConsole.Print("pas de collection modifiable\n");
    // Without a writable collection the files stay in their folder and the items in the source
    // set; only the names follow on from the target's.
    source.Prefix = target.Prefix;
    return RenumberSet(source, step, m);
  }
  const TCollec* from = source.Collection();
  const std::string from_root = from != nullptr ? from->Root : std::string();
  MainConsole.Print(Tr("fusion %s\\%s\\%s->%s\\%s\\%s\n", "merge %s\\%s\\%s->%s\\%s\\%s\n"),
                    from_root.c_str(), source.SubFolder.c_str(), source.Prefix.c_str(),
                    to->Root.c_str(), target.SubFolder.c_str(), target.Prefix.c_str());
  int64_t d = int64_t{m} + step;
  for (TSerieItem* x = NextItem(source, nullptr); x != nullptr;) {
    // Taken before the move, since x then belongs to the target and no longer leads through the
    // source.
    TSerieItem* next = NextItem(source, x);
    // A clash can push d past `last`; the rename then looks on from the largest number.
    const int32_t k = MoveItem(*x, target, static_cast<int32_t>(std::min(d, kMaxNumber)), width);
    if (k == -1) return false;
    while (d <= k) d += step;
    // Only after the rename: MoveItem finds the file's present path through the set that holds the
    // item.
    setops_detail::MoveInto(*x, target);
    x = next;
  }
  return true;
}

// Exchanges two numbers in three renames, as two files can't hold one name: for 3 and 7, the item
// goes from 3 to 0, the neighbour from 7 to 3, then the item to 7.
void SwapWithNeighbour(TSerieItem& item, SwapDirection direction) {
  TSerie* set = item.Set();
  if (set == nullptr) return;
  TSerieItem* other =
      direction == SwapDirection::kNext ? NextItem(*set, &item) : PrevItem(*set, &item);
  if (other == nullptr) return;
  // Both numbers are saved first because MoveItem overwrites them.
  const int32_t b = item.Number;
  const int32_t c = other->Number;
  const int width = DigitCount(MaxNumber(*set));
  if (MoveItem(item, *set, 0, width) == -1) return;
  if (MoveItem(*other, *set, b, width) == -1) {
    // The neighbour kept its name: give the item its own number back.
    (void)MoveItem(item, *set, b, width);
    return;
  }
  (void)MoveItem(item, *set, c, width);
}

// Gives the item the number halfway between its new neighbours: 15 between 10 and 20. Both
// neighbours must be in the item's set, or their numbers could not be compared.
void PlaceBetween(TSerieItem& item, const TSerieItem* before, const TSerieItem* after,
                  int32_t step) {
  TSerie* set = item.Set();
  if (set == nullptr || !IntervalAccepted(step)) return;
  if ((before != nullptr && before->Set() != set) || (after != nullptr && after->Set() != set)) {
    return;
  }
  // Without a lower neighbour the gap starts at 0; without an upper one it is two steps wide, so
  // the middle falls one step after the last: 30 with a step of 10 gives 40.
  auto read_gap = [&](int64_t& d, int64_t& e) {
    d = before != nullptr ? before->Number : 0;
    e = after != nullptr ? int64_t{after->Number} : d + 2 * int64_t{step};
  };
  int64_t d = 0;
  int64_t e = 0;
  read_gap(d, e);
  // A gap below 2 has no whole number inside. Renumbering spreads the set out: neighbours 3 and 4
  // may become 10 and 20, and the gap is read again from their new numbers.
  while (e - d < 2) {
    const bool renumbered = RenumberSet(*set, step, 0);
    const int64_t old_d = d;
    const int64_t old_e = e;
    read_gap(d, e);
    // A read-only medium, or an interval of 1, never widens the gap: stop rather than
    // renumber for ever.
    if (!renumbered || (d == old_d && e == old_e)) {
      setops_detail::ReportRenameFailure(ItemPath(item));
      return;
    }
  }
  const int64_t g = (d + e) / 2;
  // Only possible without an upper neighbour, since otherwise the middle lies below that
  // neighbour's number.
  if (g > kMaxNumber) {
    setops_detail::ReportRenameFailure(ItemPath(item));
    return;
  }
  const int width = DigitCount(std::max<int64_t>(g, MaxNumber(*set)));
  (void)MoveItem(item, *set, static_cast<int32_t>(g), width);
}

}  // namespace glanoir
