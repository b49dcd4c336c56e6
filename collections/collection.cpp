/*
 * Keeps image collections as lists of sets, finds sets and items by path, and files new images.
 * Filing splits the file name, finds or makes the set, adds the item, gives it a digest and
 * perhaps a signature, and last enters it in the collection's digest index. That index holds one
 * item per digest, and the item points back at its owner through tree_owner_, so the two sides
 * must change together. When TreeValid is false, the next insertion or exact search rebuilds the
 * index from the stored sets.
 */
#include "collections/collection.h"

#include <cstring>

#include "collections/destruction.h"
#include "collections/fileaccess.h"
#include "collections/filing.h"
#include "collections/similarityindex.h"
#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {

DblCollection2 Collections;

size_t Digest20Hash::operator()(const Digest20& digest) const noexcept {
  // SHA-1 bytes are uniformly spread already.
  size_t value = 0;
  // Only the first sizeof(size_t) bytes count, 8 of the 20 on a 64-bit build. Digests that share
  // them get the same hash, and the map's comparison of whole keys tells them apart.
  std::memcpy(&value, digest.data(), sizeof value);
  return value;
}

TCollec::TCollec() { (void)Collections.Append(this); }

TCollec::TCollec(std::string root) : Root(std::move(root)) { (void)Collections.Append(this); }

// The order matters. The announcement comes while the sets are still there, and the index lets go
// of its items before Clear removes them. Clear runs here, not in the base class, because leaving
// items and sets still call ForgetSearchIndex on this object.
TCollec::~TCollec() noexcept {
  AnnounceCollectionGoing(*this);
  ForgetTree();
  Clear();
  Unlink();
}

void TCollec::ForgetTree() {
  // Every item in the index is alive (items leave it when they go), so each can be told.
  for (auto& [digest, item] : Tree) {
    (void)digest;
    // LeaveTree follows this pointer, so it must not outlast the item's entry, nor the collection
    // itself.
    item->tree_owner_ = nullptr;
    item->InTree = false;
  }
  Tree.clear();
}

TSerie* TCollec::FirstSet() const { return static_cast<TSerie*>(First()); }

TSerie* TCollec::NextStored(const TSerie* set) { return static_cast<TSerie*>(set->Next()); }

// The index is made at the first search and brought up to date at each call. The collection owns
// it, so the reference is good only as long as the collection lives.
const SimilarityIndex& TCollec::SearchIndex() {
  if (!search_index_) search_index_ = std::make_unique<SimilarityIndex>();
  search_index_->Update(*this);
  return *search_index_;
}

void TCollec::ForgetSearchIndex() noexcept {
  if (search_index_) search_index_->Forget();
}

void TCollec::SignatureChangedOf(const TSerieItem& item) noexcept {
  if (search_index_) search_index_->SignatureChangedOf(item);
}

// Adds up the items of the sets at each call; Count() on the collection itself gives the number of
// sets.
size_t TCollec::ItemCount() const {
  size_t count = 0;
  for (const TSerie* s = FirstSet(); s != nullptr; s = NextStored(s)) count += s->Count();
  return count;
}

namespace {

TCollec* AsCollec(DblCollection2* node) { return dynamic_cast<TCollec*>(node); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Strict order, so two sets with equal keys are not before each other. Letter case counts here,
// whereas FindSet ignores it in the prefix.
bool SetBefore(const TSerie& a, const TSerie& b) {
  if (a.SubFolder != b.SubFolder) return a.SubFolder < b.SubFolder;
  return a.Prefix < b.Prefix;
}

}  // namespace

TCollec* FindCollectionByIndex(std::string_view index_path) {
  for (DblCollection2* node = Collections.First(); node != nullptr; node = node->Next()) {
    TCollec* collec = AsCollec(node);
    if (collec != nullptr && collec->IndexPath == index_path) return collec;
  }
  return nullptr;
}

TCollec* FindCollectionOfPath(std::string_view path) {
  for (DblCollection2* node = Collections.First(); node != nullptr; node = node->Next()) {
    TCollec* collec = AsCollec(node);
    if (collec == nullptr) continue;
    const std::string& root = collec->Root;
    if (path.size() < root.size() || path.substr(0, root.size()) != root) continue;
    // The root must end at a folder boundary: "/pics/a" holds "/pics/a" and "/pics/a/x.jpg", but
    // not "/pics/ab/x.jpg".
    if (path.size() == root.size() || IsSeparator(path[root.size()])) return collec;
  }
  return nullptr;
}

TSerieItem* FindItemByPath(std::string_view path) {
  TCollec* collec = FindCollectionOfPath(path);
  if (collec == nullptr || path.size() == collec->Root.size()) return nullptr;
  // The length check above guarantees a separator after the root, and the +1 skips it. For root
  // "/pics/a", the path "/pics/a/sub/x.jpg" leaves "sub/x.jpg", hence sub-folder "sub" and name
  // "x.jpg". A file directly in the root keeps an empty sub-folder.
  const std::string_view inside = path.substr(collec->Root.size() + 1);
  const size_t last = inside.find_last_of("/\\");
  std::string sub_folder;
  std::string_view name = inside;
  if (last != std::string_view::npos) {
    sub_folder.assign(inside.substr(0, last));
    // FindSet compares sub-folders byte for byte, with "/" between the levels.
    for (char& c : sub_folder) {
      if (c == '\\') c = '/';
    }
    name = inside.substr(last + 1);
  }
  const TSerie* set = FindSet(*collec, sub_folder, SplitFileName(name).prefix);
  if (set == nullptr) return nullptr;
  for (TSerieItem* q = set->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    if (q->FileName == name) return q;
  }
  return nullptr;
}

TSerie* FindSet(const TCollec& collec, std::string_view sub_folder, std::string_view prefix) {
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    if (s->SubFolder == sub_folder && EqualsIgnoringCase(s->Prefix, prefix)) return s;
  }
  return nullptr;
}

