/*
 * Takes pictures through encoding and decoding in JPEG, GIF and BMP and checks what comes back.
 * Pictures drawn in memory are encoded to bytes, and the bytes are decoded whole, decoded into a
 * box, or asked for their size from the headers; sample files and deliberately bad input cover the
 * rest. Encode and decode results convert to bool, and a test looks at the picture just after that
 * check has passed. JPEG is compared by mean difference, GIF and BMP exactly.
 */
#include "platform/picturecodec.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture_fixtures.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using picturetest::FewColours;
using picturetest::ImagePath;
using picturetest::MeanDifference;
using picturetest::ReadImage;

// Labels the trace of a failing case. The last return is reached when the value is none of the
// enumerators.
const char* Name(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg:
      return "JPEG";
    case PictureFormat::kGif:
      return "GIF";
    case PictureFormat::kBmp:
      return "BMP";
  }
  return "?";
}

// The loops over formats run on this list: a new format is covered by them once it is added here,
// and needs a case in Name for a readable trace.
constexpr PictureFormat kFormats[] = {PictureFormat::kJpeg, PictureFormat::kGif,
                                      PictureFormat::kBmp};

// What a hunt file stores for a thumbnail and reads back: JPEG is lossy, GIF is exact for a
// picture of few colours, BMP always.
TEST(PictureCodecTest, EveryFormatReadsBackWhatItWrote) {
  // Neither side is a multiple of 8, so JPEG has to fill up its last blocks, and a row of 37
  // pixels at three bytes is 111 bytes, which BMP pads to 112.
  const Bitmap24 picture = FewColours(37, 23, 40);
  for (PictureFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    const EncodeResult encoded = EncodePicture(format, picture);
    ASSERT_TRUE(encoded) << encoded.error;
    const DecodeResult decoded = DecodePicture(format, encoded.bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_FALSE(decoded.partial);
    if (format == PictureFormat::kJpeg) {
      EXPECT_LT(MeanDifference(*decoded.picture, picture), 40);
    } else {
      EXPECT_EQ(*decoded.picture, picture);
    }
  }
}

TEST(PictureCodecTest, EachDecoderRefusesTheOtherFormatsAndEmptyInput) {
  const Bitmap24 picture = FewColours(8, 8, 4);
  for (PictureFormat written : kFormats) {
    const EncodeResult encoded = EncodePicture(written, picture);
    ASSERT_TRUE(encoded);
    for (PictureFormat read : kFormats) {
      // Leaves the six pairs in which writer and reader differ; matching pairs are covered by the
      // round trip.
      if (read == written) continue;
      SCOPED_TRACE(std::string(Name(written)) + " read as " + Name(read));
      const DecodeResult result = DecodePicture(read, encoded.bytes);
      EXPECT_FALSE(result);
      // A refusal must also say why, not just convert to false.
      EXPECT_FALSE(result.error.empty());
    }
  }
  for (PictureFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    EXPECT_FALSE(DecodePicture(format, {}));
    // A default-made bitmap has no pixels to write, so the encoder has to refuse as well.
    EXPECT_FALSE(EncodePicture(format, Bitmap24()));
  }
}

TEST(PictureCodecTest, DecodesBytesHeldInAText) {
  const std::vector<std::uint8_t> bytes = ReadImage("gif/treescap.gif");
  // Built from a range, the string keeps zero bytes; built from a character pointer it would end
  // at the first one.
  const std::string text(bytes.begin(), bytes.end());
  const DecodeResult from_text = DecodePicture(PictureFormat::kGif, PictureBytes(text));
  const DecodeResult from_bytes = DecodePicture(PictureFormat::kGif, bytes);
  ASSERT_TRUE(from_text && from_bytes);
  EXPECT_EQ(*from_text.picture, *from_bytes.picture);
}

TEST(PictureCodecTest, DecodesFilesByTheirFormat) {
  struct Case {
    PictureFormat format;
    const char* file;
  };
  const Case cases[] = {{PictureFormat::kJpeg, "jpeg/testorig.jpg"},
                        {PictureFormat::kGif, "gif/gifgrid.gif"},
                        {PictureFormat::kBmp, "bmp/g/pal8.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The caller names the format. Both ways must give the same picture, so reading from a file
    // may not change or cut the bytes.
    const DecodeResult from_file = DecodePictureFile(c.format, ImagePath(c.file));
    const DecodeResult from_bytes = DecodePicture(c.format, ReadImage(c.file));
    ASSERT_TRUE(from_file && from_bytes) << from_file.error;
    EXPECT_EQ(*from_file.picture, *from_bytes.picture);
  }
}

TEST(PictureCodecTest, FilesThatCannotBeReadGiveAReason) {
  const testing::TempDir temp;
  const std::string& folder = temp.Path();
  // With an empty folder name the paths below would point into the root directory, so the test
  // stops here.
  ASSERT_FALSE(folder.empty());
  const std::string missing = folder + "/missing.jpg";
  const std::string empty = folder + "/empty.bmp";
  // Opening for output creates the file, and nothing is written to it: it exists with zero bytes,
  // unlike the missing one.
  std::ofstream(empty, std::ios::binary).close();

  const DecodeResult not_there = DecodePictureFile(PictureFormat::kJpeg, missing);
  EXPECT_FALSE(not_there);
  // The message has to name the path, so that a user can tell which file was meant.
  EXPECT_NE(not_there.error.find(missing), std::string::npos) << not_there.error;
  const DecodeResult nothing = DecodePictureFile(PictureFormat::kBmp, empty);
  EXPECT_FALSE(nothing);
  EXPECT_FALSE(nothing.error.empty());
  // On Linux a directory can be opened for reading and fails at the read itself, so a check of the
  // opening alone would not catch this case.
  const DecodeResult folder_itself = DecodePictureFile(PictureFormat::kGif, folder);
  EXPECT_FALSE(folder_itself);
  std::filesystem::remove_all(folder);
}

// Large blocks of eight colours: few enough for GIF to store exactly, smooth enough that
// a reduced picture can be compared with a resampled whole one.
Bitmap24 Blocks(int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Numbers a grid of four columns and two rows from 0 to 7: at width 100, x = 99 gives 396 /
      // 100 = 3, and the lower half adds 4. With c at most 7 the channels stay within a byte: 7 *
      // 30 = 210 and 250 - 7 * 25 = 75.
      const int c = (x * 4 / width) + 4 * (y * 2 / height);
      picture.SetPixel(x, y,
                       {static_cast<std::uint8_t>(c * 30), static_cast<std::uint8_t>(250 - c * 25),
                        static_cast<std::uint8_t>((c % 3) * 100)});
    }
  }
  return picture;
}

