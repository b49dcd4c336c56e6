// The pictures of the correlation window's two panes: decoded on a thread of their own at
// the size they are shown, within the byte budget of the board's thumbnails, and kept in
// a cache (least recently shown out first) so that stepping back to a picture costs no
// decode. Thread-safe; results are handed to a callback on the loader's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir {

// A decoded pane picture, or why there is none.
struct PanePicture {
  std::string path;
  PictureSize box;
  std::shared_ptr<const Bitmap24> picture;  // null: not decoded (see error)
  PictureSize full;                         // the file's own size, from its headers
  std::string error;
};

// The picture kind of a file by its extension (letter case ignored): none for a kind the
// panes do not show.
[[nodiscard]] std::optional<PictureFormat> PaneFormatOf(const std::string& path);

// Decodes one file fitted into the box (a side of 0: no bound). Any thread.
[[nodiscard]] PanePicture DecodePanePicture(const std::string& path, PictureSize box);

class PanePictures {
 public:
  using Ready = std::function<void(int slot, const PanePicture& picture)>;

  // `ready` is called on the loader's thread for every request that was not replaced by a
  // newer one of the same slot before its decode began.
  explicit PanePictures(Ready ready, std::size_t budget_bytes);
  ~PanePictures();
  PanePictures(const PanePictures&) = delete;
  PanePictures& operator=(const PanePictures&) = delete;

  // Asks for the picture of `path` in `slot` (one per pane); a picture already cached is
  // handed over at once, on the calling thread.
  void Request(int slot, const std::string& path, PictureSize box);

  [[nodiscard]] std::size_t HeldBytes() const;
  [[nodiscard]] std::uint64_t Decodes() const;

 private:
  struct Job {
    int slot;
    std::string path;
    PictureSize box;
  };
  void Loop();
  // With the lock held.
  [[nodiscard]] std::shared_ptr<const PanePicture> Cached(const std::string& path, PictureSize box);
  void Keep(std::shared_ptr<const PanePicture> picture);

  Ready ready_;
  std::size_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::list<std::shared_ptr<const PanePicture>> cache_;  // most recently shown first
  std::size_t held_bytes_ = 0;
  std::uint64_t decodes_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace glanoir
