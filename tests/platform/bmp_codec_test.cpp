/*
 * Checks the BMP decoder and encoder with sample pictures read from disk and with small files
 * assembled in memory. Samples are compared with a reference picture, a colour set or an expected
 * outcome, and crafted files change a few fields of a valid default. A decode ends in one of three
 * ways: a whole picture, a partial picture with an error text, or an error alone. Encoding is
 * checked by inspecting the bytes and decoding them again.
 */
#include "platform/bmpcodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "picture_fixtures.h"

namespace glanoir {
namespace {

using picturetest::FewColours;
using picturetest::Gradient;
using picturetest::MeanDifference;
using picturetest::ReadImage;

DecodeResult Decode(const std::string& name) { return DecodeBmp(ReadImage("bmp/" + name)); }

// A failed decode is recorded as a test failure and yields an empty bitmap, so the caller can go
// on. A partial decode counts as success here, which the truncated file test relies on.
Bitmap24 Picture(const std::string& name) {
  DecodeResult result = Decode(name);
  EXPECT_TRUE(result) << name << ": " << result.error;
  return result ? *result.picture : Bitmap24();
}

struct GroupCase {
  const char* reference;
  std::vector<const char*> same;
};

// The suite draws one picture in many encodings: every header variant, bit depth, RLE,
// row order, padding and offset rule must give exactly the reference's pixels.
TEST(BmpCodecTest, EncodingsOfOnePictureDecodeIdentically) {
  const GroupCase cases[] = {
      {"g/pal8.bmp",
       {"g/pal8-0.bmp", "g/pal8os2.bmp", "q/pal8os2v2-16.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp",
        "g/pal8rle.bmp", "g/pal8topdown.bmp", "q/pal8offs.bmp", "q/pal8oversizepal.bmp",
        "b/badpalettesize.bmp"}},
      {"g/pal4.bmp", {"g/pal4rle.bmp"}},
      {"g/pal1.bmp", {"b/badbitssize.bmp"}},
      {"g/rgb24.bmp", {"g/rgb24pal.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "q/rgb32fakealpha.bmp"}},
  };
  for (const GroupCase& c : cases) {
    const Bitmap24 reference = Picture(c.reference);
    // The size is asserted first because two failed decodes would both be empty bitmaps and could
    // compare equal. A width of 127 also means that 8-bit rows carry a padding byte.
    ASSERT_EQ(reference.Width(), 127);
    ASSERT_EQ(reference.Height(), 64);
    for (const char* file : c.same) {
      SCOPED_TRACE(file);
      EXPECT_EQ(Picture(file), reference);
    }
  }
}

struct SizeCase {
  const char* file;
  int width, height;
};

// The narrower files hold the top-left part of the standard picture; a misread row
// padding would shear them.
TEST(BmpCodecTest, RowPaddingFollowsTheWidth) {
  // At 8 bits, widths 126 and 125 need 2 and 3 padding bytes to reach 128, where the full picture
  // needs 1.
  const SizeCase cases[] = {{"g/pal8w126.bmp", 126, 63}, {"g/pal8w125.bmp", 125, 62}};
  const Bitmap24 wide = Picture("g/pal8.bmp");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bitmap24 picture = Picture(c.file);
    ASSERT_EQ(picture.Width(), c.width);
    ASSERT_EQ(picture.Height(), c.height);
    // Mismatches are counted so that a shifted picture gives one failure instead of thousands.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) wrong += picture.Pixel(x, y) != wide.Pixel(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
}

std::set<std::uint32_t> Colours(const Bitmap24& picture) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Bgr p = picture.Pixel(x, y);
      // Packs a pixel as 0xRRGGBB to match the expected sets: blue 0xFF with green and red 0x40
      // becomes 0x4040FF.
      colours.insert(std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue);
    }
  }
  return colours;
}

struct PaletteCase {
  const char* file;
  std::set<std::uint32_t> colours;  // 0xRRGGBB
};

TEST(BmpCodecTest, PalettesGiveTheirOwnColours) {
  // The second file has two colours other than black and white, so a decoder that assumed those
  // for 1-bit pixels would fail.
  const PaletteCase cases[] = {
      {"g/pal1.bmp", {0x000000, 0xFFFFFF}},
      {"g/pal1bg.bmp", {0x4040FF, 0x40FF40}},
      {"q/pal1p1.bmp", {0x4040FF}},
      {"q/pal2.bmp", {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Colours(Picture(c.file)), c.colours);
  }
}

TEST(BmpCodecTest, BitMasksScaleEveryChannelToEightBits) {
  const Bitmap24 truecolour = Picture("g/rgb24.bmp");
  for (const char* file : {"g/rgb16.bmp", "g/rgb16-565.bmp", "q/rgba32-1.bmp"}) {
    SCOPED_TRACE(file);
    const Bitmap24 picture = Picture(file);
    // Channels with fewer than eight bits lose precision, so closeness is tested instead of
    // equality. White must still be exact: the five-bit maximum 31 has to become 255, whereas a
    // plain shift by three would give 248.
    EXPECT_LT(MeanDifference(picture, truecolour), 10);
    EXPECT_EQ(Colours(picture).count(0xFFFFFF), 1u) << "the whitest colour must be white";
  }
}

// Skipped and cut RLE pixels are undefined: they come out black, and every pixel that is
// defined matches the uncompressed picture.
TEST(BmpCodecTest, RleSkipsLeaveBlackPixels) {
  const std::pair<const char*, const char*> cases[] = {
      {"q/pal8rletrns.bmp", "g/pal8.bmp"},
      {"q/pal8rlecut.bmp", "g/pal8.bmp"},
      {"q/pal4rletrns.bmp", "g/pal4.bmp"},
  };
  for (const auto& [file, reference_file] : cases) {
    SCOPED_TRACE(file);
    const DecodeResult result = Decode(file);
    ASSERT_TRUE(result) << result.error;
    // Skipped pixels are a regular part of the encoding, so the result counts as complete.
    EXPECT_FALSE(result.partial);
    const Bitmap24 reference = Picture(reference_file);
    int black = 0;
    for (int y = 0; y < reference.Height(); ++y) {
      for (int x = 0; x < reference.Width(); ++x) {
        const Bgr p = result.picture->Pixel(x, y);
        if (p != reference.Pixel(x, y)) {
          // A pixel may differ from the reference only by being black.
          ASSERT_EQ(p, Bgr{}) << x << "," << y;
          ++black;
        }
      }
    }
    // At least one such pixel is required, or the sample would not have exercised skipping at all.
    EXPECT_GT(black, 0);
  }
}

struct HostileCase {
  const char* file;
  bool decodes;
  // Set when a picture comes back although the pixel data ran out early.
  bool partial;
};

// Header values that lie, overrunning RLE and truncation: a clean refusal or a picture of
// the declared size, never a read outside the file.
TEST(BmpCodecTest, UntrustedHeaderValuesAreHandledSafely) {
  const HostileCase cases[] = {
      {"b/badbitcount.bmp", false, false}, {"b/badheadersize.bmp", false, false},
      {"b/badwidth.bmp", false, false},    {"b/reallybig.bmp", false, false},
      {"b/rletopdown.bmp", false, false},  {"b/badrle.bmp", true, false},
      {"b/badrle4.bmp", true, false},      {"b/pal8badindex.bmp", true, false},
      {"b/shortfile.bmp", true, true},     {"q/rgb24jpeg.bmp", false, false},
      {"q/rgb24png.bmp", false, false},    {"q/rgb24rle24.bmp", false, false},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodeResult result = Decode(c.file);
    ASSERT_EQ(static_cast<bool>(result), c.decodes) << result.error;
    EXPECT_EQ(result.partial, c.partial);
    // The error text is empty only for a complete decode; a partial one carries both a picture and
    // an error.
    EXPECT_EQ(result.error.empty(), c.decodes && !c.partial) << result.error;
    if (result) {
      EXPECT_EQ(result.picture->Width(), 127);
      EXPECT_EQ(result.picture->Height(), 64);
    }
  }
}

TEST(BmpCodecTest, TruncatedFileKeepsTheBottomRowsItHas) {
  // After the headers 211 bytes remain: 13 rows take 208, and the last 3 do not make a row. Row 50
  // therefore stays black like those above it.
  const Bitmap24 cut = Picture("b/shortfile.bmp");
  const Bitmap24 whole = Picture("g/pal1.bmp");
  // 273 bytes: 62 of headers, then 13 rows of 16 bytes, stored bottom row first.
  for (int y = 64 - 13; y < 64; ++y) {
    EXPECT_TRUE(std::equal(cut.Row(y), cut.Row(y) + cut.Stride(), whole.Row(y))) << "row " << y;
  }
  for (int y = 0; y < 64 - 13; ++y) {
    for (int x = 0; x < 127; ++x) ASSERT_EQ(cut.Pixel(x, y), Bgr{}) << "rows never read stay black";
  }
}

// A small file built field by field, for header values the suite does not cover.
struct BmpBuilder {
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  // Written between the header and the palette, so the masks also push back the start of the
  // pixels.
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00};  // 0x00RRGGBB: red, green
  // Two rows of two palette indices, each padded with two zero bytes to a multiple of four.
  std::vector<std::uint8_t> pixels = {0, 1, 0, 0, 1, 0, 0, 0};
  std::int64_t offset = -1;        // -1: right after the palette
  std::int64_t colours_used = -1;  // -1: the palette's size

  // Serialises the fields without checking them, so a case can store values that contradict each
  // other. Numbers are written low byte first whatever the host's byte order.
  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint32_t v) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
      // The low half goes first, so palette entry 0x00FF0000 is stored as 00 00 FF 00: blue,
      // green, red and an unused byte.
      u16(v & 0xFFFF);
      u16(v >> 16);
    };
    // File header, info header, then four bytes for each mask and palette entry: 14 + 40 + 8 = 62
    // for the default file.
    const std::uint32_t start =
        14 + 40 + 4 * static_cast<std::uint32_t>(masks.size() + palette.size());
    b.push_back('B');
    b.push_back('M');
    u32(0);  // file size: never read
    u32(0);
    u32(offset < 0 ? start : static_cast<std::uint32_t>(offset));
    u32(40);
    // The casts keep the bit pattern of negative values, so INT_MIN is stored as 0x80000000.
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(bits);
    u32(compression);
    u32(0);
    u32(0);
    u32(0);
    u32(static_cast<std::uint32_t>(colours_used < 0 ? palette.size() : colours_used));
    u32(0);
    for (std::uint32_t m : masks) u32(m);
    for (std::uint32_t c : palette) u32(c);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