TEST(PictureCodecTest, FitIntoBoxKeepsTheAspectAndLeavesSmallPicturesAlone) {
  struct Case {
    PictureSize size, box, fitted;
  };
  // The side that exceeds the box most sets the scale, and the other is rounded to the nearest
  // pixel: 256 * 256 / 257 = 255.004 gives 255. For 10000 x 1 the height would be 0.03 and is held
  // at 1. A zero in the box leaves that side unbounded: 500 * 100 / 400 = 125.
  const Case cases[] = {
      {{100, 60}, {256, 256}, {100, 60}},      // fits
      {{256, 256}, {256, 256}, {256, 256}},    // exactly the box
      {{257, 256}, {256, 256}, {256, 255}},    // a pixel wider
      {{256, 257}, {256, 256}, {255, 256}},    // a pixel taller
      {{3000, 2000}, {256, 256}, {256, 171}},  // 170.67 rounds up
      {{300, 1200}, {256, 256}, {64, 256}},   {{8000, 8000}, {256, 256}, {256, 256}},
      {{10000, 1}, {256, 256}, {256, 1}},  // never below one pixel
      {{500, 400}, {0, 100}, {125, 100}},  // only the height bounded
      {{500, 400}, {0, 0}, {500, 400}},    // no box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    const PictureSize fitted = FitIntoBox(c.size, c.box);
    EXPECT_EQ(fitted.width, c.fitted.width);
    EXPECT_EQ(fitted.height, c.fitted.height);
  }
}

