/*
 * Decodes a set of sample JPEG files and checks size, completeness, error text and pixels, then
 * encodes a picture and inspects the bytes. Pixel checks compare two decodes, either exactly or by
 * mean difference, so no reference bitmaps are stored. Further tables cover scaled decoding and
 * the pixel limit, both worked out from one 227 x 149 photograph. A result converts to true when
 * there is a picture, which includes a partial one.
 */
#include "platform/jpegcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "picture_fixtures.h"

namespace glanoir {
namespace {

using picturetest::Gradient;
using picturetest::MeanDifference;
using picturetest::ReadImage;

DecodeResult Decode(const std::string& name, const DecodeOptions& options = {}) {
  return DecodeJpeg(ReadImage("jpeg/" + name), options);
}

struct SizeCase {
  const char* file;
  int width, height;
  bool partial;
};

// Every file that must come out as a picture: baseline and progressive, all samplings,
// restart markers, default Huffman tables, arithmetic coding, 16-bit tables, colour
// spaces, odd segment layouts, and the two truncated files (partial).
TEST(JpegCodecTest, DecodesEveryReadableFileAtItsSize) {
  const SizeCase cases[] = {
      {"testorig.jpg", 227, 149, false},
      {"peacock.default.jpeg", 100, 75, false},
      {"hippopotamus.jpeg", 36, 28, false},
      {"jpg-size-1x1.jpg", 1, 1, false},
      {"peacock.grayscale.jpeg", 100, 75, false},
      {"grayscale_16x24_sampling2x2.jpg", 16, 24, false},
      {"peacock.s2x1-422.jpeg", 100, 75, false},
      {"peacock.s1x3.jpeg", 100, 75, false},
      {"peacock.s-very-weird.jpeg", 100, 75, false},
      {"restarts.jpg", 33, 33, false},
      {"peacock.progressive.jpeg", 100, 75, false},
      {"non-interleaved-mcu.jpg", 64, 16, false},
      {"pil_sample_cmyk.jpg", 100, 100, false},
      {"mjpeg.jpg", 960, 720, false},
      {"testimgari.jpg", 227, 149, false},
      {"16bit-qtables.jpg", 1, 1, false},
      {"jpg-cmyk-1.jpg", 32, 32, false},
      {"rgb.jpg", 500, 333, false},
      {"hippopotamus-sof-dht-swap.jpeg", 36, 28, false},
      {"hippopotamus-bad-comment-length.jpeg", 36, 28, false},
      {"junk_jpeg_header.jpg", 1024, 768, false},
      {"extraneous-data.jpg", 16, 16, false},
      {"peacock.default.truncated.jpeg", 100, 75, true},
      {"peacock.progressive.truncated.jpeg", 100, 75, true},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult result = Decode(c.file);
    // Fatal, because the lines below dereference the picture; the first file that fails therefore
    // ends the whole table.
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.picture->Width(), c.width);
    EXPECT_EQ(result.picture->Height(), c.height);
    EXPECT_EQ(result.partial, c.partial);
    // A complete picture carries no error text, while a partial one must say what went wrong
    // although it counts as a success.
    EXPECT_EQ(result.error.empty(), !c.partial) << result.error;
  }
}

// Unsupported modes (12-bit samples) and damaged or hostile headers.
TEST(JpegCodecTest, RefusesUnreadableFilesWithAReason) {
  const char* const cases[] = {
      "monkey12.jpg",
      "missing-sof.jpg",
      "missing-sos.jpg",
      "empty.jpg",
      "null_height.jpg",
      "max_size.jpg",
      "derive-huffman-codes-overflow.jpg",
  };
  for (const char* file : cases) {
    SCOPED_TRACE(file);
    const DecodeResult result = Decode(file);
    EXPECT_FALSE(result);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 6 characters long, and the next check asks for some text after it.
    EXPECT_EQ(result.error.rfind("JPEG: ", 0), 0u) << result.error;
    EXPECT_GT(result.error.size(), 6u);
  }
}

struct TwinCase {
  const char* file;
  const char* twin;
  double max_difference;  // 0: identical
};

// Files that hold the same picture: entropy coding and segment order must not change the
// pixels; other samplings of one photograph stay close to it.
TEST(JpegCodecTest, TwinsDecodeToTheSamePicture) {
  const TwinCase cases[] = {
      {"hippopotamus-sof-dht-swap.jpeg", "hippopotamus.jpeg", 0},
      {"hippopotamus-bad-comment-length.jpeg", "hippopotamus.jpeg", 0},
      {"peacock.progressive.jpeg", "peacock.default.jpeg", 0},
      {"testimgari.jpg", "testorig.jpg", 1.5},
      {"peacock.s2x1-422.jpeg", "peacock.default.jpeg", 6},
      {"peacock.s1x3.jpeg", "peacock.default.jpeg", 7},
      {"peacock.s-very-weird.jpeg", "peacock.default.jpeg", 8},
      {"peacock.progressive.truncated.jpeg", "peacock.default.jpeg", 14},
  };
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult a = Decode(c.file);
    const DecodeResult b = Decode(c.twin);
    ASSERT_TRUE(a && b);
    // Zero selects the exact comparison; a mean difference can never be less than zero, so the
    // check in the other branch could not pass.
    if (c.max_difference == 0) {
      EXPECT_EQ(*a.picture, *b.picture);
    } else {
      EXPECT_LT(MeanDifference(*a.picture, *b.picture), c.max_difference);
    }
  }
}

