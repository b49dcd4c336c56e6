/*
 * Reads picture sizes from file contents and decodes pictures, fitted to a wanted size, on
 * background threads, remembering both. A size is remembered by path and read again once the
 * file's time or length differs. For pictures, Want sets the queue, the threads in Work decode
 * from it, and the ready callback tells the caller to ask Picture again. Each class guards its
 * state with its own mutex_, released while files are read. Decoded pictures are dropped, least
 * recently used first, when they exceed a byte budget.
 */
#include "window/seriepictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "collections/workerpool.h"
#include "similarity/reduceimage.h"

namespace glanoir {

namespace {

// Closes the descriptor on every way out of the scope. A copy would close it twice, so it must
// stay where it was created.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<PictureSize> ReadSize(const std::string& path) {
  const std::optional<PictureFormat> format = SignatureFormatOf(path);
  if (!format) return std::nullopt;
  std::vector<uint8_t> head(kPictureHeaderBytes);
  {
    const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    size_t filled = 0;
    // One read may return less than asked, so it repeats until the buffer is full, the file ends
    // or an error occurs.
    while (filled < head.size()) {
      const ssize_t got = ::read(file.fd, head.data() + filled, head.size() - filled);
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    head.resize(filled);
  }
  if (std::optional<PictureSize> size = PictureSizeOf(*format, head)) return size;
  // A buffer left short means reading stopped before the header limit, so the whole file is tried
  // only when there may be more of it.
  if (head.size() < kPictureHeaderBytes) return std::nullopt;
  std::vector<uint8_t> whole;
  std::string error;
  if (!ReadPictureFile(path, whole, error)) return std::nullopt;
  return PictureSizeOf(*format, whole);
}

bool Stat(const std::string& path, int64_t& mtime_ns, int64_t& bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  mtime_ns = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  bytes = info.st_size;
  return true;
}

}  // namespace

// ---- sizes ----

std::optional<PictureSizes::Known> PictureSizes::Cached(const std::string& path, int64_t mtime_ns,
                                                        int64_t bytes) const {
  std::lock_guard guard(mutex_);
  const auto found = known_.find(path);
  if (found == known_.end() || found->second.mtime_ns != mtime_ns || found->second.bytes != bytes) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<PictureSize> PictureSizes::SizeOf(const std::string& path) {
  int64_t mtime_ns = 0;
  int64_t bytes = 0;
  // The time is taken before the content: if the file changes in between, the stored time no
  // longer matches and the next call reads it again.
  if (!Stat(path, mtime_ns, bytes)) return std::nullopt;
  if (std::optional<Known> known = Cached(path, mtime_ns, bytes)) return known->size;
  const std::optional<PictureSize> size = ReadSize(path);
  std::lock_guard guard(mutex_);
  // An unreadable size is stored too, as an empty value, so a bad file is not read again until it
  // changes.
  known_[path] = Known{mtime_ns, bytes, size};
  ++reads_;
  return size;
}

void PictureSizes::Prefetch(const std::vector<std::string>& paths) {
  // The shared counter hands each index to one thread. It is captured by reference, so Run must
  // not return before its calls have ended.
  std::atomic<size_t> next{0};
  WorkerPool& pool = WorkerPool::Shared();
  pool.Run(pool.Workers() + 1, [&](unsigned) {
    for (size_t i = next++; i < paths.size(); i = next++) (void)SizeOf(paths[i]);
  });
}

size_t PictureSizes::Reads() const {
  std::lock_guard guard(mutex_);
  return reads_;
}

// ---- decoded pictures ----

BrowserPictures::BrowserPictures(size_t budget_bytes, unsigned workers) : budget_(budget_bytes) {
  for (unsigned i = 0; i < std::max(1u, workers); ++i) workers_.emplace_back([this] { Work(); });
}

BrowserPictures::~BrowserPictures() {
  {
    std::lock_guard guard(mutex_);
    // Set under the lock so that no worker misses the wake-up. A decode under way still finishes
    // and may call the ready callback, so what that uses must outlive the join.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void BrowserPictures::SetReady(std::function<void()> ready) {
  std::lock_guard guard(mutex_);
  ready_ = std::move(ready);
}

std::string BrowserPictures::KeyOf(const std::string& path, PictureSize shown) {
  return std::to_string(shown.width) + "x" + std::to_string(shown.height) + ":" + path;
}

BrowserPictures::Lookup BrowserPictures::Picture(const std::string& path, PictureSize shown) {
  std::lock_guard guard(mutex_);
  const auto found = entries_.find(KeyOf(path, shown));
  if (found == entries_.end()) return {};
  Entry& entry = found->second;
  // Tested before the splice, because a failed entry has no place in recent_.
  if (entry.failed) return Lookup{State::kFailed, nullptr};
  recent_.splice(recent_.begin(), recent_, entry.recent);
  return Lookup{State::kReady, entry.picture};
}

void BrowserPictures::Want(const std::vector<std::pair<std::string, PictureSize>>& wanted) {
  {
    std::lock_guard guard(mutex_);
    // A new call replaces what is still waiting, so pictures no longer wanted are not decoded.
    // Failed ones have an entry and are not tried again.
    queue_.clear();
    for (const auto& [path, shown] : wanted) {
      if (shown.width <= 0 || shown.height <= 0) continue;
      std::string key = KeyOf(path, shown);
      if (entries_.count(key) != 0 || busy_.count(key) != 0) continue;
      queue_.push_back(Job{std::move(key), path, shown});
    }
  }
  wake_.notify_all();
}

void BrowserPictures::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Marks the job while the lock is released, so that Want does not queue it a second time.
    busy_[job.key] = true;
    lock.unlock();
    DecodeOptions options;
    options.fit_into_box = job.shown;
    std::shared_ptr<const Bitmap24> picture;
    if (const std::optional<PictureFormat> format = SignatureFormatOf(job.path)) {
      DecodeResult decoded = DecodePictureFile(*format, job.path, options);
      if (decoded.picture) picture = std::make_shared<const Bitmap24>(std::move(*decoded.picture));
    }
    lock.lock();
    busy_.erase(job.key);
    ++decodes_;
    Entry& entry = entries_[job.key];
    if (picture == nullptr) {
      entry.failed = true;
    } else {
      held_bytes_ += picture->Bytes().size();
      entry.picture = std::move(picture);
      recent_.push_front(job.key);
      entry.recent = recent_.begin();
      EvictBeyondBudget(job.key);
    }
    // Copied under the lock and called without it, on this worker thread: a callback that calls
    // Picture or Want would otherwise deadlock on mutex_.
    const std::function<void()> ready = ready_;
    lock.unlock();
    if (ready) ready();
    lock.lock();
  }
}

// The caller holds mutex_. With a budget of 100 and 120 held, dropping an oldest picture of 25
// leaves 95 and ends the loop.
void BrowserPictures::EvictBeyondBudget(const std::string& keep) {
  // The picture just decoded stays even when it alone passes the budget.
  while (held_bytes_ > budget_ && recent_.size() > 1) {
    std::string oldest = recent_.back();
    if (oldest == keep) {
      recent_.splice(recent_.begin(), recent_, std::prev(recent_.end()));
      continue;
    }
    recent_.pop_back();
    const auto found = entries_.find(oldest);
    held_bytes_ -= found->second.picture->Bytes().size();
    entries_.erase(found);
  }
}

size_t BrowserPictures::HeldBytes() const {
  std::lock_guard guard(mutex_);
  return held_bytes_;
}

uint64_t BrowserPictures::Decodes() const {
  std::lock_guard guard(mutex_);
  return decodes_;
}

bool BrowserPictures::Idle() const {
  std::lock_guard guard(mutex_);
  // A job being decoded has left the queue, so both must be empty. This can be true just before
  // the last ready callback runs.
  return queue_.empty() && busy_.empty();
}

}  // namespace glanoir
