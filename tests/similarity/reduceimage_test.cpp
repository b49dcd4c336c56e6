/*
 * Checks how a picture file becomes a small picture, and then a signature: the extension picks the
 * decoder, the decoded picture is stretched to the wanted sides, and its bytes become the TBmp.
 * Expected values come from reference dumps, from pictures drawn here and encoded to a temporary
 * folder, or from a full-size decode. The failure tests separate three outcomes: a missing file
 * gives a uniform picture silently, an undecodable one gives it with a message, and refused sides
 * give an empty picture. ConsoleCapture has to exist before the reduction whose messages it
 * collects.
 */
#include "similarity/reduceimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picturecodec.h"
#include "signature_samples.h"
#include "similarity/bmp.h"
#include "support/console.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using glanoir::testing::TempDir;
using signaturetest::ConsoleCapture;
using signaturetest::ImagePath;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
  // one. An unreadable file yields an empty vector, which the caller's size check then catches.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool IsUniformBlack(const Bitmap24& picture) {
  // Also true for a picture with no bytes, so a caller that expects a real black picture has to
  // check its size as well.
  return std::all_of(picture.Bytes().begin(), picture.Bytes().end(),
                     [](std::uint8_t b) { return b == 0; });
}

double MeanDifference(const Bitmap24& a, const Bitmap24& b) {
  double total = 0;
  // Goes by the size of a, so b must have at least as many bytes, and a must not be empty or the
  // mean would divide by zero.
  for (std::size_t i = 0; i < a.Bytes().size(); ++i) {
    total += std::abs(int{a.Bytes()[i]} - int{b.Bytes()[i]});
  }
  return total / static_cast<double>(a.Bytes().size());
}

// A picture of 16 x 16 tiles in a few colours: exact in GIF, close in JPEG.
Bitmap24 Tiles(int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // For 320 x 240 the number goes up to 19 * 5 + 14 * 3 = 137. That allows at most 138
      // colours, fewer than the 256 of a GIF palette, so GIF can store the picture without loss.
      const int tile = (x / 16) * 5 + (y / 16) * 3;
      // Tile 12, for example, gives blue 444 % 256 = 188, green 1092 % 256 = 68 and red 255 - 276
      // % 256 = 235. The remainder is taken before the subtraction, so red stays within 0 to 255.
      picture.SetPixel(x, y,
                       Bgr{static_cast<std::uint8_t>(tile * 37 % 256),
                           static_cast<std::uint8_t>(tile * 91 % 256),
                           static_cast<std::uint8_t>(255 - tile * 23 % 256)});
    }
  }
  return picture;
}

std::string Encoded(const TempDir& folder, const std::string& name, PictureFormat format,
                    const Bitmap24& picture) {
  // The name given must carry the extension that fits the format, because the reduction later
  // picks its decoder by it.
  const EncodeResult encoded = EncodePicture(format, picture);
  EXPECT_TRUE(encoded) << encoded.error;
  WriteBytes(folder.File(name), encoded.bytes);
  return folder.File(name);
}

// The reference dumps hold the decoded GIF as R,G,B rows, top first. Their pictures divide
// into whole blocks, so each pixel of the reduction is the rounded mean of one block.
TEST(ReduceImageTest, AveragesAreasOfTheWholePicture) {
  struct Case {
    const char* gif;
    const char* rgb;
    int side;
  };
  const Case cases[] = {
      {"gif/treescap.gif", "gif/treescap.rgb", 40},
      {"gif/gifgrid.gif", "gif/gifgrid.rgb", 100},
      {"gif/x-trans.gif", "gif/x-trans.rgb", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gif);
    const std::vector<std::uint8_t> rgb = ReadBytes(ImagePath(c.rgb));
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.side) * c.side * 3);
    // 4 pixels for the side of 40, and 10 for the sides of 100.
    const int block = c.side / 10;
    std::vector<std::uint8_t> expected;
    for (int row = 0; row < 10; ++row) {
      for (int column = 0; column < 10; ++column) {
        // The dump holds red first and the signature blue first, so the channels are taken in
        // reverse.
        for (const int channel : {2, 1, 0}) {  // blue, green, red
          int sum = 0;
          for (int y = row * block; y < (row + 1) * block; ++y) {
            for (int x = column * block; x < (column + 1) * block; ++x) {
              sum += rgb[(static_cast<std::size_t>(y) * c.side + x) * 3 + channel];
            }
          }
          // Adding half the divisor rounds to nearest, with halves going up: for 16 pixels a sum
          // of 1000 is 62.5, and (1000 + 8) / 16 gives 63.
          expected.push_back(
              static_cast<std::uint8_t>((sum + block * block / 2) / (block * block)));
        }
      }
    }
    const Bitmap24 reduced = ReduceImageFile(ImagePath(c.gif), 10, 10);
    ASSERT_EQ(reduced.Width(), 10);
    ASSERT_EQ(reduced.Height(), 10);
    // This form of std::equal does not look at the second length, so the width and height must
    // have been asserted first.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reduced.Bytes().begin()));
    const TBmp signature = NewSignature(ImagePath(c.gif), 10, 10);
    // Here both ends are given, so a signature with extra bytes would fail too.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), signature.Bytes().begin(),
                           signature.Bytes().end()));
  }
}

