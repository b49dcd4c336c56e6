/*
 * Works on single image files: reads numbers out of their names, hashes their content, fills in
 * and compares their signatures, and deletes them. Paths are rebuilt on demand from the item's set
 * and collection, so they follow the item when it changes set. Items also keep their collection's
 * digest tree and search index from relying on them once they leave, go away or change signature.
 * Deletion first passes through the check that the path really lies under the collection's root,
 * which MoveItem shares.
 */
#include "collections/serieitem.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "collections/collection.h"
#include "collections/fileaccess.h"
#include "collections/lifetimes.h"
#include "collections/serie.h"
#include "support/console.h"

namespace glanoir {

namespace {

constexpr size_t kDigestBlock = 8192;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Closes the descriptor on every way out of a function. A negative one, from a failed open, is
// skipped. It must not be copied, as each copy would close the same descriptor.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct EvpCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

TSerieItem::TSerieItem(std::string file_name, int32_t file_size, glanoir::WebNode* web_node)
    : FileName(std::move(file_name)), WebNode(web_node), FileSize(file_size) {}

TSerieItem::~TSerieItem() noexcept {
  TellItemGoing(*this);
  // Reaches the collection only while the item is still in a set; an item detached earlier did
  // this in Unlink.
  if (TCollec* collec = Collection(); collec != nullptr) collec->ForgetSearchIndex();
  // The digest index is found through its own pointer, not through Collection(), because it can
  // still hold an item that has left its set.
  if (tree_owner_ == nullptr) return;
  // The copy that follows in the index must take this item's place: rebuild before use.
  if (InTree) tree_owner_->TreeValid = false;
  // The index must never hand out an item that is gone, even before it is rebuilt.
  LeaveTree(*this);
}

// The limit is applied in 64 bits, before the cast: 3000000000 gives 2147483647 rather than a
// negative size.
int32_t ClampedSize(uint64_t size) {
  // The index stores 32 bits; images never come near the limit.
  return static_cast<int32_t>(std::min<uint64_t>(size, std::numeric_limits<int32_t>::max()));
}

void ReportUnreadable(const std::string& path) {
  MainConsole.PrintColor(kColourRed, Tr("Impossible de lire %s\n", "Unable to read %s\n"),
                         path.c_str());
}

// The search index is dropped first: once unlinked, the item has no set to reach its collection
// through.
void TSerieItem::Unlink() {
  if (TCollec* collec = Collection(); collec != nullptr) collec->ForgetSearchIndex();
  DblCollection2::Unlink();
}

// The owner and slot are cleared after the collection is told, so they still hold the old place
// during that call. They are cleared even for an item outside a collection.
void TSerieItem::SignatureChanged() noexcept {
  if (TCollec* collec = Collection(); collec != nullptr) collec->SignatureChangedOf(*this);
  search_owner_ = nullptr;
  search_slot_ = SimilarityIndex::kNoSlot;
}

TSerie* TSerieItem::Set() const { return dynamic_cast<TSerie*>(Parent()); }

TCollec* TSerieItem::Collection() const {
  const TSerie* set = Set();
  return set != nullptr ? set->Collection() : nullptr;
}

// Stops at the first byte that isn't a digit: "img0042.jpg" with a prefix of 3 gives 42.
int32_t ParseNumber(std::string_view file_name, size_t prefix_length) {
  if (file_name.size() <= prefix_length) return 0;
  int64_t value = 0;
  for (size_t i = prefix_length; i < file_name.size() && IsDigit(file_name[i]); ++i) {
    value = value * 10 + (file_name[i] - '0');
    // Tested at each digit, so value never exceeds ten times the 32-bit limit plus 9 and the
    // 64-bit sum can't overflow, however long the run.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// "cam2_017.jpg" gives "cam2_" and 17. Text between the last digits and the dot goes into neither
// part: "a12b.jpg" gives "a" and 12.
SplitName SplitFileName(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  const size_t stem = dot == std::string_view::npos ? file_name.size() : dot;
  size_t run_start = std::string_view::npos;
  for (size_t i = 0; i < stem; ++i) {
    // True only at the first digit of a run; each later run replaces the one before, so the last
    // one wins.
    if (IsDigit(file_name[i]) && (i == 0 || !IsDigit(file_name[i - 1]))) run_start = i;
  }
  // Without digits the prefix is the whole stem, and ParseNumber then starts at the dot or the end
  // and gives 0.
  const size_t length = run_start != std::string_view::npos ? run_start : stem;
  return SplitName{std::string(file_name.substr(0, length)), ParseNumber(file_name, length)};
}

// An item outside a set gives its bare file name, which the system resolves from the current
// folder.
std::string ItemPath(const TSerieItem& item) {
  const TSerie* set = item.Set();
  if (set == nullptr) return item.FileName;
  return SetFolder(*set) + "/" + item.FileName;
}

std::optional<FileDigest> DigestFile(const std::string& path) {
  // Non-blocking so that a named pipe in a collection cannot stall the build.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  // Asked of the open descriptor rather than the path, so the file tested is the one read, even if
  // the name is replaced meanwhile.
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

  std::unique_ptr<EVP_MD_CTX, EvpCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
  FileDigest result;
  unsigned char block[kDigestBlock];
  for (;;) {
    const ssize_t got = ::read(file.fd, block, sizeof block);
    // A signal can interrupt a read before any byte arrives; this is no error, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the input like the end of the file.
    if (got <= 0) break;
    EVP_DigestUpdate(ctx.get(), block, static_cast<size_t>(got));
    // Counts the bytes hashed instead of trusting the size from fstat, so size and digest describe
    // the same content.
    result.size += static_cast<uint64_t>(got);
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), result.digest.data(), &length) != 1 ||
      length != result.digest.size()) {
    return std::nullopt;
  }
  return result;
}

// Both fields come from the same reading and are set only once it has succeeded.
void ComputeDigest(TSerieItem& item) {
  const std::string path = ItemPath(item);
  const std::optional<FileDigest> digest = DigestFile(path);
  if (!digest) {
    ReportUnreadable(path);
    return;
  }
  item.Digest = digest->digest;
  item.FileSize = ClampedSize(digest->size);
}

TBmp ItemSignatureOf(const std::string& path) {
  return NewSignature(path, TBmp::kSide, TBmp::kSide);
}

// The signature is kept in the item, so the file is normally read once. If the result is still
// empty, the next call reads it again.
void EnsureSignature(TSerieItem& item) {
  if (item.Signature.Empty()) item.Signature = ItemSignatureOf(ItemPath(item));
}

double CorrelateItems(TSerieItem& a, TSerieItem& b, double threshold) {
  EnsureSignature(a);
  EnsureSignature(b);
  return a.Signature.Correlate(b.Signature, nullptr, threshold);
}

// Kept apart from InsideRoot so that a caller with several paths to check, such as MoveItem,
// resolves the root once.
std::optional<std::string> RealRoot(const TCollec* collec) {
  if (collec == nullptr) return std::nullopt;
  return RealPath(collec->Root);
}

// Without a real root everything is refused. `shown` lets MoveItem test the destination folder
// while the message names the new file.
bool InsideRoot(const std::optional<std::string>& real_root, const std::string& path,
                const std::string& shown) {
  if (real_root && LiesUnder(*real_root, path)) return true;
  MainConsole.PrintColor(kColourRed,
                         Tr("hors de la collection : %s\n", "outside the collection: %s\n"),
                         (shown.empty() ? path : shown).c_str());
  return false;
}

bool InsideCollection(const TCollec* collec, const std::string& path) {
  return InsideRoot(RealRoot(collec), path);
}

bool DeleteItemFile(const TSerieItem& item) {
  const std::string path = ItemPath(item);
  // InsideRoot has already printed the reason, so no second message follows.
  if (!InsideCollection(item.Collection(), path)) return false;
  struct stat info {};
  // Only files: an item whose path names a folder must never take the folder along.
  const bool is_file = ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
  // The order matters: unlink runs only once the type and the permission are known. Unlinking
  // depends on the folder's permissions, not the file's, so without UserMayWrite a read-only file
  // could be deleted. A symbolic link is removed itself, not its target.
  if (is_file && UserMayWrite(path) && ::unlink(path.c_str()) == 0) {
    MainConsole.Print("- %s\n", path.c_str());
    return true;
  }
  MainConsole.PrintColor(kColourRed, Tr("impossible de supprimer %s\n", "unable to delete %s\n"),
                         path.c_str());
  return false;
}

void MarkDuplicate(TSerieItem& item, uint32_t colour, const std::string& path) {
  if (item.WebNode == nullptr) return;
  if (TCollec* collec = item.Collection(); collec != nullptr && collec->WebNodes != nullptr) {
    collec->WebNodes->ShowFiled(*item.WebNode, colour, path);
  }
  // Cleared even when there is no port to show the change, so a second call does nothing.
  item.WebNode = nullptr;
}

}  // namespace glanoir
