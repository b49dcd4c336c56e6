/*
 * Draws synthetic photographs from seeds, encodes them as JPEG and keeps them in a folder for
 * benchmarks to read. The command-line options are taken out first, since they decide the folder
 * and the number of pictures. The folder object then draws, encodes and writes one picture per
 * index, recording paths and total size as it goes, and on destruction removes the folder unless
 * the caller named it.
 */
#include "bench/benchpictures.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "platform/picturecodec.h"

namespace glanoir::bench {

void TakePictureOptions(int& argc, char** argv, PictureOptions& options) {
  constexpr std::string_view kCount = "--pictures=", kFolder = "--picture_folder=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kCount.size()) == kCount) {
      // Zero, negative or non-numeric values become 1: atoi gives 0 for "abc".
      options.count = std::max(1, std::atoi(argv[i] + kCount.size()));
    } else if (arg.substr(0, kFolder.size()) == kFolder) {
      options.kept_folder = argv[i] + kFolder.size();
    } else {
      continue;
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    // The next argument has just moved into slot i, so stepping back makes the loop look at it
    // too.
    --i;
  }
}

Bitmap24 PhotoLike(unsigned seed) {
  std::mt19937 random(seed);
  // Scales raw generator output by 2^32, giving low inclusive to high exclusive. The order of the
  // calls is part of the picture: an added or moved draw changes everything after it.
  const auto uniform = [&](double low, double high) {
    return low + (high - low) * (random() / 4294967296.0);
  };
  Bitmap24 picture = *Bitmap24::Create(kPictureWidth, kPictureHeight);
  // Shading that varies along both axes, tabulated once per axis.
  std::vector<double> across[3];
  std::vector<double> down[3];
  double base[3];
  for (int c = 0; c < 3; ++c) {
    // 6.28 is about one full turn, so each channel gets between one and six waves across the
    // picture.
    const double fx = uniform(1, 6) * 6.28 / kPictureWidth;
    const double fy = uniform(1, 6) * 6.28 / kPictureHeight;
    const double px = uniform(0, 6.28);
    const double py = uniform(0, 6.28);
    base[c] = uniform(60, 190);
    for (int x = 0; x < kPictureWidth; ++x) across[c].push_back(35 * std::sin(fx * x + px));
    for (int y = 0; y < kPictureHeight; ++y) down[c].push_back(35 * std::cos(fy * y + py));
  }
  struct Disc {
    double x, y, radius, colour[3];
  };
  std::vector<Disc> discs(12);
  for (Disc& d : discs) {
    d = {uniform(0, kPictureWidth),
         uniform(0, kPictureHeight),
         uniform(40, 220),
         {uniform(0, 255), uniform(0, 255), uniform(0, 255)}};
  }
  for (int y = 0; y < kPictureHeight; ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < kPictureWidth; ++x) {
      double value[3];
      for (int c = 0; c < 3; ++c) value[c] = base[c] + across[c][x] + down[c][y];
      for (const Disc& d : discs) {
        const double dx = x - d.x;
        const double dy = y - d.y;
        // Squared distance over squared radius, which avoids a root: 0 at the centre, 1 at the
        // rim. Halfway out it is 0.25, so the colour is scaled by 0.875. A later disc replaces an
        // earlier one where they overlap.
        const double distance = (dx * dx + dy * dy) / (d.radius * d.radius);
        if (distance < 1) {
          for (int c = 0; c < 3; ++c) value[c] = d.colour[c] * (1 - 0.5 * distance);
        }
      }
      // One draw from -12 to 12 shared by the three channels, so the grain changes brightness
      // rather than hue.
      const double grain = static_cast<int>(random() % 25) - 12;
      for (int c = 0; c < 3; ++c) {
        // Base, both waves and grain can reach about -22 or 272, hence the clamp before narrowing
        // to a byte.
        row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(value[c] + grain, 0.0, 255.0));
      }
    }
  }
  return picture;
}

std::vector<uint8_t> OneGreyJpeg(int width, int height, uint8_t grey) {
  std::optional<Bitmap24> picture = Bitmap24::Create(width, height);
  if (!picture) return {};
  picture->Fill({grey, grey, grey});
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, *picture);
  return std::move(encoded.bytes);
}

PictureFolder::PictureFolder(const PictureOptions& options, const char* name) {
  if (!options.kept_folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.kept_folder, error);
    path_ = options.kept_folder;
    keep_ = true;
  } else {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in the string itself. On failure path_ and the file list stay
    // empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
  }
  for (int i = 0; i < options.count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/photo%04d.jpg", i);
    const std::string path = path_ + file;
    // A kept folder's pictures from an earlier run are the same, so they are reused.
    std::error_code error;
    const auto existing = std::filesystem::file_size(path, error);
    // The error is tested first because file_size returns a huge value on failure. An empty file
    // is written again.
    if (keep_ && !error && existing > 0) {
      files_.push_back(path);
      total_bytes_ += static_cast<double>(existing);
      continue;
    }
    // The seed depends on the index alone, so photo0007 comes from 1007 whatever the count, and a
    // larger count only adds pictures.
    const EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, PhotoLike(1000 + i));
    if (!encoded) continue;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.bytes.data()),
               static_cast<std::streamsize>(encoded.bytes.size()));
    files_.push_back(path);
    total_bytes_ += static_cast<double>(encoded.bytes.size());
  }
  std::fprintf(stderr, "%zu pictures of %dx%d, %.0f KB each on average, in %s\n", files_.size(),
               kPictureWidth, kPictureHeight,
               files_.empty() ? 0.0 : total_bytes_ / static_cast<double>(files_.size()) / 1024,
               path_.c_str());
}

PictureFolder::~PictureFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty() && !keep_) std::filesystem::remove_all(path_, ignored);
}

}  // namespace glanoir::bench
