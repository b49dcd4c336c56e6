// TCollec, an image collection: a root folder seen as sets of numbered files, with the
// digest index that finds exact copies, and the global list `Collections` that every
// lookup by path walks. UI thread; the build computes digests on worker threads but files
// them on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "collections/ports.h"
#include "collections/serie.h"
#include "collections/serieitem.h"
#include "support/dblcollection.h"

namespace glanoir {

class SimilarityIndex;

// Every TCollec, in creation order. A collection appends itself when made and leaves when
// destroyed; one still listed at exit is destroyed by the list (so it must come from new).
extern DblCollection2 Collections;

struct Digest20Hash {
  size_t operator()(const Digest20& digest) const noexcept;
};

class TCollec : public DblCollection2 {
 public:
  TCollec();
  // A collection made from a hunt, without index.
  explicit TCollec(std::string root);
  ~TCollec() noexcept override;

  std::string IndexPath;
  std::string Root;  // without trailing "/"
  bool Writable = false;
  bool TreeValid = true;
  int32_t SignatureSize = 0;  // 0 or 10
  // Receives the marks of items that have a web node; none outside hunts.
  WebNodePort* WebNodes = nullptr;

  [[nodiscard]] TSerie* FirstSet() const;
  [[nodiscard]] static TSerie* NextStored(const TSerie* set);
  [[nodiscard]] size_t ItemCount() const;

  // The digest index: one item per distinct digest, the first inserted. Exposed so that
  // items can leave it when they go.
  std::unordered_map<Digest20, TSerieItem*, Digest20Hash> Tree;

  // The items similarity searches score, with their prepared signatures; made again (and
  // missing signatures computed) when it no longer describes the collection.
  [[nodiscard]] const SimilarityIndex& SearchIndex();
  // The next search makes its index again. Items and sets call it when they leave; code
  // that changes the lists through DblCollection2 pointers, which bypasses them, must call
  // it too.
  void ForgetSearchIndex() noexcept;

 private:
  friend class TSerieItem;
  friend void RebuildTree(TCollec& collec);
  // Called by an item of this collection whose signature changed.
  void SignatureChangedOf(const TSerieItem& item) noexcept;
  // Takes the item out of the digest index it is a node of, if any; InTree becomes false.
  void LeaveTree(TSerieItem& item);
  // Empties the index, telling its items that they are no longer nodes.
  void ForgetTree();

  std::unique_ptr<SimilarityIndex> search_index_;
};

[[nodiscard]] TCollec* FindCollectionByIndex(std::string_view index_path);
// The first collection whose root is the path or a folder above it.
[[nodiscard]] TCollec* FindCollectionOfPath(std::string_view path);
// The item of a full file path in the listed collections ("/" or "\" separators).
[[nodiscard]] TSerieItem* FindItemByPath(std::string_view path);
// SubFolder equal byte for byte, Prefix equal ignoring ASCII letter case; first in stored
// order.
[[nodiscard]] TSerie* FindSet(const TCollec& collec, std::string_view sub_folder,
                              std::string_view prefix);
// Set order: SubFolder, then Prefix, byte by byte. Null gives the first (last) set.
[[nodiscard]] TSerie* NextSet(const TCollec& collec, const TSerie* set);
[[nodiscard]] TSerie* PrevSet(const TCollec& collec, const TSerie* set);

// Files one image into its set (made when missing), computes its digest (and signature
// when the collection keeps them) and inserts it into the digest index. A name the set
// already holds is ignored. Returns the item, or null when ignored.
TSerieItem* AddFile(TCollec& collec, const std::string& sub_folder, const std::string& file_name,
                    int32_t file_size, WebNode* web_node);

// Writable from the first file of the first non-empty set (stored order): true when it
// exists and the user may write it, or when no set has an item.
void ComputeWritable(TCollec& collec);

// SignatureSize becomes 10 and every missing signature is computed.
void ComputeSignatures(TCollec& collec, ProgressPort* progress);

// Digest index. TreeInsert and FindExact rebuild it first when it is not valid.
void TreeInsert(TCollec& collec, TSerieItem& item);
void RebuildTree(TCollec& collec);
// Takes the item out of the digest index it is a node of, if any; InTree becomes false.
void LeaveTree(TSerieItem& item);
// The indexed item with the item's digest (possibly the item itself), or null.
[[nodiscard]] TSerieItem* FindExact(TCollec& collec, TSerieItem& item);

struct SimilarMatch {
  TSerieItem* item = nullptr;
  double correlation = 0.0;
};
// The item of the collection that correlates best with `item`, strictly above the
// threshold; the first in stored order among equals. Uniform signatures (missing or
// undecodable files) never match, on either side, and the item never matches itself.
// Missing signatures are computed first. Large collections are searched on several
// threads (similarsearch.h); the result is the same.
[[nodiscard]] SimilarMatch FindSimilar(TCollec& collec, TSerieItem& item, double threshold);

}  // namespace glanoir