TEST(JpegCodecTest, TruncatedBaselineKeepsTheRowsThatArrived) {
  const DecodeResult cut = Decode("peacock.default.truncated.jpeg");
  const DecodeResult whole = Decode("peacock.default.jpeg");
  ASSERT_TRUE(cut && whole);
  EXPECT_TRUE(cut.partial);
  // The first eight rows had arrived in full before the cut and must equal those of the whole
  // file, byte for byte.
  for (int y = 0; y < 8; ++y) {
    EXPECT_TRUE(std::equal(cut.picture->Row(y), cut.picture->Row(y) + cut.picture->Stride(),
                           whole.picture->Row(y)))
        << "row " << y;
  }
  // Shows that the cut really cost something: had both files decoded alike, the row checks above
  // would prove nothing.
  EXPECT_GT(MeanDifference(*cut.picture, *whole.picture), 10);
}

TEST(JpegCodecTest, GrayscaleComesOutAsGreyLuma) {
  const DecodeResult grey = Decode("peacock.grayscale.jpeg");
  const DecodeResult colour = Decode("peacock.default.jpeg");
  ASSERT_TRUE(grey && colour);
  double total = 0;
  for (int y = 0; y < 75; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Bgr g = grey.picture->Pixel(x, y);
      ASSERT_TRUE(g.blue == g.green && g.green == g.red);
      const Bgr c = colour.picture->Pixel(x, y);
      // The usual luma weights, which add up to 1, turn the colour pixel into the grey value the
      // other file should hold there. For a pixel with red 100, green 50 and blue 200 that is 29.9
      // + 29.35 + 22.8 = 82.05.
      total += std::abs(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue - g.green);
    }
  }
  // 7500 is the number of pixels, 100 x 75, so this bounds the average error per pixel.
  EXPECT_LT(total / 7500, 2.0);
}

// Adobe CMYK is stored inverted; reading it the wrong way round turns the picture into
// its complement. jpg-cmyk-1 runs from red through green to blue, so no pixel should be
// near white, and pil_sample_cmyk is red lettering on black.
TEST(JpegCodecTest, CmykFilesKeepTheirColours) {
  const DecodeResult gradient = Decode("jpg-cmyk-1.jpg");
  ASSERT_TRUE(gradient);
  // The left end of the last row of a 32 x 32 picture.
  const Bgr corner = gradient.picture->Pixel(0, 31);
  EXPECT_GT(corner.red, 200);
  EXPECT_LT(corner.blue, 60);
  const DecodeResult letters = Decode("pil_sample_cmyk.jpg");
  ASSERT_TRUE(letters);
  const Bgr background = letters.picture->Pixel(50, 95);
  // The sum can reach 765; a background read as its complement would come out near that end
  // instead of below 60.
  EXPECT_LT(background.red + background.green + background.blue, 60);
}

// The first pair is the hint given to the decoder, the second the size expected back.
struct ScaleCase {
  int min_width, min_height;
  int width, height;
};

TEST(JpegCodecTest, ScalesToTheSmallestSizeNotBelowTheHint) {
  // testorig is 227 x 149; n/8 scaling rounds each side up.
  const ScaleCase cases[] = {
      {0, 0, 227, 149},   {1, 1, 29, 19},     {10, 10, 29, 19},
      {29, 19, 29, 19},   {30, 10, 57, 38},   {0, 100, 171, 112},
      {200, 0, 227, 149}, {228, 0, 227, 149}, {1000, 1000, 227, 149},
  };
  // For the hint 30 x 10, 1/8 gives 29 x 19, which is too narrow, so 2/8 is used: 56.75 and 37.25
  // round up to 57 x 38. For 0 x 100, 5/8 gives a height of 94 and 6/8 gives 112. For 200 x 0, 7/8
  // gives 199, one short, so the full size is kept. A hint beyond the source never enlarges it.
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.min_width) + "x" + std::to_string(c.min_height));
    DecodeOptions options;
    options.min_width = c.min_width;
    options.min_height = c.min_height;
    const DecodeResult result = Decode("testorig.jpg", options);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.picture->Width(), c.width);
    EXPECT_EQ(result.picture->Height(), c.height);
  }
}