// Signature pixels run left to right, rows top first, bytes blue, green, red; the picture
// is stretched whatever its proportions.
TEST(ReduceImageTest, KeepsRowsAndChannelsInPlace) {
  TempDir folder;
  // Each signature pixel covers 6 x 2 picture pixels, and the colour borders at x = 30 and y = 10
  // fall between two of them. No pixel mixes colours, so the corners can be compared exactly.
  Bitmap24 picture = *Bitmap24::Create(60, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool left = x < 30;
      const bool top = y < 10;
      picture.SetPixel(x, y,
                       top ? (left ? Bgr{0, 0, 255} : Bgr{0, 255, 0})
                           : (left ? Bgr{255, 0, 0} : Bgr{255, 255, 255}));
    }
  }
  const std::string path = Encoded(folder, "quadrants.bmp", PictureFormat::kBmp, picture);
  const TBmp signature = NewSignature(path, 10, 10);
  ASSERT_EQ(signature.Size(), 300u);
  const auto pixel = [&](int x, int y) {
    // Rows of 10 pixels at 3 bytes: pixel (9, 9) begins at byte 297, the last one.
    const std::uint8_t* p = signature.Bytes().data() + (y * 10 + x) * 3;
    return Bgr{p[0], p[1], p[2]};
  };
  // Red is the top left colour. Flipped rows would bring blue here, mirrored columns green, and
  // swapped channels blue.
  EXPECT_EQ(pixel(0, 0), (Bgr{0, 0, 255}));
  EXPECT_EQ(pixel(9, 0), (Bgr{0, 255, 0}));
  EXPECT_EQ(pixel(0, 9), (Bgr{255, 0, 0}));
  EXPECT_EQ(pixel(9, 9), (Bgr{255, 255, 255}));
}

// The decoders of the three kinds meet in one reduction: the same picture as BMP and as
// GIF gives the same bytes, and as JPEG nearly the same.
TEST(ReduceImageTest, OnePictureInEveryKindGivesOneSignature) {
  TempDir folder;
  const Bitmap24 picture = Tiles(320, 240);
  const TBmp bmp = NewSignature(Encoded(folder, "p.bmp", PictureFormat::kBmp, picture), 10, 10);
  const TBmp gif = NewSignature(Encoded(folder, "p.gif", PictureFormat::kGif, picture), 10, 10);
  const TBmp jpeg = NewSignature(Encoded(folder, "p.jpg", PictureFormat::kJpeg, picture), 10, 10);
  // Failed decodes would also give equal signatures, all of one colour, so this has to hold before
  // equality means anything.
  ASSERT_FALSE(bmp.IsUniform());
  EXPECT_EQ(gif, bmp);
  int largest = 0;
  for (std::size_t i = 0; i < bmp.Size(); ++i) {
    largest = std::max(largest, std::abs(int{jpeg.Bytes()[i]} - int{bmp.Bytes()[i]}));
  }
  // JPEG is lossy, so no byte may be off by more than 6 out of 255, where GIF had to match
  // exactly.
  EXPECT_LE(largest, 6);
  EXPECT_GT(jpeg.Correlate(bmp, nullptr, 0), 0.99);
}

