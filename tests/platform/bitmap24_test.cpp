/*
 * Pins down the limits on creating a Bitmap24, the byte layout of its rows and the area averaging
 * used when it is resized. Pictures are built with Create and then filled, often in grey so that
 * one number stands for a pixel, and compared with expected pixels. StretchTo returns a new
 * picture or nothing, while StretchDraw scales into an existing target and leaves it unchanged if
 * the source is empty.
 */
#include "platform/bitmap24.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace glanoir {
namespace {

struct CreateCase {
  const char* name;
  std::int64_t width;
  std::int64_t height;
  std::uint64_t max_pixels;
  bool ok;
};

TEST(Bitmap24Test, CreationIsCheckedAgainstThePixelCap) {
  // The cap is inclusive: 4 x 4 = 16 passes and 4 x 5 = 20 does not. Both wrapping products, 2^32
  // and 2^64, become 0 in their narrower type, so a check made after the multiplication would let
  // them through.
  const CreateCase cases[] = {
      {"one pixel", 1, 1, kMaxPicturePixels, true},
      {"exactly the cap", 4, 4, 16, true},
      {"one row over the cap", 4, 5, 16, false},
      {"one side over the cap", 1, 17, 16, false},
      {"zero width", 0, 5, kMaxPicturePixels, false},
      {"zero height", 5, 0, kMaxPicturePixels, false},
      {"negative width", -1, 5, kMaxPicturePixels, false},
      {"product wraps in 32 bits", 65536, 65536, kMaxPicturePixels, false},
      {"product wraps in 64 bits", std::int64_t{1} << 32, std::int64_t{1} << 32, UINT64_MAX, false},
      {"wider than an int", std::int64_t{INT_MAX} + 1, 1, UINT64_MAX, false},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Bitmap24> bitmap = Bitmap24::Create(c.width, c.height, c.max_pixels);
    ASSERT_EQ(bitmap.has_value(), c.ok);
    if (!bitmap) continue;
    EXPECT_EQ(bitmap->Width(), c.width);
    EXPECT_EQ(bitmap->Height(), c.height);
    EXPECT_EQ(bitmap->Bytes().size(), static_cast<std::size_t>(c.width * c.height * 3));
    for (std::uint8_t byte : bitmap->Bytes()) ASSERT_EQ(byte, 0);
  }
}

TEST(Bitmap24Test, RowsAreBlueGreenRedTopRowFirstWithoutPadding) {
  Bitmap24 bitmap = *Bitmap24::Create(3, 2);
  // Three pixels take 9 bytes, not rounded up to 12 as in a BMP file.
  EXPECT_EQ(bitmap.Stride(), 9u);
  bitmap.Fill(Bgr{9, 8, 7});
  bitmap.SetPixel(2, 1, Bgr{1, 2, 3});
  const std::vector<std::uint8_t> expected = {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7, 1, 2, 3};
  EXPECT_EQ(std::vector<std::uint8_t>(bitmap.Bytes().begin(), bitmap.Bytes().end()), expected);
  // Byte 6 is column 2 times 3 bytes, the blue value of that pixel.
  EXPECT_EQ(bitmap.Row(1)[6], 1);
  EXPECT_EQ(bitmap.Pixel(2, 1), (Bgr{1, 2, 3}));
}

// Values run row by row: at width 3, index 4 lands on column 1, row 1. The list must hold at least
// width * height values, as the indexing is unchecked.
Bitmap24 Grey(int width, int height, const std::vector<int>& values) {
  Bitmap24 bitmap = *Bitmap24::Create(width, height);
  for (int i = 0; i < width * height; ++i) {
    const auto v = static_cast<std::uint8_t>(values[static_cast<std::size_t>(i)]);
    bitmap.SetPixel(i % width, i / width, Bgr{v, v, v});
  }
  return bitmap;
}

struct StretchCase {
  const char* name;
  int source_width, source_height;
  std::vector<int> source;
  int width, height;
  std::vector<int> expected;
};

TEST(Bitmap24Test, StretchAveragesTheCoveredAreas) {
  // A target pixel is the mean of the source area it covers, with partly covered pixels weighted.
  // Three pixels into two cover 1.5 each: (0 + 0.5 * 90) / 1.5 = 30 and (0.5 * 90 + 180) / 1.5 =
  // 150. In the 2 x 3 case the row means are 30, 60 and 90, which give 40 and 80 in the same way.
  const StretchCase cases[] = {
      {"halves, rounded half up", 2, 1, {0, 255}, 1, 1, {128}},
      {"thirds into halves", 3, 1, {0, 90, 180}, 2, 1, {30, 150}},
      {"two by two to one", 2, 2, {0, 40, 80, 120}, 1, 1, {60}},
      {"doubling repeats pixels", 2, 1, {10, 20}, 4, 1, {10, 10, 20, 20}},
      {"widening blends the straddled pixel", 2, 1, {0, 90}, 3, 1, {0, 45, 90}},
      {"vertical and horizontal at once", 2, 3, {0, 60, 30, 90, 60, 120}, 1, 2, {40, 80}},
      {"same size is a copy", 3, 2, {1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap24 source = Grey(c.source_width, c.source_height, c.source);
    std::optional<Bitmap24> result = source.StretchTo(c.width, c.height);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Grey(c.width, c.height, c.expected));
  }
}

TEST(Bitmap24Test, StretchKeepsChannelsApart) {
  Bitmap24 source = *Bitmap24::Create(2, 1);
  source.SetPixel(0, 0, Bgr{255, 0, 0});
  source.SetPixel(1, 0, Bgr{0, 0, 255});
  // Blue and red each average to 127.5 and round up to 128, while green stays 0.
  EXPECT_EQ(source.StretchTo(1, 1)->Pixel(0, 0), (Bgr{128, 0, 128}));
}

TEST(Bitmap24Test, ReducingToTenByTenGivesBlockMeans) {
  // blue = x and green = y, so each 10 x 10 block averages to 10 i + 4.5, rounded up.
  Bitmap24 source = *Bitmap24::Create(100, 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      source.SetPixel(x, y, Bgr{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200});
    }
  }
  Bitmap24 reduced = *Bitmap24::Create(10, 10);
  reduced.StretchDraw(source);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Block 3 covers the values 30 to 39, whose mean 34.5 rounds up to 35. Red is 200 throughout
      // and must not drift.
      ASSERT_EQ(reduced.Pixel(x, y), (Bgr{static_cast<std::uint8_t>(10 * x + 5),
                                          static_cast<std::uint8_t>(10 * y + 5), 200}))
          << x << "," << y;
    }
  }
}

TEST(Bitmap24Test, StretchRefusesWhatCannotBeDrawn) {
  const Bitmap24 empty;
  EXPECT_FALSE(empty.StretchTo(10, 10));
  const Bitmap24 one = *Bitmap24::Create(1, 1);
  EXPECT_FALSE(one.StretchTo(0, 10));
  // 5 x 5 = 25 pixels is one more than the cap of 24.
  EXPECT_FALSE(one.StretchTo(5, 5, 24));

  Bitmap24 target = *Bitmap24::Create(2, 2);
  target.Fill(Bgr{1, 2, 3});
  // StretchDraw is judged by its target alone: the old fill must still be there.
  target.StretchDraw(empty);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(target.Pixel(x, y), (Bgr{1, 2, 3}));
  }
}

}  // namespace
}  // namespace glanoir