TEST(JpegCodecTest, ScaledDecodeShowsTheSamePicture) {
  DecodeOptions options;
  options.min_width = 29;
  options.min_height = 19;
  const DecodeResult scaled = Decode("testorig.jpg", options);
  const DecodeResult full = Decode("testorig.jpg");
  ASSERT_TRUE(scaled && full);
  // The full picture is shrunk to the same 29 x 19 before comparing. The two reductions work
  // differently, so the pixels are expected to be close, not equal.
  EXPECT_LT(MeanDifference(*scaled.picture, *full.picture->StretchTo(29, 19)), 10);
}

struct CapCase {
  const char* name;
  std::uint64_t max_pixels;
  int min_side;
  bool ok;
};

TEST(JpegCodecTest, PixelCapAppliesToOutputAndSource) {
  // The scaled cases produce 29 x 19 = 551 pixels, far below either limit, so it is the source
  // size that decides them. (33823 + 3) / 4 is 8456 in integers, and 4 x 8456 = 33824 covers the
  // source; 4 x 8455 = 33820 does not.
  constexpr std::uint64_t kFull = 227 * 149;  // 33823
  const CapCase cases[] = {
      {"full size at the cap", kFull, 0, true},
      {"full size over the cap", kFull - 1, 0, false},
      {"scaled, source within four times the cap", (kFull + 3) / 4, 10, true},
      {"scaled, source beyond four times the cap", (kFull + 3) / 4 - 1, 10, false},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeOptions options;
    options.max_pixels = c.max_pixels;
    // A side of 0 gives no hint and decodes at full size; 10 leads to the 1/8 scale.
    options.min_width = options.min_height = c.min_side;
    EXPECT_EQ(static_cast<bool>(Decode("testorig.jpg", options)), c.ok);
  }
}

TEST(JpegCodecTest, EncodesWithTheDefaultSettingsAndReadsBack) {
  const Bitmap24 picture = Gradient(64, 48);
  const EncodeResult encoded = EncodeJpeg(picture);
  ASSERT_TRUE(encoded) << encoded.error;
  const std::vector<std::uint8_t>& b = encoded.bytes;
  ASSERT_GT(b.size(), 4u);
  // FF D8 is the start-of-image marker that opens a JPEG file.
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xD8);
  // The first quantisation table is the standard luminance table at quality 75
  // (scaled to 50 %): its first entries in zigzag order are 16, 11, 12 -> 8, 6, 6.
  const std::uint8_t dqt_marker[] = {0xFF, 0xDB};
  const auto dqt = std::search(b.begin(), b.end(), std::begin(dqt_marker), std::end(dqt_marker));
  // Makes sure that the three table entries read below, at offsets 5 to 7, exist.
  ASSERT_TRUE(dqt != b.end() && b.end() - dqt > 8);
  // Offsets count from the marker: two marker bytes, two length bytes, then the byte with
  // precision and table number. The entries follow; the first is (16 x 50 + 50) / 100 = 8 in
  // integers.
  EXPECT_EQ(dqt[4], 0x00);  // 8-bit table 0
  EXPECT_EQ(std::vector<int>(dqt + 5, dqt + 8), (std::vector<int>{8, 6, 6}));
  // Baseline frame, luma sampled 2 x 2 (4:2:0).
  const std::uint8_t sof0[] = {0xFF, 0xC0};
  const auto sof = std::search(b.begin(), b.end(), std::begin(sof0), std::end(sof0));
  ASSERT_TRUE(sof != b.end() && b.end() - sof > 12);
  // After marker and length come one byte of precision, two of height and two of width, which puts
  // the component count at offset 9. Offset 10 is the first component's identifier.
  EXPECT_EQ(sof[9], 3);      // components
  // The high four bits hold the horizontal factor and the low four the vertical one.
  EXPECT_EQ(sof[11], 0x22);  // Y sampling factors

  const DecodeResult decoded = DecodeJpeg(b);
  ASSERT_TRUE(decoded) << decoded.error;
  EXPECT_FALSE(decoded.partial);
  // JPEG loses detail, so the picture read back only has to be close.
  EXPECT_LT(MeanDifference(*decoded.picture, picture), 3);
}

TEST(JpegCodecTest, RefusesToEncodeAnEmptyPicture) {
  const EncodeResult encoded = EncodeJpeg(Bitmap24());
  EXPECT_FALSE(encoded);
  EXPECT_TRUE(encoded.bytes.empty());
}

}  // namespace
}  // namespace glanoir
