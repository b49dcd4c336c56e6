/*
 * Request either hands a cached picture to the callback on the calling thread or queues a job,
 * which Loop decodes, caches and hands over on the loader thread. One mutex guards the queue, the
 * cache, its byte total and the decode count; decoding and the callbacks run with it released. A
 * failed decode is cached like a good one, so the same path and box are not tried again while that
 * entry stays.
 */
#include "window/panepictures.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace glanoir {

namespace {

// Pixel bytes only: a stride of 300 and 200 rows count 60,000. A failed decode counts 0, so adding
// one never pushes the cache over its budget.
std::size_t BytesOf(const PanePicture& picture) {
  return picture.picture != nullptr ? static_cast<std::size_t>(picture.picture->Stride()) *
                                          static_cast<std::size_t>(picture.picture->Height())
                                    : 0;
}

}  // namespace

std::optional<PictureFormat> PaneFormatOf(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  // A slash after the last dot means the dot belongs to a folder: "a.b/photo" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  if (extension == "jpg" || extension == "jpeg") return PictureFormat::kJpeg;
  if (extension == "gif") return PictureFormat::kGif;
  if (extension == "bmp") return PictureFormat::kBmp;
  return std::nullopt;
}

PanePicture DecodePanePicture(const std::string& path, PictureSize box) {
  PanePicture out;
  out.path = path;
  out.box = box;
  const std::optional<PictureFormat> format = PaneFormatOf(path);
  if (!format) {
    out.error = "not a picture kind shown";
    return out;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadPictureFile(path, bytes, out.error)) return out;
  // Taken before the decode, so the file's own size is known even when the decode then fails.
  if (const std::optional<PictureSize> full = PictureSizeOf(*format, bytes)) out.full = *full;
  DecodeOptions options;
  options.fit_into_box = box;
  DecodeResult decoded = DecodePicture(*format, bytes, options);
  out.error = decoded.error;
  if (decoded.picture) out.picture = std::make_shared<const Bitmap24>(std::move(*decoded.picture));
  return out;
}

PanePictures::PanePictures(Ready ready, std::size_t budget_bytes)
    : ready_(std::move(ready)), budget_(budget_bytes), thread_([this] { Loop(); }) {}

// Waiting jobs are dropped without a callback, but a decode under way still finishes and calls
// back before the join returns. Whatever the callback uses must therefore outlive this object.
PanePictures::~PanePictures() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

std::shared_ptr<const PanePicture> PanePictures::Cached(const std::string& path, PictureSize box) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if ((*it)->path == path && (*it)->box == box) {
      // The splice relinks the entry at the front without copying it; Keep evicts from the back,
      // so a hit protects the picture longest.
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front();
    }
  }
  return nullptr;
}

// With a budget of 100 and 90 held, a picture of 30 makes 120; dropping a last entry of 40 leaves
// 80 and ends the loop.
void PanePictures::Keep(std::shared_ptr<const PanePicture> picture) {
  held_bytes_ += BytesOf(*picture);
  cache_.push_front(std::move(picture));
  // The newest stays even when it alone is over the budget: it is being shown.
  while (held_bytes_ > budget_ && cache_.size() > 1) {
    held_bytes_ -= BytesOf(*cache_.back());
    cache_.pop_back();
  }
}

void PanePictures::Request(int slot, const std::string& path, PictureSize box) {
  std::shared_ptr<const PanePicture> cached;
  {
    const std::lock_guard lock(mutex_);
    // A newer request replaces the one of the same pane still waiting.
    std::erase_if(jobs_, [slot](const Job& job) { return job.slot == slot; });
    cached = Cached(path, box);
    if (cached == nullptr) jobs_.push_back(Job{slot, path, box});
  }
  // Called after the lock is released, so the callback may itself call Request without deadlock.
  if (cached != nullptr) {
    ready_(slot, *cached);
  } else {
    wake_.notify_one();
  }
}

void PanePictures::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The condition is tested under the lock before sleeping, so a job queued while the thread was
    // busy decoding is not missed.
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    // Copied, because the queue entry is gone before the decode uses its path.
    const Job job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    auto picture = std::make_shared<const PanePicture>(DecodePanePicture(job.path, job.box));
    lock.lock();
    ++decodes_;
    Keep(picture);
    lock.unlock();
    ready_(job.slot, *picture);
    lock.lock();
  }
}

std::size_t PanePictures::HeldBytes() const {
  const std::lock_guard lock(mutex_);
  return held_bytes_;
}

std::uint64_t PanePictures::Decodes() const {
  const std::lock_guard lock(mutex_);
  return decodes_;
}

}  // namespace glanoir
