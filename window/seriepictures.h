// The pictures of the set browser. PictureSizes reads a file's picture size from its
// headers alone, so that the layout of a set of thousands of images costs no decoding.
// BrowserPictures decodes pictures at the size they are shown on worker threads, within
// the picture budget of the board's thumbnails (least recently shown go first); the
// window paints what is ready and asks for what is in sight. Both are thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/thumbnails.h"
#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir {

// Bytes read at the start of a file to find its size; a file whose headers lie further
// (a large embedded preview) is read whole.
inline constexpr size_t kPictureHeaderBytes = size_t{64} << 10;

class PictureSizes {
 public:
  // The size from the headers; none for a missing file, an extension of no known kind or
  // broken headers. Kept while the file keeps its size and modification time.
  [[nodiscard]] std::optional<PictureSize> SizeOf(const std::string& path);
  // Reads the sizes of the files not known yet on the shared workers.
  void Prefetch(const std::vector<std::string>& paths);
  [[nodiscard]] size_t Reads() const;

 private:
  struct Known {
    int64_t mtime_ns = 0;
    int64_t bytes = -1;
    std::optional<PictureSize> size;
  };
  [[nodiscard]] std::optional<Known> Cached(const std::string& path, int64_t mtime_ns,
                                            int64_t bytes) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Known> known_;
  size_t reads_ = 0;
};

class BrowserPictures {
 public:
  enum class State { kReady, kPending, kFailed };
  struct Lookup {
    State state = State::kPending;
    std::shared_ptr<const Bitmap24> picture;  // when ready
  };

  explicit BrowserPictures(size_t budget_bytes = kThumbnailBudgetBytes, unsigned workers = 2);
  // Stops the workers; a decode under way is finished and dropped.
  ~BrowserPictures();
  BrowserPictures(const BrowserPictures&) = delete;
  BrowserPictures& operator=(const BrowserPictures&) = delete;

  // Called on a worker thread after each picture decoded (or found broken).
  void SetReady(std::function<void()> ready);

  // The picture of the file at `shown` size, counting as shown now.
  [[nodiscard]] Lookup Picture(const std::string& path, PictureSize shown);
  // The pictures to decode next, first wanted first; replaces what was asked before and
  // not started (what left the sight is not decoded).
  void Want(const std::vector<std::pair<std::string, PictureSize>>& wanted);

  [[nodiscard]] size_t HeldBytes() const;
  [[nodiscard]] size_t Budget() const { return budget_; }
  [[nodiscard]] uint64_t Decodes() const;
  // Whether nothing is waiting or being decoded.
  [[nodiscard]] bool Idle() const;

 private:
  struct Entry {
    std::shared_ptr<const Bitmap24> picture;
    bool failed = false;
    std::list<std::string>::iterator recent;
  };
  static std::string KeyOf(const std::string& path, PictureSize shown);
  void Work();
  void EvictBeyondBudget(const std::string& keep);

  const size_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recent_;  // keys of held pictures, most recently shown first
  size_t held_bytes_ = 0;
  uint64_t decodes_ = 0;
  struct Job {
    std::string key;
    std::string path;
    PictureSize shown;
  };
  std::list<Job> queue_;
  std::unordered_map<std::string, bool> busy_;  // keys being decoded
  std::function<void()> ready_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace glanoir
