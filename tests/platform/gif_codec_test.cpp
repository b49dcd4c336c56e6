/*
 * Checks the GIF decoder and encoder against each other and against sample files. The file-based
 * tests compare pixels, sizes or errors with known values. Others take the small picture encoded
 * by TwoColourGif and patch its header bytes in place, which gives odd screens, frame positions
 * and background indices without a sample for each. The remaining tests encode pictures and decode
 * them again, expecting equality up to 256 colours and only closeness beyond that.
 */
#include "platform/gifcodec.h"

#include <gtest/gtest.h>

#include <string>

#include "picture_fixtures.h"

namespace glanoir {
namespace {

using picturetest::FewColours;
using picturetest::Gradient;
using picturetest::MeanDifference;
using picturetest::ReadImage;

DecodeResult Decode(const std::string& name, const DecodeOptions& options = {}) {
  return DecodeGif(ReadImage("gif/" + name), options);
}

// The reference dumps are R,G,B rows from the top; transparency is shown as the colour of
// the transparent index, which in x-trans is also the background index.
TEST(GifCodecTest, MatchesTheReferencePixelsExactly) {
  // The plain and the interlaced file share one reference: interlacing changes the order of the
  // stored rows, not the picture.
  const std::pair<const char*, const char*> cases[] = {
      {"treescap.gif", "treescap.rgb"},
      {"treescap-interlaced.gif", "treescap.rgb"},
      {"gifgrid.gif", "gifgrid.rgb"},
      {"x-trans.gif", "x-trans.rgb"},
  };
  for (const auto& [file, reference] : cases) {
    SCOPED_TRACE(file);
    const DecodeResult result = Decode(file);
    ASSERT_TRUE(result) << result.error;
    EXPECT_FALSE(result.partial);
    const std::vector<std::uint8_t> rgb = ReadImage(std::string("gif/") + reference);
    const Bitmap24& picture = *result.picture;
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(picture.Width()) * picture.Height() * 3);
    // Mismatches are counted and checked once per file, so a wrong picture gives one failure and
    // not thousands.
    int wrong = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const std::uint8_t* expected =
            &rgb[(static_cast<std::size_t>(y) * picture.Width() + x) * 3];
        // The dump holds red first while Bgr takes blue first, hence the indices 2, 1, 0.
        if (picture.Pixel(x, y) != Bgr{expected[2], expected[1], expected[0]}) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct SizeCase {
  const char* file;
  int width, height;
};

// First frames of animations, local and missing colour tables, transparency, bytes after
// the trailer, and a background index outside the table.
TEST(GifCodecTest, DecodesTheFirstFrameOfEveryReadableFile) {
  const SizeCase cases[] = {
      {"fire.gif", 30, 60},
      {"welcome2.gif", 290, 48},
      {"muybridge.gif", 30, 20},
      {"animated_loop.gif", 100, 100},
      {"animated_noloop.gif", 100, 100},
      {"animated_transparent_frame_restorebackground_loop.gif", 100, 100},
      {"animated_transparent_frame_restoreprev_loop.gif", 100, 100},
      {"static_transparent.gif", 100, 100},
      {"hippopotamus.interlaced.gif", 36, 28},
      {"porsche.gif", 320, 200},
      {"empty-palette.gif", 1, 1},
      {"no_palette.gif", 1, 1},
      {"background_outside_palette.gif", 1, 1},
      {"pixel-data-too-much-bad-lzw.gif", 2, 2},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult result = Decode(c.file);
    ASSERT_TRUE(result) << result.error;
    EXPECT_FALSE(result.partial) << result.error;
    EXPECT_EQ(result.picture->Width(), c.width);
    EXPECT_EQ(result.picture->Height(), c.height);
  }
}

// Broken streams and frames that could only be honoured by a huge allocation.
TEST(GifCodecTest, RefusesFilesWithoutAUsableFrame) {
  const char* const cases[] = {
      "no-frames.gif",
      "pixel-data-not-enough.gif",
      "zero-width-frame.gif",
      "decompression_bomb.gif",
  };
  for (const char* file : cases) {
    SCOPED_TRACE(file);
    const DecodeResult result = Decode(file);
    EXPECT_FALSE(result);
    // rfind with position 0 can match only at the start, so this tests for the prefix "GIF: ".
    EXPECT_EQ(result.error.rfind("GIF: ", 0), 0u) << result.error;
  }
}

TEST(GifCodecTest, FrameWhollyOffTheScreenLeavesTheBackground) {
  const DecodeResult result = Decode("animated_transparent_loop_frames_out_of_bounds.gif");
  ASSERT_TRUE(result) << result.error;
  const Bgr background{0x8f, 0xbc, 0x8f};
  for (int y = 0; y < result.picture->Height(); ++y) {
    for (int x = 0; x < result.picture->Width(); ++x) {
      ASSERT_EQ(result.picture->Pixel(x, y), background) << x << "," << y;
    }
  }
}

TEST(GifCodecTest, TruncatedInterlacedFileKeepsItsEarlyPasses) {
  const DecodeResult cut = Decode("hippopotamus.interlaced.truncated.gif");
  const DecodeResult whole = Decode("hippopotamus.interlaced.gif");
  // A cut file still yields a usable result: it tests as true, with partial set and the reason
  // kept in error.
  ASSERT_TRUE(cut && whole) << cut.error;
  EXPECT_TRUE(cut.partial);
  EXPECT_FALSE(cut.error.empty());
  const Bitmap24& a = *cut.picture;
  const Bitmap24& b = *whole.picture;
  // With the 28 rows of the whole file this visits rows 0, 8, 16 and 24, which interlacing stores
  // first and which the cut therefore spares.
  for (int y = 0; y < a.Height(); y += 8) {  // the first pass
    EXPECT_TRUE(std::equal(a.Row(y), a.Row(y) + a.Stride(), b.Row(y))) << "row " << y;
  }
  for (int x = 0; x < a.Width(); ++x) {  // row 1 belongs to the last pass, never reached
    EXPECT_EQ(a.Pixel(x, 1), (Bgr{0x1d, 0x1d, 0x03}));
  }
}

// Our encoder writes "GIF87a", the screen size at 6, flags at 10, the background index at
// 11 and, for two colours, the global table at 13..18; the image follows.
std::vector<std::uint8_t> TwoColourGif() {
  Bitmap24 picture = *Bitmap24::Create(2, 1);
  picture.SetPixel(0, 0, Bgr{30, 20, 10});
  picture.SetPixel(1, 0, Bgr{50, 100, 200});
  const EncodeResult encoded = EncodeGif(picture);
  EXPECT_TRUE(encoded);
  // The mask keeps the table flag (0x80) and the three size bits. A size field of n means 2^(n+1)
  // entries, so 0x80 alone stands for a table of 2. The fixed offsets used by the tests below
  // depend on this.
  EXPECT_EQ(encoded.bytes.at(10) & 0x87, 0x80);  // a global table of two entries
  return encoded.bytes;
}

void SetScreen(std::vector<std::uint8_t>& gif, int width, int height) {
  // GIF stores 16-bit numbers low byte first: a width of 300 becomes 0x2C, 0x01.
  gif[6] = static_cast<std::uint8_t>(width);
  gif[7] = static_cast<std::uint8_t>(width >> 8);
  gif[8] = static_cast<std::uint8_t>(height);
  gif[9] = static_cast<std::uint8_t>(height >> 8);
}

void MakeSecondColourTransparent(std::vector<std::uint8_t>& gif) {
  const std::uint8_t control[] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00};
  // Offset 19 is the first byte after the two-colour table, so the block lands just before the
  // image it applies to. The image descriptor moves 8 bytes on, so offsets from 19 up no longer
  // hold afterwards.
  gif.insert(gif.begin() + 19, std::begin(control), std::end(control));
}

TEST(GifCodecTest, TransparentPixelsShowTheBackgroundColour) {
  std::vector<std::uint8_t> gif = TwoColourGif();
  MakeSecondColourTransparent(gif);
  DecodeResult result = DecodeGif(gif);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.picture->Pixel(1, 0), (Bgr{30, 20, 10}));

