// Thumbnails of the hunt tree. A node keeps its thumbnail encoded (compact bytes, with the
// size it is shown at); the decoded pictures of every node live in one cache with a byte
// budget, where the least recently shown go first and are decoded again from their
// bytes when they are wanted. Pictures are shown at most the size of the tile box.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir {

// The largest tile a thumbnail gets on the board: a larger one is reduced to fit, its
// aspect ratio kept; a smaller one is shown as it is.
inline constexpr PictureSize kThumbnailBox{256, 256};
// What the decoded thumbnails of a hunt may take together.
inline constexpr std::size_t kThumbnailBudgetBytes = std::size_t{256} << 20;

// Decoding options for a thumbnail: fitted into the tile box.
[[nodiscard]] DecodeOptions ThumbnailDecodeOptions();

// A thumbnail as encoded bytes; never changed once made, so any thread may read it.
struct ThumbnailSource {
  std::vector<std::uint8_t> bytes;
  PictureFormat format = PictureFormat::kJpeg;
  PictureSize shown;      // the size the bytes decode to in the tile box
  bool as_shown = false;  // the bytes themselves are that size (no reduction on decoding)
};

// Decoded thumbnails by key, within a byte budget. Thread-safe: workers add and decode
// thumbnails while the window's thread paints them. Decoding runs outside the cache's
// lock, so a painter never waits for another thread's decode.
class ThumbnailCache {
 public:
  using Key = std::uint64_t;

  explicit ThumbnailCache(std::size_t budget_bytes = kThumbnailBudgetBytes);
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;

  // A new entry for the source (never 0), holding `decoded` when given: it must be what
  // the source decodes to.
  [[nodiscard]] Key Add(std::shared_ptr<const ThumbnailSource> source,
                        std::shared_ptr<const Bitmap24> decoded = nullptr);
  // Forgets the entry; a picture handed out before stays valid for whoever holds it.
  void Remove(Key key);
  // The decoded picture, which counts as shown now; decoded from the bytes when the cache
  // no longer holds it. Null for an unknown key and for bytes that do not decode.
  [[nodiscard]] std::shared_ptr<const Bitmap24> Picture(Key key);

  void SetBudget(std::size_t budget_bytes);
  [[nodiscard]] std::size_t Budget() const;
  // Bytes and number of the decoded pictures the cache holds.
  [[nodiscard]] std::size_t HeldBytes() const;
  [[nodiscard]] std::size_t HeldCount() const;
  // Decodes the cache ran so far.
  [[nodiscard]] std::uint64_t Decodes() const { return decodes_.load(); }

 private:
  struct Entry {
    std::shared_ptr<const ThumbnailSource> source;
    std::shared_ptr<const Bitmap24> picture;  // null: not held
    bool failed = false;                      // the bytes did not decode: not tried again
    std::list<Key>::iterator recent;          // place in recent_ while the picture is held
  };
  // With the lock held.
  void Hold(Key key, Entry& entry, std::shared_ptr<const Bitmap24> picture);
  void Release(Entry& entry);
  void EvictBeyondBudget(Key keep);

  mutable std::mutex mutex_;
  std::unordered_map<Key, Entry> entries_;
  std::list<Key> recent_;  // keys of held pictures, most recently shown first
  std::size_t budget_;
  std::size_t held_bytes_ = 0;
  Key next_key_ = 1;
  std::atomic<std::uint64_t> decodes_{0};
};

// What an image control shows: an entry of a cache, looked up each time it is drawn, so
// that nothing keeps a picture the cache has let go.
struct ThumbnailRef {
  std::shared_ptr<ThumbnailCache> cache;
  ThumbnailCache::Key key = 0;
  PictureSize size;

  [[nodiscard]] bool Empty() const { return cache == nullptr || key == 0; }
  // Null when empty, gone or not decodable.
  [[nodiscard]] std::shared_ptr<const Bitmap24> Picture() const {
    return Empty() ? nullptr : cache->Picture(key);
  }
  friend bool operator==(const ThumbnailRef& a, const ThumbnailRef& b) {
    return a.cache == b.cache && a.key == b.key && a.size == b.size;
  }
};

// The thumbnail of one node: its bytes, and its entry in the tree's cache, which goes
// with it. Changed under the command lock, like the node.
class NodeThumbnail {
 public:
  NodeThumbnail() = default;
  ~NodeThumbnail() { Reset(); }
  NodeThumbnail(const NodeThumbnail&) = delete;
  NodeThumbnail& operator=(const NodeThumbnail&) = delete;

  [[nodiscard]] bool Has() const { return source_ != nullptr; }
  // The size shown, known without decoding; 0 x 0 without a thumbnail.
  [[nodiscard]] int Width() const { return source_ != nullptr ? source_->shown.width : 0; }
  [[nodiscard]] int Height() const { return source_ != nullptr ? source_->shown.height : 0; }
  // The bytes, or null.
  [[nodiscard]] const ThumbnailSource* Source() const { return source_.get(); }
  // The picture as shown, through the cache; null without one or when it does not decode.
  [[nodiscard]] std::shared_ptr<const Bitmap24> Picture() const;
  [[nodiscard]] ThumbnailRef Ref() const;

  // Keeps encoded bytes without decoding them (a hunt file's): the size shown comes from
  // their headers. False, leaving no thumbnail, when the headers give no size.
  bool SetBytes(const std::shared_ptr<ThumbnailCache>& cache, std::vector<std::uint8_t> bytes,
                PictureFormat format);
  // Decodes freshly loaded bytes into the tile box. Bytes that already fit are kept as
  // they are; a larger picture is kept reduced, encoded again in its format. The result
  // says what the decoder said (a partial picture is kept), its picture left empty since
  // the cache has it; without a picture there is no thumbnail.
  DecodeResult Load(const std::shared_ptr<ThumbnailCache>& cache, std::vector<std::uint8_t> bytes,
                    PictureFormat format);
  // Keeps a picture, fitted into the box, encoded in the format. False, leaving no
  // thumbnail, when it cannot be encoded.
  bool SetPicture(const std::shared_ptr<ThumbnailCache>& cache, const Bitmap24& picture,
                  PictureFormat format);
  void Reset();

 private:
  void Keep(const std::shared_ptr<ThumbnailCache>& cache,
            std::shared_ptr<const ThumbnailSource> source, std::shared_ptr<const Bitmap24> decoded);

  std::shared_ptr<ThumbnailCache> cache_;
  ThumbnailCache::Key key_ = 0;
  std::shared_ptr<const ThumbnailSource> source_;
};

}  // namespace glanoir