// JPEG files are decoded scaled down in the DCT domain; the reduction must stay close to
// that of the full-size picture (closest for large pictures, scaled by 1/8).
TEST(ReduceImageTest, ScaledJpegDecodingStaysCloseToTheFullPicture) {
  const char* const cases[] = {"jpeg/testorig.jpg",         "jpeg/rgb.jpg",
                               "jpeg/junk_jpeg_header.jpg", "jpeg/mjpeg.jpg",
                               "jpeg/peacock.default.jpeg", "jpeg/pil_sample_cmyk.jpg"};
  for (const char* file : cases) {
    SCOPED_TRACE(file);
    const DecodeResult full = DecodePictureFile(PictureFormat::kJpeg, ImagePath(file));
    ASSERT_TRUE(full) << full.error;
    // The reference is decoded at full size and then stretched in one step, without the scaling
    // inside the JPEG decoder.
    const Bitmap24 reference = *full.picture->StretchTo(10, 10);
    const Bitmap24 reduced = ReduceImageFile(ImagePath(file), 10, 10);
    // The coefficients below do not notice a channel that is lighter by the same amount
    // everywhere; the mean difference does. The two checks complete each other.
    EXPECT_LT(MeanDifference(reduced, reference), 2.5);
    TBmp scaled;
    scaled.Assign(reduced.Bytes());
    TBmp unscaled;
    unscaled.Assign(reference.Bytes());
    EXPECT_GT(scaled.Correlate(unscaled, nullptr, 0), 0.98);
  }
}

// The extension decides, without regard to letter case; unknown kinds are not decoded.
TEST(ReduceImageTest, PicksTheDecoderByTheExtension) {
  TempDir folder;
  ConsoleCapture console;
  const std::string jpeg = ImagePath("jpeg/testorig.jpg");
  const Bitmap24 original = ReduceImageFile(jpeg, 10, 10);
  // If the original were black, decoded and refused copies could not be told apart below.
  ASSERT_FALSE(IsUniformBlack(original));
  struct Case {
    const char* name;
    bool decoded;
  };
  // The content is the same JPEG under every name, so the name alone decides. In photo.jpg.png the
  // last extension counts and the file is refused, while photo.jpg#1 is still taken as JPEG.
  const Case cases[] = {
      {"upper.JPG", true},  {"mixed.Jpeg", true},    {"lower.jpeg", true},
      {"photo.png", false}, {"no-extension", false}, {"photo.jpg.png", false},
      {"photo.jpe", false}, {"photo.jpg#1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::copy_file(jpeg, folder.File(c.name));
    const Bitmap24 reduced = ReduceImageFile(folder.File(c.name), 10, 10);
    if (c.decoded) {
      EXPECT_EQ(reduced, original);
    } else {
      EXPECT_TRUE(IsUniformBlack(reduced));
      // An empty picture would pass the black check too; the width shows that a full one came
      // back.
      EXPECT_EQ(reduced.Width(), 10);
    }
  }
  // An unknown extension is passed over without a message, unlike a known one whose content does
  // not decode.
  EXPECT_EQ(console.Text(), "");
}

TEST(ReduceImageTest, MissingFilesGiveAUniformPictureSilently) {
  ConsoleCapture console;
  TempDir folder;
  // The last two paths have no existing folder and no name at all; they must end like a plain
  // missing file.
  for (const std::string& path :
       {folder.File("missing.jpg"), folder.File("missing.gif"), folder.File("missing.bmp"),
        folder.File("no/such/folder.jpg"), std::string()}) {
    SCOPED_TRACE(path);
    const TBmp signature = NewSignature(path, 10, 10);
    EXPECT_EQ(signature.Size(), 300u);
    EXPECT_TRUE(signature.IsUniform());
  }
  EXPECT_EQ(console.Text(), "");
}

struct BrokenCase {
  const char* source;  // fixture, or empty for a folder
  const char* name;
  // Selects the expected message and colour. It follows the extension of the name, not the
  // content: a GIF named .jpg fails as a JPEG.
  bool jpeg;
};

// Files that do not decode give a uniform picture and say so: in red for JPEG, in the
// language of the user; the bitmap and GIF message exists in French only.
TEST(ReduceImageTest, UndecodableFilesGiveAUniformPictureAndAMessage) {
  const BrokenCase cases[] = {
      {"jpeg/empty.jpg", "empty.jpg", true},
      {"jpeg/missing-sof.jpg", "missing-sof.jpg", true},
      {"jpeg/null_height.jpg", "null_height.jpg", true},
      {"jpeg/max_size.jpg", "max_size.jpg", true},
      {"jpeg/monkey12.jpg", "monkey12.JPG", true},
      {"gif/treescap.gif", "gif-inside.jpg", true},
      {"", "folder.jpeg", true},
      {"gif/no-frames.gif", "no-frames.gif", false},
      {"gif/zero-width-frame.gif", "zero-width-frame.gif", false},
      {"gif/decompression_bomb.gif", "decompression_bomb.gif", false},
      {"bmp/b/badbitcount.bmp", "badbitcount.bmp", false},
      {"bmp/b/reallybig.bmp", "reallybig.bmp", false},
      {"bmp/q/rgb24jpeg.bmp", "rgb24jpeg.BMP", false},
      {"jpeg/testorig.jpg", "jpeg-inside.gif", false},
      {"", "folder.bmp", false},
  };
  TempDir folder;
  for (const BrokenCase& c : cases) {
    const std::string path = folder.File(c.name);
    // A folder with a picture's name exists, so it is not treated as missing, but it cannot be
    // decoded.
    if (c.source[0] == '\0') {
      std::filesystem::create_directory(path);
    } else {
      std::filesystem::copy_file(ImagePath(c.source), path);
    }
  }
  const bool french = LanguageFrench.load();
  for (const bool in_french : {true, false}) {
    LanguageFrench.store(in_french);
    for (const BrokenCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (in_french ? " in French" : " in English"));
      // A new capture for each file, so the runs counted below belong to that file alone.
      ConsoleCapture console;
      const TBmp signature = NewSignature(folder.File(c.name), 10, 10);
      EXPECT_EQ(signature.Size(), 300u);
      EXPECT_TRUE(signature.IsUniform());
      // One run means one message in one colour. It is asserted because the next line takes the
      // first run.
      ASSERT_EQ(console.View().Runs().size(), 1u) << console.Text();
      const auto& run = console.View().Runs()[0];
      if (c.jpeg) {
        EXPECT_EQ(run.text,
                  in_french ? "échec creation jpegimage\n" : "failed to create jpegimage\n");
        EXPECT_EQ(run.colour, kColourRed);
      } else {
        EXPECT_EQ(run.text, "crash creation bmp\n");
        EXPECT_EQ(run.colour, console.View().DefaultColour());
      }
    }
  }
  LanguageFrench.store(french);
}

