// TSerieItem, one image file of a set: its name, number, size, content digest and
// signature, and the operations on one file. Items live in a TSerie (their head) of a
// TCollec; paths are built from the collection's root with "/". UI thread unless a
// function says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collections/itemsignature.h"
#include "collections/similarityindex.h"
#include "similarity/bmp.h"
#include "support/dblcollection.h"

namespace glanoir {

class WebNode;
class TSerie;
class TCollec;

using Digest20 = std::array<uint8_t, 20>;

class TSerieItem : public DblCollection2 {
 public:
  // Digest zero, number 0, not in the tree, signature empty.
  TSerieItem(std::string file_name, int32_t file_size, WebNode* web_node);
  // An item that is a node of its collection's digest tree leaves it invalid.
  ~TSerieItem() noexcept override;

  std::string FileName;
  Digest20 Digest{};
  int32_t Number = 0;
  glanoir::WebNode* WebNode = nullptr;  // not owned
  int32_t FileSize = 0;
  bool InTree = false;
  ItemSignature Signature{*this};

  // The set that holds the item and that set's collection, or null.
  [[nodiscard]] TSerie* Set() const;
  [[nodiscard]] TCollec* Collection() const;

  // Takes the item out of its set, as DblCollection2::Unlink (which it hides, so that
  // DblCollection2::Detach of an item comes here too): the collection's search index is
  // made again before its next search.
  void Unlink();

 private:
  friend class TCollec;
  friend class ItemSignature;
  friend class SimilarityIndex;
  friend void LeaveTree(TSerieItem& item);
  friend void TreeInsert(TCollec& collec, TSerieItem& item);
  // The item's place in its collection's search index no longer holds its signature.
  void SignatureChanged() noexcept;
  // The collection whose digest index holds this item, whichever head holds it now.
  TCollec* tree_owner_ = nullptr;
  // The search index that prepared this signature and the place it holds there (or
  // kUniformSlot: left out as uniform), both forgotten when the signature changes.
  const SimilarityIndex* search_owner_ = nullptr;
  std::size_t search_slot_ = SimilarityIndex::kNoSlot;
};

struct SplitName {
  std::string prefix;
  int32_t number = 0;
};

// Prefix and number of a file that is not yet in a set: the prefix ends where the last
// run of ASCII digits before the last "." begins (or at that dot, or at the end).
[[nodiscard]] SplitName SplitFileName(std::string_view file_name);

// The decimal number at the start of what follows the first `prefix_length` bytes; 0
// without a leading digit. Numbers beyond the 32-bit range give INT32_MAX.
[[nodiscard]] int32_t ParseNumber(std::string_view file_name, size_t prefix_length);

// The item's full path: its set folder, "/", its file name.
[[nodiscard]] std::string ItemPath(const TSerieItem& item);

// SHA-1 of a file's content and the number of bytes read; none when the file cannot be
// opened (or is not a regular file). Prints nothing; safe on any thread.
struct FileDigest {
  Digest20 digest{};
  uint64_t size = 0;
};
[[nodiscard]] std::optional<FileDigest> DigestFile(const std::string& path);

// A file size in the 32 bits the index stores (larger sizes saturate).
[[nodiscard]] int32_t ClampedSize(uint64_t size);
// "Impossible de lire %s" in red.
void ReportUnreadable(const std::string& path);

// Sets Digest and FileSize from the file; an unreadable file is reported in red and
// leaves both as they are.
void ComputeDigest(TSerieItem& item);

// The 10 x 10 signature of an image file. Safe on any thread.
[[nodiscard]] TBmp ItemSignatureOf(const std::string& path);

// Computes Signature from the file when it is empty.
void EnsureSignature(TSerieItem& item);

// The correlation of the two items' signatures (each computed first from its own file if
// missing), with the threshold passed on to TBmp::Correlate.
[[nodiscard]] double CorrelateItems(TSerieItem& a, TSerieItem& b, double threshold);

// The collections rename, move and delete only what really lies inside a collection's
// root, links resolved (ResolvesUnder), whatever a folder link or a name in an index says.
// The real path of the collection's root: none without a collection, or when the root is
// missing.
[[nodiscard]] std::optional<std::string> RealRoot(const TCollec* collec);
// Whether the entry at `path` lies under the real root (none: never). Otherwise prints
// "outside the collection: " and `shown` (the path itself when empty) in red.
[[nodiscard]] bool InsideRoot(const std::optional<std::string>& real_root, const std::string& path,
                              const std::string& shown = std::string());
// InsideRoot of the collection's root.
[[nodiscard]] bool InsideCollection(const TCollec* collec, const std::string& path);

// Deletes the item's file; the item object stays. A file the user may not write, or one
// outside its collection (InsideCollection), is kept and reported like any other failure.
// `kept` names the copy that stays when the file goes as a copy of it: the deletion is then
// told as a delete action, a refusal for read-only or outside-root as a keep (fileactions.h).
[[nodiscard]] bool DeleteItemFile(const TSerieItem& item, const std::string& kept = std::string());

// With a web node: the node and its subtree take `colour`, `path` becomes its address
// and label, and WebNode is cleared (through the collection's web-node port).
void MarkDuplicate(TSerieItem& item, uint32_t colour, const std::string& path);

}  // namespace glanoir