// Thumbnails decoded into the tile box: the size fits, the aspect ratio is kept, a
// picture that fits comes out exactly as a plain decode gives it, and the headers alone
// tell the whole size.
TEST(PictureCodecTest, DecodingIntoABoxReducesOnlyWhatDoesNotFit) {
  struct Case {
    PictureFormat format;
    PictureSize whole, shown;
  };
  // The 256 and 257 pixel rows sit on either side of the limit, where a picture changes from
  // untouched to reduced. For 600 x 200 the height is 200 * 256 / 600 = 85.33, shown as 85.
  const Case cases[] = {
      {PictureFormat::kJpeg, {100, 60}, {100, 60}},
      {PictureFormat::kJpeg, {256, 256}, {256, 256}},
      {PictureFormat::kJpeg, {257, 256}, {256, 255}},
      {PictureFormat::kJpeg, {3000, 2000}, {256, 171}},  // wide, 1/8 scale then resampled
      {PictureFormat::kJpeg, {300, 1200}, {64, 256}},    // tall
      {PictureFormat::kGif, {40, 30}, {40, 30}},
      {PictureFormat::kGif, {600, 200}, {256, 85}},
      {PictureFormat::kBmp, {256, 100}, {256, 100}},
      {PictureFormat::kBmp, {200, 800}, {64, 256}},
  };
  DecodeOptions into_box;
  into_box.fit_into_box = {256, 256};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.format)) + " " + std::to_string(c.whole.width) + "x" +
                 std::to_string(c.whole.height));
    const EncodeResult encoded = EncodePicture(c.format, Blocks(c.whole.width, c.whole.height));
    ASSERT_TRUE(encoded) << encoded.error;
    const std::optional<PictureSize> size = PictureSizeOf(c.format, encoded.bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.whole);

    // Both decodes start from the same bytes, so what JPEG lost in encoding is in both pictures
    // and does not count as a difference.
    const DecodeResult whole = DecodePicture(c.format, encoded.bytes);
    const DecodeResult fitted = DecodePicture(c.format, encoded.bytes, into_box);
    ASSERT_TRUE(whole) << whole.error;
    ASSERT_TRUE(fitted) << fitted.error;
    EXPECT_FALSE(fitted.partial);
    EXPECT_EQ(fitted.picture->Width(), c.shown.width);
    EXPECT_EQ(fitted.picture->Height(), c.shown.height);
    EXPECT_LE(fitted.picture->Width(), 256);
    EXPECT_LE(fitted.picture->Height(), 256);
    // The aspect ratio, up to the rounding of one side.
    const double aspect = double(c.whole.width) / c.whole.height;
    // Half a pixel of rounding in the height becomes aspect / 2 in the width, and the width may
    // itself be rounded by half a pixel. For 256 x 85 at aspect 3 the difference is 256 - 255 = 1,
    // within 3 / 2 + 0.5 = 2.
    EXPECT_NEAR(fitted.picture->Width(), fitted.picture->Height() * aspect, aspect / 2 + 0.5);
    if (c.shown == c.whole) {
      EXPECT_EQ(*fitted.picture, *whole.picture) << "a picture that fits is left alone";
    } else if (c.format == PictureFormat::kJpeg) {
      // Scaled in the DCT domain first: close to the whole picture resampled, not equal.
      EXPECT_LT(
          MeanDifference(*fitted.picture, *whole.picture->StretchTo(c.shown.width, c.shown.height)),
          4);
    } else {
      // For GIF and BMP, decoding into the box must equal a whole decode followed by StretchTo,
      // pixel for pixel; a change to the resampling has to reach both paths.
      EXPECT_EQ(*fitted.picture, *whole.picture->StretchTo(c.shown.width, c.shown.height));
    }
  }
}

TEST(PictureCodecTest, HeadersThatSayNothingGiveNoSize) {
  const std::vector<std::uint8_t> garbage(300, 0x5A);
  const EncodeResult jpeg = EncodePicture(PictureFormat::kJpeg, Blocks(50, 40));
  ASSERT_TRUE(jpeg);
  // A true JPEG beginning, so the JPEG reader gets past the signature and must still give no size;
  // to the other two readers it is simply the wrong format.
  const std::vector<std::uint8_t> jpeg_start(jpeg.bytes.begin(), jpeg.bytes.begin() + 20);
  for (PictureFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    EXPECT_FALSE(PictureSizeOf(format, {}).has_value());
    EXPECT_FALSE(PictureSizeOf(format, garbage).has_value());
    EXPECT_FALSE(PictureSizeOf(format, jpeg_start).has_value()) << "cut before the frame header";
  }
  // A GIF screen of zero size takes the first frame's extent, as the decoder does.
  EncodeResult gif = EncodePicture(PictureFormat::kGif, Blocks(30, 20));
  ASSERT_TRUE(gif);
  // A GIF starts with a six-byte signature, then the screen width in bytes 6 and 7 and the height
  // in bytes 8 and 9. Clearing them leaves the frame's own descriptor as it was.
  gif.bytes[6] = gif.bytes[7] = gif.bytes[8] = gif.bytes[9] = 0;
  const DecodeResult decoded = DecodePicture(PictureFormat::kGif, gif.bytes);
  ASSERT_TRUE(decoded) << decoded.error;
  // Compared with the decoded picture rather than with 30 x 20, because the rule is that the
  // header reader and the decoder agree.
  EXPECT_EQ(PictureSizeOf(PictureFormat::kGif, gif.bytes),
            (PictureSize{decoded.picture->Width(), decoded.picture->Height()}));
}

}  // namespace
}  // namespace glanoir