  gif[11] = 7;  // a background index beyond the table: black
  result = DecodeGif(gif);
  ASSERT_TRUE(result) << result.error;
  // This pixel is opaque, so the changed background index must leave it alone.
  EXPECT_EQ(result.picture->Pixel(0, 0), (Bgr{30, 20, 10}));
  EXPECT_EQ(result.picture->Pixel(1, 0), (Bgr{0, 0, 0}));
}

struct ScreenCase {
  const char* name;
  int screen_width, screen_height;
  int frame_left;
  std::uint64_t max_pixels;
  int width, height;  // 0: refused
};

TEST(GifCodecTest, FrameIsFittedToTheScreen) {
  // The frame is always 2 by 1. With an empty screen and a left edge of 65535 it would reach
  // column 65537, but the width stops at 65535, the most 16 bits can hold. In the last case the
  // screen's single pixel is within the cap of 1 and the frame's two are not, so the frame's size
  // must be checked as well.
  const ScreenCase cases[] = {
      {"screen of the frame's size", 2, 1, 0, kMaxPicturePixels, 2, 1},
      {"empty screen takes the frame's size", 0, 0, 0, kMaxPicturePixels, 2, 1},
      {"smaller screen clips the frame", 1, 1, 0, kMaxPicturePixels, 1, 1},
      {"larger screen keeps the background", 3, 2, 0, kMaxPicturePixels, 3, 2},
      {"empty screen stops at the largest GIF side", 0, 0, 65535, kMaxPicturePixels, 65535, 1},
      {"screen over the pixel cap", 65535, 65535, 0, kMaxPicturePixels, 0, 0},
      {"frame over the cap on a small screen", 1, 1, 0, 1, 0, 0},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> gif = TwoColourGif();
    SetScreen(gif, c.screen_width, c.screen_height);
    ASSERT_EQ(gif[19], 0x2C);  // the image descriptor, its left edge next
    gif[20] = static_cast<std::uint8_t>(c.frame_left);
    gif[21] = static_cast<std::uint8_t>(c.frame_left >> 8);
    DecodeOptions options;
    options.max_pixels = c.max_pixels;
    const DecodeResult result = DecodeGif(gif, options);
    ASSERT_EQ(static_cast<bool>(result), c.width != 0) << result.error;
    // A refused case ends here, as there is no picture to look at.
    if (!result) continue;
    EXPECT_EQ(result.picture->Width(), c.width);
    EXPECT_EQ(result.picture->Height(), c.height);
    // This also holds when the frame lies off to the right: the background has the same colour as
    // the frame's first pixel.
    EXPECT_EQ(result.picture->Pixel(0, 0), (Bgr{30, 20, 10}));
    // The frame's second pixel falls on column 1 only if the frame starts at column 0 and the
    // screen has not clipped it.
    if (c.width > 1 && c.frame_left == 0) {
      EXPECT_EQ(result.picture->Pixel(1, 0), (Bgr{50, 100, 200}));
    }
    if (c.height > 1) {
      EXPECT_EQ(result.picture->Pixel(0, 1), (Bgr{30, 20, 10}));  // background
    }
  }
}

struct RoundTripCase {
  const char* name;
  int width, height, colours;
};

TEST(GifCodecTest, PicturesOfAtMost256ColoursReadBackExactly) {
  // The colour counts probe the table sizes, which GIF allows only as powers of two: 3 colours
  // need a table of 4, and 256 fill the largest one.
  const RoundTripCase cases[] = {
      {"one pixel", 1, 1, 1},
      {"two colours", 3, 2, 2},
      {"three colours, odd size", 7, 5, 3},
      {"all 256", 64, 40, 256},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap24 picture = FewColours(c.width, c.height, c.colours);
    const EncodeResult encoded = EncodeGif(picture);
    ASSERT_TRUE(encoded) << encoded.error;
    const DecodeResult decoded = DecodeGif(encoded.bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_FALSE(decoded.partial);
    EXPECT_EQ(*decoded.picture, picture);
  }
}

TEST(GifCodecTest, RicherPicturesAreReducedTo256Colours) {
  const Bitmap24 picture = Gradient(64, 64);
  const EncodeResult encoded = EncodeGif(picture);
  ASSERT_TRUE(encoded) << encoded.error;
  // The size bits are now 7, and 2^(7+1) is 256.
  EXPECT_EQ(encoded.bytes.at(10) & 0x87, 0x87);  // a global table of 256 entries
  const DecodeResult decoded = DecodeGif(encoded.bytes);
  ASSERT_TRUE(decoded) << decoded.error;
  // Merged colours cannot read back exactly, so only the average error is bounded.
  EXPECT_LT(MeanDifference(*decoded.picture, picture), 10);
}

TEST(GifCodecTest, RefusesPicturesItCannotStore) {
  EXPECT_FALSE(EncodeGif(Bitmap24()));
  // A side is stored in 16 bits, so 65536 is one more than the largest width that fits.
  EXPECT_FALSE(EncodeGif(*Bitmap24::Create(65536, 1)));
}

}  // namespace
}  // namespace glanoir