// Sets are not stored in this order, so each call scans them all for the smallest one after `set`.
// Sets with the same key as `set` are passed over.
TSerie* NextSet(const TCollec& collec, const TSerie* set) {
  TSerie* best = nullptr;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    if (set != nullptr && !SetBefore(*set, *s)) continue;
    if (best == nullptr || SetBefore(*s, *best)) best = s;
  }
  return best;
}

// The mirror of NextSet: keeps the largest set that comes before `set`.
TSerie* PrevSet(const TCollec& collec, const TSerie* set) {
  TSerie* best = nullptr;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    if (set != nullptr && !SetBefore(*s, *set)) continue;
    if (best == nullptr || SetBefore(*best, *s)) best = s;
  }
  return best;
}

TSerieItem* AddFile(TCollec& collec, const std::string& sub_folder, const std::string& file_name,
                    int32_t file_size, WebNode* web_node) {
  return FileItem(collec, sub_folder, file_name, file_size, web_node, nullptr);
}

// With `precomputed`, the digest and signature come from work already done; without it, the digest
// is computed here. A file without a digest is reported but still filed.
TSerieItem* FileItem(TCollec& collec, const std::string& sub_folder, const std::string& file_name,
                     int32_t file_size, WebNode* web_node, PrecomputedFile* precomputed) {
  SplitName split = SplitFileName(file_name);
  TSerie* set = FindSet(collec, sub_folder, split.prefix);
  if (set == nullptr) {
    // Printed before the prefix is moved into the new set, which leaves split.prefix unspecified.
    MainConsole.Print(Tr("+ serie %s\\%s\n", "+ set %s\\%s\n"), sub_folder.c_str(),
                      split.prefix.c_str());
    set = collec.Adopt(std::make_unique<TSerie>(sub_folder, std::move(split.prefix)));
  }
  // A name the set holds already makes no item: none is made and let go (its going would
  // be announced, from whatever thread builds the collection).
  for (const TSerieItem* q = set->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    if (q->FileName == file_name) return nullptr;
  }
  auto item = std::make_unique<TSerieItem>(file_name, file_size, web_node);
  item->Number = split.number;
  TSerieItem* added = set->Adopt(std::move(item));
  if (precomputed == nullptr) {
    ComputeDigest(*added);
  } else if (precomputed->digest) {
    added->Digest = precomputed->digest->digest;
    added->FileSize = ClampedSize(precomputed->digest->size);
  } else {
    ReportUnreadable(ItemPath(*added));
  }
  if (collec.SignatureSize != 0) {
    if (precomputed != nullptr && !precomputed->signature.Empty()) {
      added->Signature = std::move(precomputed->signature);
    }
    // Covers the case where no signature was handed over.
    EnsureSignature(*added);
  }
  // Comes after the digest is set, since the digest is the key.
  TreeInsert(collec, *added);
  return added;
}

void ComputeWritable(TCollec& collec) {
  for (const TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    const TSerieItem* first = s->FirstItem();
    if (first == nullptr) continue;
    collec.Writable = UserMayWrite(ItemPath(*first));
    return;
  }
  collec.Writable = true;
}

void ComputeSignatures(TCollec& collec, ProgressPort* progress) {
  collec.SignatureSize = TBmp::kSide;
  // Progress counts sets, not images: a set of 500 images moves it by one step, and so does an
  // empty set.
  if (progress != nullptr) progress->SetMaximum(static_cast<int>(collec.Count()));
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      EnsureSignature(*q);
    }
    if (progress != nullptr) progress->Advance();
  }
}

void LeaveTree(TSerieItem& item) {
  if (item.tree_owner_ != nullptr) {
    auto found = item.tree_owner_->Tree.find(item.Digest);
    // The entry for this digest may belong to another item, which must stay. As the lookup goes by
    // Digest, the item has to leave before its Digest changes.
    if (found != item.tree_owner_->Tree.end() && found->second == &item) {
      item.tree_owner_->Tree.erase(found);
    }
    item.tree_owner_ = nullptr;
  }
  item.InTree = false;
}

void RebuildTree(TCollec& collec) {
  collec.ForgetTree();
  // Set before the loop, because TreeInsert calls back here while the flag is false and the two
  // would recurse without end.
  collec.TreeValid = true;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      q->InTree = false;
      TreeInsert(collec, *q);
    }
  }
}

void TreeInsert(TCollec& collec, TSerieItem& item) {
  if (!collec.TreeValid) RebuildTree(collec);
  // One lookup both finds and inserts. If A and B share a digest and A comes first, A becomes the
  // node and B gets InTree false; inserting A again finds A itself and leaves InTree true.
  auto [place, inserted] = collec.Tree.try_emplace(item.Digest, &item);
  if (inserted) {
    // An item is a node of one index at a time.
    if (item.tree_owner_ != nullptr && item.tree_owner_ != &collec) {
      place->second = nullptr;
      LeaveTree(item);
      place->second = &item;
    }
    // Set after LeaveTree, which clears both fields.
    item.tree_owner_ = &collec;
    item.InTree = true;
    return;
  }
  // The first item of a digest stays its node; later ones are copies.
  item.InTree = place->second == &item;
}

// Only the item's Digest is read, so the item may belong to another collection.
TSerieItem* FindExact(TCollec& collec, TSerieItem& item) {
  if (!collec.TreeValid) RebuildTree(collec);
  auto found = collec.Tree.find(item.Digest);
  return found != collec.Tree.end() ? found->second : nullptr;
}

}  // namespace glanoir
