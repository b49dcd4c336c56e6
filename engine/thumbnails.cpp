/*
 * Keeps thumbnails as encoded bytes and holds decoded pictures only within a byte budget. A
 * NodeThumbnail prepares a source, registers it through Keep and holds the key; Picture then
 * returns the held bitmap or decodes the source again. The cache's mutex guards the entries, the
 * recency list and the byte count, and is released while a picture is decoded. Eviction drops a
 * bitmap but keeps its source, so the picture can come back.
 */
#include "engine/thumbnails.h"

#include <new>
#include <utility>

namespace glanoir {

// Shared by Load and the cache, so that a first decode and a later one are fitted to the same box.
DecodeOptions ThumbnailDecodeOptions() {
  DecodeOptions options;
  options.fit_into_box = kThumbnailBox;
  return options;
}

// ---- the cache ----

ThumbnailCache::ThumbnailCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

ThumbnailCache::Key ThumbnailCache::Add(std::shared_ptr<const ThumbnailSource> source,
                                        std::shared_ptr<const Bitmap24> decoded) {
  std::lock_guard guard(mutex_);
  const Key key = next_key_++;
  Entry& entry = entries_[key];
  entry.source = std::move(source);
  if (decoded != nullptr) {
    Hold(key, entry, std::move(decoded));
    EvictBeyondBudget(key);
  }
  return key;
}

void ThumbnailCache::Remove(Key key) {
  std::lock_guard guard(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return;
  Release(found->second);
  entries_.erase(found);
}

// The copied shared_ptr keeps the source alive while the mutex is free, even if the key is removed
// meanwhile. That is why the entry is looked up again after the decode instead of being reused.
std::shared_ptr<const Bitmap24> ThumbnailCache::Picture(Key key) {
  std::shared_ptr<const ThumbnailSource> source;
  {
    std::lock_guard guard(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.failed) return nullptr;
    Entry& entry = found->second;
    if (entry.picture != nullptr) {
      // splice moves the list node without invalidating its iterator, so entry.recent stays
      // correct.
      recent_.splice(recent_.begin(), recent_, entry.recent);
      return entry.picture;
    }
    source = entry.source;
  }
  if (source == nullptr) return nullptr;
  ++decodes_;
  std::shared_ptr<const Bitmap24> picture;
  try {
    DecodeResult decoded = DecodePicture(source->format, source->bytes, ThumbnailDecodeOptions());
    if (decoded) picture = std::make_shared<const Bitmap24>(std::move(*decoded.picture));
  } catch (const std::bad_alloc&) {
    return nullptr;  // not marked as failed: with less held, it may decode later
  }
  std::lock_guard guard(mutex_);
  const auto found = entries_.find(key);
  // Removed meanwhile: the caller still gets what it asked for, the cache keeps nothing.
  if (found == entries_.end()) return picture;
  Entry& entry = found->second;
  if (entry.picture != nullptr) {
    // Another thread decoded it first; both results are the same pixels.
    recent_.splice(recent_.begin(), recent_, entry.recent);
    return entry.picture;
  }
  if (picture == nullptr) {
    // Later calls return null at once instead of decoding bad bytes again, until the entry is
    // removed.
    entry.failed = true;
    return nullptr;
  }
  Hold(key, entry, picture);
  EvictBeyondBudget(key);
  return picture;
}

// Call with the mutex held. Releasing first keeps an old picture from being counted twice in
// held_bytes_.
void ThumbnailCache::Hold(Key key, Entry& entry, std::shared_ptr<const Bitmap24> picture) {
  Release(entry);
  held_bytes_ += picture->Bytes().size();
  entry.picture = std::move(picture);
  recent_.push_front(key);
  entry.recent = recent_.begin();
}

// The size must be read before the reset. An entry is in recent_ exactly while it has a picture,
// so entry.recent is valid only then. Callers that still share the bitmap keep it alive.
void ThumbnailCache::Release(Entry& entry) {
  if (entry.picture == nullptr) return;
  held_bytes_ -= entry.picture->Bytes().size();
  entry.picture.reset();
  recent_.erase(entry.recent);
}

// Drops the least recently used pictures until the total fits. With a budget of 100 and pictures
// of 40, 50 and 30 from oldest to newest, the total of 120 falls to 80 once the first goes, and
// the loop ends.
void ThumbnailCache::EvictBeyondBudget(Key keep) {
  // The picture just shown stays even when it alone passes the budget.
  while (held_bytes_ > budget_ && !recent_.empty()) {
    const Key oldest = recent_.back();
    if (oldest == keep) {
      if (recent_.size() == 1) break;
      recent_.splice(recent_.begin(), recent_, std::prev(recent_.end()));
      continue;
    }
    Release(entries_.at(oldest));
  }
}

void ThumbnailCache::SetBudget(std::size_t budget_bytes) {
  std::lock_guard guard(mutex_);
  budget_ = budget_bytes;
  // The most recent picture is kept even if it alone exceeds the new budget; with nothing held,
  // the 0 is unused because the loop does not run.
  EvictBeyondBudget(recent_.empty() ? 0 : recent_.front());
}

std::size_t ThumbnailCache::Budget() const {
  std::lock_guard guard(mutex_);
  return budget_;
}

std::size_t ThumbnailCache::HeldBytes() const {
  std::lock_guard guard(mutex_);
  return held_bytes_;
}

std::size_t ThumbnailCache::HeldCount() const {
  std::lock_guard guard(mutex_);
  return recent_.size();
}

// ---- a node's thumbnail ----

std::shared_ptr<const Bitmap24> NodeThumbnail::Picture() const {
  // Key 0 means no thumbnail. Otherwise this call may decode on the calling thread.
  return cache_ != nullptr && key_ != 0 ? cache_->Picture(key_) : nullptr;
}

ThumbnailRef NodeThumbnail::Ref() const {
  if (source_ == nullptr) return {};
  return ThumbnailRef{cache_, key_, source_->shown};
}

void NodeThumbnail::Reset() {
  if (cache_ != nullptr && key_ != 0) cache_->Remove(key_);
  cache_.reset();
  key_ = 0;
  source_.reset();
}

void NodeThumbnail::Keep(const std::shared_ptr<ThumbnailCache>& cache,
                         std::shared_ptr<const ThumbnailSource> source,
                         std::shared_ptr<const Bitmap24> decoded) {
  Reset();
  cache_ = cache;
  source_ = std::move(source);
  key_ = cache_->Add(source_, std::move(decoded));
}

// Nothing is decoded here: the null picture passed to Keep leaves that to the first Picture call.
// As Reset runs first, a failure leaves the node without its former thumbnail.
bool NodeThumbnail::SetBytes(const std::shared_ptr<ThumbnailCache>& cache,
                             std::vector<std::uint8_t> bytes, PictureFormat format) {
  Reset();
  const std::optional<PictureSize> size = PictureSizeOf(format, bytes);
  if (!size) return false;
  auto source = std::make_shared<ThumbnailSource>();
  source->shown = FitIntoBox(*size, kThumbnailBox);
  source->as_shown = source->shown == *size;
  source->bytes = std::move(bytes);
  source->format = format;
  Keep(cache, std::move(source), nullptr);
  return true;
}

DecodeResult NodeThumbnail::Load(const std::shared_ptr<ThumbnailCache>& cache,
                                 std::vector<std::uint8_t> bytes, PictureFormat format) {
  Reset();
  DecodeResult decoded = DecodePicture(format, bytes, ThumbnailDecodeOptions());
  if (!decoded) return decoded;
  const PictureSize shown{decoded.picture->Width(), decoded.picture->Height()};
  const std::optional<PictureSize> whole = PictureSizeOf(format, bytes);
  auto source = std::make_shared<ThumbnailSource>();
  source->format = format;
  source->shown = shown;
  std::shared_ptr<const Bitmap24> picture;
  // A picture that already fits keeps its original bytes and its bitmap. A reduced one is encoded
  // again at the small size and stored without a bitmap, so its first display decodes those bytes.
  // If that encoding fails, the original bytes and the reduced bitmap are kept.
  if (whole == shown) {
    source->bytes = std::move(bytes);
    source->as_shown = true;
    picture = std::make_shared<const Bitmap24>(std::move(*decoded.picture));
  } else if (EncodeResult encoded = EncodePicture(format, *decoded.picture); encoded) {
    // Decoded again from these bytes when shown, so that every decode gives the same pixels.
    source->bytes = std::move(encoded.bytes);
    source->as_shown = true;
  } else {
    source->bytes = std::move(bytes);  // the original still decodes to the same picture
    picture = std::make_shared<const Bitmap24>(std::move(*decoded.picture));
  }
  Keep(cache, std::move(source), std::move(picture));
  // The picture now belongs to the cache; the caller learns how the decode went.
  decoded.picture = Bitmap24();
  return decoded;
}

// Shrinks the picture if needed and stores only its encoding. The bitmap is not handed to the
// cache, so what is shown comes from the stored bytes. Any failure leaves the node with no
// thumbnail.
bool NodeThumbnail::SetPicture(const std::shared_ptr<ThumbnailCache>& cache,
                               const Bitmap24& picture, PictureFormat format) {
  Reset();
  if (picture.Empty()) return false;
  const PictureSize whole{picture.Width(), picture.Height()};
  const PictureSize shown = FitIntoBox(whole, kThumbnailBox);
  std::optional<Bitmap24> fitted;
  if (shown != whole) {
    fitted = picture.StretchTo(shown.width, shown.height);
    if (!fitted) return false;
  }
  EncodeResult encoded = EncodePicture(format, fitted ? *fitted : picture);
  if (!encoded) return false;
  auto source = std::make_shared<ThumbnailSource>();
  source->bytes = std::move(encoded.bytes);
  source->format = format;
  source->shown = shown;
  source->as_shown = true;
  Keep(cache, std::move(source), nullptr);
  return true;
}

}  // namespace glanoir