struct CraftedCase {
  const char* name;
  BmpBuilder file;
  bool decodes;
  bool partial;
};

std::vector<CraftedCase> CraftedCases() {
  std::vector<CraftedCase> cases;
  // Starts each case from a fresh default builder, so the edit shows everything that differs from
  // the valid file.
  auto add = [&](const char* name, auto edit, bool decodes, bool partial) {
    BmpBuilder b;
    edit(b);
    cases.push_back({name, b, decodes, partial});
  };
  add(
      "plain 8-bit", [](BmpBuilder&) {}, true, false);
  // A negative height means top row first, but INT_MIN has no positive counterpart in 32 bits, so
  // negating it would overflow.
  add(
      "height INT_MIN", [](BmpBuilder& b) { b.height = INT_MIN; }, false, false);
  add(
      "zero width", [](BmpBuilder& b) { b.width = 0; }, false, false);
  add(
      "zero height", [](BmpBuilder& b) { b.height = 0; }, false, false);
  // Offset 20 falls within the first 54 bytes, where the headers are.
  add(
      "offset inside the headers", [](BmpBuilder& b) { b.offset = 20; }, false, false);
  add(
      "offset past the end", [](BmpBuilder& b) { b.offset = 1 << 30; }, false, false);
  // A row takes 4 bytes. Three bytes hold no whole row and the file is refused; four bytes, in the
  // next case, hold one row and give a partial picture.
  add(
      "no pixel row at all", [](BmpBuilder& b) { b.pixels.resize(3); }, false, false);
  add(
      "one row of two", [](BmpBuilder& b) { b.pixels.resize(4); }, true, true);
  // 0x0015 is 10101 in binary: the set bits have gaps, so they form no single channel value.
  add(
      "non-contiguous mask",
      [](BmpBuilder& b) {
        b.bits = 16, b.compression = 3, b.palette.clear(), b.masks = {0x7C00, 0x03E0, 0x0015};
      },
      false, false);
  // 0x7C0000 selects bits above the 16 that a pixel has.
  add(
      "mask wider than the pixel",
      [](BmpBuilder& b) {
        b.bits = 16, b.compression = 3, b.palette.clear(), b.masks = {0x7C0000, 0x03E0, 0x001F};
      },
      false, false);
  add(
      "bit masks on 8 bits",
      [](BmpBuilder& b) {
        b.compression = 3, b.masks = {1, 2, 4};
      },
      false, false);
  // A run of 200 meets a row of 2 pixels, then comes an end of line, a run of 5, a jump of 100
  // right and 100 up, and a run of 3 outside the picture. The surplus must be dropped, and since
  // the end code 0, 1 is reached the picture counts as complete.
  add(
      "RLE8 runs past the edge and skips past the top",
      [](BmpBuilder& b) {
        b.compression = 1, b.pixels = {200, 1, 0, 0, 5, 1, 0, 2, 100, 100, 3, 1, 0, 1};
      },
      true, false);
  // The code announces 200 literal pixels but only two bytes follow, so the picture is partial
  // rather than refused.
  add(
      "RLE8 absolute run longer than the data",
      [](BmpBuilder& b) {
        b.compression = 1, b.pixels = {0, 200, 1, 1};
      },
      true, true);
  // The run of 2 fills one row, then the data stops without 0, 1.
  add(
      "RLE8 without an end code",
      [](BmpBuilder& b) {
        b.compression = 1, b.pixels = {2, 1};
      },
      true, true);
  // Compression 2 is RLE4, which requires 4-bit pixels.
  add(
      "RLE4 on 8 bits", [](BmpBuilder& b) { b.compression = 2; }, false, false);
  add(
      "embedded PNG", [](BmpBuilder& b) { b.compression = 5; }, false, false);
  add(
      "unknown compression", [](BmpBuilder& b) { b.compression = 99; }, false, false);
  return cases;
}

