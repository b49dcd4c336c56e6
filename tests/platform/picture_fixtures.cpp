/*
 * Builds the inputs of the picture tests and measures how far two pictures lie apart. Fixture
 * files are read whole as raw bytes, while the synthetic pictures come from integer formulas, so
 * the same size gives the same pixels on each run.
 */
#include "picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace glanoir::picturetest {

std::string ImagePath(const std::string& relative) {
  return std::string(GLANOIR_FIXTURES_DIR) + "/images/" + relative;
}

std::vector<std::uint8_t> ReadImage(const std::string& relative) {
  std::ifstream in(ImagePath(relative), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << relative;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The max(1, ...) divisors keep one-pixel-wide or one-pixel-high pictures from dividing by zero.
// With width 256 the first channel equals x.
Bitmap24 Gradient(int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(
          x, y,
          Bgr{static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)),
              static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)),
              static_cast<std::uint8_t>((x + y) * 127 / std::max(1, width + height - 2))});
    }
  }
  return picture;
}

Bitmap24 FewColours(int width, int height, int colours) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index c is split into three base-16 digits, each scaled by 17 to span 0 to 255: c =
      // 300 gives 204, 34, 17.
      const int c = (x * 7 + y * 13) % colours;
      picture.SetPixel(x, y,
                       Bgr{static_cast<std::uint8_t>((c % 16) * 17),
                           static_cast<std::uint8_t>((c / 16 % 16) * 17),
                           static_cast<std::uint8_t>((c / 256) * 17)});
    }
  }
  return picture;
}

double MeanDifference(const Bitmap24& a, const Bitmap24& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  // EXPECT_EQ does not stop the function, so mismatched or empty pictures leave here, with a value
  // far above the largest real mean, 255.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return 1e9;
  double total = 0;
  for (std::size_t i = 0; i < a.Bytes().size(); ++i) {
    total += std::abs(int{a.Bytes()[i]} - int{b.Bytes()[i]});
  }
  return total / static_cast<double>(a.Bytes().size());
}

}  // namespace glanoir::picturetest
