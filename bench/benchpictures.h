// The photo-like JPEGs that the collection and signature benchmarks work on, written once
// into a folder that can be kept, so that other tools can be measured on the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap24.h"

namespace glanoir::bench {

inline constexpr int kPictureWidth = 1152;
inline constexpr int kPictureHeight = 864;

struct PictureOptions {
  int count = 200;
  std::string kept_folder;  // empty: a temporary folder, removed at the end
};

// Takes --pictures=N and --picture_folder=DIR out of the command line.
void TakePictureOptions(int& argc, char** argv, PictureOptions& options);

// Soft shading, a few shaded discs and fine grain, so that the encoder produces files of
// the size photographs have (about 1.5 bits per pixel). The same seed, the same picture.
Bitmap24 PhotoLike(unsigned seed);

// A JPEG of one grey, encoded with the program's settings: tiny per pixel, huge once
// decoded (8000 x 8000 makes about 750 kB, and 192 MB of pixels).
std::vector<uint8_t> OneGreyJpeg(int width, int height, uint8_t grey);

// "photo0000.jpg" ... in the folder; pictures already in a kept folder are reused.
class PictureFolder {
 public:
  PictureFolder(const PictureOptions& options, const char* name);
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  const std::string& Path() const { return path_; }
  const std::vector<std::string>& Files() const { return files_; }
  double TotalBytes() const { return total_bytes_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
  double total_bytes_ = 0;
  bool keep_ = false;
};

}  // namespace glanoir::bench