// A file cut short still shows the part that arrived; that part is its signature.
TEST(ReduceImageTest, TruncatedFilesAreReducedAsFarAsTheyDecode) {
  ConsoleCapture console;
  for (const auto& [cut, whole] :
       {std::pair{"jpeg/peacock.default.truncated.jpeg", "jpeg/peacock.default.jpeg"},
        std::pair{"jpeg/peacock.progressive.truncated.jpeg", "jpeg/peacock.progressive.jpeg"},
        std::pair{"gif/hippopotamus.interlaced.truncated.gif",
                  "gif/hippopotamus.interlaced.gif"}}) {
    SCOPED_TRACE(cut);
    const TBmp partial = NewSignature(ImagePath(cut), 10, 10);
    const TBmp intact = NewSignature(ImagePath(whole), 10, 10);
    // Not uniform shows that something was decoded, and the difference from the intact file shows
    // that the cut reaches the signature.
    EXPECT_FALSE(partial.IsUniform());
    EXPECT_NE(partial, intact);
    // The part that never arrived must come out the same on each decode, or the signature would
    // change from run to run.
    EXPECT_EQ(NewSignature(ImagePath(cut), 10, 10), partial);
  }
  // A truncated file counts as decoded, so no failure message is printed.
  EXPECT_EQ(console.Text(), "");
}

TEST(ReduceImageTest, RefusedSidesGiveAnEmptyPicture) {
  for (const auto& [height, width] :
       {std::pair{0, 10}, {10, 0}, {-3, 10}, {10, kMaxReductionSide + 1}}) {
    SCOPED_TRACE(::testing::Message() << height << " x " << width);
    // Empty, not black: refused sides differ from an undecodable file, which still gives a picture
    // of the wanted size.
    EXPECT_TRUE(ReduceImageFile(ImagePath("jpeg/testorig.jpg"), height, width).Empty());
  }
  // The limit itself is accepted; one more, in the table above, is refused.
  const Bitmap24 largest =
      ReduceImageFile(ImagePath("jpeg/testorig.jpg"), kMaxReductionSide, kMaxReductionSide);
  EXPECT_EQ(largest.Width(), kMaxReductionSide);
  // Height is passed before width, and unequal sides would show the two being swapped.
  const Bitmap24 oblong = ReduceImageFile(ImagePath("jpeg/testorig.jpg"), 3, 7);
  EXPECT_EQ(oblong.Width(), 7);
  EXPECT_EQ(oblong.Height(), 3);
}

}  // namespace
}  // namespace glanoir
