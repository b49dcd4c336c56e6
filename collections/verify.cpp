// Verification of sets against a reference collection: copies removed, sets that share
// images merged.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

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

// Whether deleting x's file keeps its image on disk as y's file. A stored digest or
// signature may be stale, y may be x's own file seen through a second collection whose
// root overlaps the first, and unreadable files all share one digest: only the files
// themselves, read now, can tell.
bool ProvenCopy(const TSerieItem& x, const TSerieItem& y, bool exact) {
  const std::string x_path = ItemPath(x);
  const std::string y_path = ItemPath(y);
  const std::optional<FileIdentity> x_id = IdentityOf(x_path);
  const std::optional<FileIdentity> y_id = IdentityOf(y_path);
  if (!x_id || !y_id) return false;
  if (x_id->device == y_id->device && x_id->inode == y_id->inode) return false;
  if (exact) {
    const std::optional<FileDigest> a = DigestFile(x_path);
    const std::optional<FileDigest> b = DigestFile(y_path);
    return a && b && a->digest == b->digest && a->digest != Digest20{};
  }
  const TBmp a = ItemSignatureOf(x_path);
  const TBmp b = ItemSignatureOf(y_path);
  if (a.Empty() || b.Empty() || a.IsUniform() || b.IsUniform()) return false;
  return a.Correlate(b, nullptr, 0.0) == 1.0;
}

void ReportKept(const TSerieItem& x, const TSerieItem& y) {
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
    if (exact_mode) {
      y = FindExact(reference, *x);
      copy = true;
    } else {
      const SimilarMatch match = FindSimilar(reference, *x, threshold);
      y = match.item;
      // A uniform signature (missing or undecodable file) scores 1.0 against anything.
      copy = y != nullptr && match.correlation == 1.0 && !x->Signature.IsUniform() &&
             !y->Signature.IsUniform();
    }
    if (y != nullptr && y != x) {
      TSerie* other = y->Set();
      if (other != nullptr && other != &set &&
          std::find(to_merge.begin(), to_merge.end(), other) == to_merge.end()) {
        if (to_merge.size() < kMaxMergedSets) to_merge.push_back(other);
      }
      // A copy outside the reference's root (its set folder a link leading out) keeps
      // nothing in a collection: x is then the only real copy, and stays (reported).
      if (copy && InsideCollection(y->Collection(), ItemPath(*y))) {
        if (!ProvenCopy(*x, *y, exact_mode)) {
          ReportKept(*x, *y);
        } else {
          if (!DeleteItemFile(*x)) return false;
          MarkDuplicate(*x, kColourCopy, ItemPath(*y));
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

bool VerifyCollection(TCollec& collec, TCollec& reference, int32_t step, double threshold) {
  if (!IntervalAccepted(step)) return false;
  std::vector<TSerie*> sets;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) sets.push_back(s);
  std::unordered_set<const TSerie*> destroyed;
  bool all = true;
  for (TSerie* s : sets) {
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
