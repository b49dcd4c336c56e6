// Verification of sets against a reference collection: copies removed, sets that share
// images merged.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "collections/fileactions.h"
#include "collections/setops.h"
#include "collections/setopsdetail.h"
#include "support/console.h"

namespace glanoir {

namespace {

constexpr uint32_t kColourCopy = 0x00808080;  // grey: already in a collection
// The sets one verification merges at most.
constexpr size_t kMaxMergedSets = 10;

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Whether deleting x's file keeps its image on disk as y's file: none when it does, else
// why not. A stored digest or signature may be stale, y may be x's own file seen through a
// second collection whose root overlaps the first, and unreadable files all share one
// digest: only the files themselves, read now (where a dry run's plan says they are), can
// tell.
std::optional<KeepReason> NotACopy(const TSerieItem& x, const TSerieItem& y, bool exact) {
  const std::string x_path = file_actions::ReadablePath(ItemPath(x));
  const std::string y_path = file_actions::ReadablePath(ItemPath(y));
  const std::optional<FileIdentity> x_id = IdentityOf(x_path);
  const std::optional<FileIdentity> y_id = IdentityOf(y_path);
  if (!x_id || !y_id) return KeepReason::kNotProven;
  if (x_id->device == y_id->device && x_id->inode == y_id->inode) return KeepReason::kSameFile;
  if (exact) {
    const std::optional<FileDigest> a = DigestFile(x_path);
    const std::optional<FileDigest> b = DigestFile(y_path);
    if (a && b && a->digest == b->digest && a->digest != Digest20{}) return std::nullopt;
    return KeepReason::kNotProven;
  }
  const TBmp a = ItemSignatureOf(x_path);
  const TBmp b = ItemSignatureOf(y_path);
  if (a.Empty() || b.Empty()) return KeepReason::kNotProven;
  if (a.IsUniform() || b.IsUniform()) return KeepReason::kUniform;
  if (a.Correlate(b, nullptr, 0.0) == 1.0) return std::nullopt;
  return KeepReason::kNotProven;
}

void ReportKept(const TSerieItem& x, const TSerieItem& y, KeepReason reason) {
  file_actions::Tell({FileActionKind::kKeep, ItemPath(x), std::string(), reason});
  MainConsole.PrintColor(
      kColourRed,
      Tr("%s gardé : %s n'en est pas une copie sûre\n", "%s kept: %s is not a sure copy of it\n"),
      ItemPath(x).c_str(), ItemPath(y).c_str());
}

// VerifySet; the sets it destroys are added to `destroyed`.
bool Verify(TSerie& set, TCollec& reference, int32_t step, double threshold,
            std::unordered_set<const TSerie*>* destroyed) {
  std::vector<TSerie*> to_merge;
  const bool exact_mode = threshold == 0.0;
  for (TSerieItem* x = set.FirstItem(); x != nullptr;) {
    TSerieItem* next = TSerie::NextStored(x);
    TSerieItem* y = nullptr;
    bool copy = false;
    bool uniform = false;
    if (exact_mode) {
      y = FindExact(reference, *x);
      copy = true;
    } else {
      const SimilarMatch match = FindSimilar(reference, *x, threshold);
      y = match.item;
      // A uniform signature (missing or undecodable file) scores 1.0 against anything.
      uniform = y != nullptr && (x->Signature.IsUniform() || y->Signature.IsUniform());
      copy = y != nullptr && match.correlation == 1.0 && !uniform;
    }
    if (y != nullptr && y != x) {
      TSerie* other = y->Set();
      if (other != nullptr && other != &set &&
          std::find(to_merge.begin(), to_merge.end(), other) == to_merge.end()) {
        if (to_merge.size() < kMaxMergedSets) to_merge.push_back(other);
      }
      // A copy outside the reference's root (its set folder a link leading out) keeps
      // nothing in a collection: x is then the only real copy, and stays (reported).
      if (uniform) {
        file_actions::Tell(
            {FileActionKind::kKeep, ItemPath(*x), std::string(), KeepReason::kUniform});
      } else if (copy && !InsideCollection(y->Collection(), ItemPath(*y))) {
        file_actions::Tell(
            {FileActionKind::kKeep, ItemPath(*x), std::string(), KeepReason::kOutsideRoot});
      } else if (copy) {
        if (const std::optional<KeepReason> reason = NotACopy(*x, *y, exact_mode)) {
          ReportKept(*x, *y, *reason);
        } else {
          const std::string kept = ItemPath(*y);
          if (!DeleteItemFile(*x, kept)) return false;
          MarkDuplicate(*x, kColourCopy, kept);
          (void)DblCollection2::Detach(x);
        }
      }
    }
    x = next;
  }
  if (to_merge.empty()) return true;
  if (to_merge.size() == kMaxMergedSets) {
    MainConsole.PrintColor(kColourRed, "saturation du tableau des séries à fusionner\n");
  }
  TSerie& first = *to_merge.front();
  if (!MergeSet(first, set, step)) return false;
  for (size_t i = 1; i < to_merge.size(); ++i) {
    TSerie& listed = *to_merge[i];
    if (!MergeSet(first, listed, step)) return false;
    // A merge into a collection that is not writable leaves the items where they were:
    // such a set must stay, or its files would drop out of the index.
    if (listed.Count() == 0) {
      if (destroyed != nullptr) destroyed->insert(&listed);
      setops_detail::DestroySet(listed);
    }
  }
  return true;
}

}  // namespace

bool VerifySet(TSerie& set, TCollec& reference, int32_t step, double threshold) {
  if (!IntervalAccepted(step)) return false;
  return Verify(set, reference, step, threshold, nullptr);
}

bool VerifyCollection(TCollec& collec, TCollec& reference, int32_t step, double threshold,
                      ProgressPort* progress) {
  if (!IntervalAccepted(step)) return false;
  std::vector<TSerie*> sets;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) sets.push_back(s);
  if (progress != nullptr) progress->SetMaximum(static_cast<int>(sets.size()));
  std::unordered_set<const TSerie*> destroyed;
  bool all = true;
  for (TSerie* s : sets) {
    // Between two sets the collection is whole: a stop leaves it so.
    if (progress != nullptr && progress->StopRequested()) return false;
    if (progress != nullptr) progress->Advance();
    // No set is made during the walk, so a destroyed set's address is never reused here.
    if (destroyed.count(s) != 0) continue;
    if (!Verify(*s, reference, step, threshold, &destroyed)) all = false;
    if (s->Count() == 0) {
      destroyed.insert(s);
      setops_detail::DestroySet(*s);
      collec.TreeValid = false;
    }
  }
  return all;
}

}  // namespace glanoir