TEST(BmpCodecTest, CraftedHeadersAreCheckedBeforeUse) {
  for (const CraftedCase& c : CraftedCases()) {
    SCOPED_TRACE(c.name);
    const DecodeResult result = DecodeBmp(c.file.Build());
    ASSERT_EQ(static_cast<bool>(result), c.decodes) << result.error;
    EXPECT_EQ(result.partial, c.partial) << result.error;
    if (!c.decodes) {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // of the message.
      EXPECT_EQ(result.error.rfind("BMP: ", 0), 0u) << result.error;
    }
  }
}

TEST(BmpCodecTest, PlainFileHasItsPaletteColoursBottomUp) {
  // Rows are stored bottom first: the first stored row {0, 1} is the bottom one.
  const DecodeResult result = DecodeBmp(BmpBuilder().Build());
  ASSERT_TRUE(result);
  // Bgr lists blue first, so red is the third value. The second stored row {1, 0} becomes the top
  // one: green, then red.
  const Bgr red{0, 0, 0xFF}, green{0, 0xFF, 0};
  EXPECT_EQ(result.picture->Pixel(0, 1), red);
  EXPECT_EQ(result.picture->Pixel(1, 1), green);
  EXPECT_EQ(result.picture->Pixel(0, 0), green);
  EXPECT_EQ(result.picture->Pixel(1, 0), red);
}

TEST(BmpCodecTest, PaletteStopsWhereThePixelsStart) {
  BmpBuilder b;
  // The pixels therefore start at byte 58. Reading a second entry there would take 1, 0, 0, 0 as a
  // colour and give a blue of 1, where black is expected.
  b.palette = {0x00FF0000};  // only red is stored, though the header declares two
  b.colours_used = 2;
  b.pixels = {1, 0, 0, 0, 1, 0, 0, 0};
  const DecodeResult result = DecodeBmp(b.Build());
  ASSERT_TRUE(result);
  EXPECT_EQ(result.picture->Pixel(0, 0), Bgr{}) << "entry 1 would lie in the pixel data";
  EXPECT_EQ(result.picture->Pixel(1, 0), (Bgr{0, 0, 0xFF}));
}

TEST(BmpCodecTest, WritesBottomUp24BitFilesThatReadBackExactly) {
  // Widths 1 to 5 need 1, 2, 3, 0 and 1 padding bytes, so each possible padding occurs.
  for (int width : {1, 2, 3, 4, 5, 127}) {
    for (int height : {1, 3}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const Bitmap24 picture = width > 4 ? Gradient(width, height) : FewColours(width, height, 5);
      const EncodeResult encoded = EncodeBmp(picture);
      ASSERT_TRUE(encoded) << encoded.error;
      const std::vector<std::uint8_t>& b = encoded.bytes;
      // Rounds the row up to a multiple of four: width 2 gives (6 + 3) / 4 * 4 = 8.
      const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
      ASSERT_EQ(b.size(), 54 + stride * height);
      EXPECT_EQ(b[0], 'B');
      EXPECT_EQ(b[28], 24);        // bits per pixel
      EXPECT_EQ(b[25] & 0x80, 0);  // positive height: bottom row first
      // Pixel data starts right after the 54 header bytes with the bottom row, so the first three
      // bytes are the lower left pixel in blue, green, red order.
      const Bgr bottom_left = picture.Pixel(0, height - 1);
      EXPECT_EQ((Bgr{b[54], b[55], b[56]}), bottom_left);
      const DecodeResult decoded = DecodeBmp(b);
      ASSERT_TRUE(decoded) << decoded.error;
      EXPECT_EQ(*decoded.picture, picture);
    }
  }
  // A picture without pixels cannot be encoded and must give a failed result.
  EXPECT_FALSE(EncodeBmp(Bitmap24()));
}

}  // namespace
}  // namespace glanoir
