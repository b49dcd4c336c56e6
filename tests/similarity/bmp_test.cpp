/*
 * Checks how a TBmp signature is computed, stored and judged uniform. Signatures come either from
 * picture fixtures, through Load and NewSignature, or from random channels built with fixed seeds,
 * so a failure can be repeated. The storage tests put 300-byte signatures through both a C file
 * and a C++ stream, and then cut the input short. A signature that already holds bytes is often
 * reused as the target, which shows that a load or read replaces or clears the old content.
 */
#include "similarity/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "signature_samples.h"
#include "support/uniquefile.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using glanoir::testing::TempDir;
using signaturetest::ConsoleCapture;
using signaturetest::ImagePath;
using signaturetest::MakeSignature;
using signaturetest::RandomChannel;

using File = UniqueFile;

// Real pictures of every kind: baseline, progressive, CMYK, RGB and large JPEGs, GIFs with
// and without transparency, bitmaps of several depths and encodings.
const char* const kPictures[] = {
    "jpeg/testorig.jpg",
    "jpeg/peacock.progressive.jpeg",
    "jpeg/jpg-cmyk-1.jpg",
    "jpeg/rgb.jpg",
    "jpeg/junk_jpeg_header.jpg",
    "jpeg/mjpeg.jpg",
    "jpeg/peacock.grayscale.jpeg",
    "jpeg/hippopotamus.jpeg",
    "gif/treescap.gif",
    "gif/fire.gif",
    "gif/x-trans.gif",
    "gif/welcome2.gif",
    "bmp/g/rgb24.bmp",
    "bmp/g/pal8rle.bmp",
    "bmp/g/pal4.bmp",
    "bmp/g/rgb16-565.bmp",
};

TEST(BmpTest, EveryPictureGivesTheSameSignatureEveryTime) {
  TempDir folder;
  ConsoleCapture console;
  for (const char* picture : kPictures) {
    SCOPED_TRACE(picture);
    TBmp first;
    first.Load(ImagePath(picture), 10, 10);
    ASSERT_EQ(first.Size(), TBmp::kBytes);
    EXPECT_FALSE(first.IsUniform());
    // The first signature came from Load on an existing object and this one from NewSignature, so
    // the comparison also ties the two ways of making one together.
    const TBmp again = NewSignature(ImagePath(picture), 10, 10);
    EXPECT_EQ(again, first);
    // The bytes depend on the file's content only, not on where it is.
    const std::string copy =
        folder.File("copy" + std::filesystem::path(picture).extension().string());
    // Several pictures share an extension, so the same copy name comes up again and the earlier
    // copy has to be overwritten.
    std::filesystem::copy_file(ImagePath(picture), copy,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(NewSignature(copy, 10, 10), first);
  }
  EXPECT_EQ(console.Text(), "");
}

TEST(BmpTest, LoadReplacesTheSignature) {
  TBmp signature = NewSignature(ImagePath("gif/treescap.gif"), 10, 10);
  const TBmp other = NewSignature(ImagePath("bmp/g/rgb24.bmp"), 10, 10);
  ASSERT_NE(signature, other);
  signature.Load(ImagePath("bmp/g/rgb24.bmp"), 10, 10);
  EXPECT_EQ(signature, other);
  // Other sizes are made the same way; refused sizes leave no signature.
  signature.Load(ImagePath("bmp/g/rgb24.bmp"), 4, 6);
  // Height comes first: 4 rows of 6 pixels at 3 bytes each make 72 bytes.
  EXPECT_EQ(signature.Size(), 4u * 6 * 3);
  for (const auto& [height, width] : {std::pair{0, 10}, {10, -1}, {10, 100000}}) {
    SCOPED_TRACE(::testing::Message() << height << " x " << width);
    // The first pass starts from the 72-byte signature, so it shows that a refused size drops the
    // bytes already held.
    signature.Load(ImagePath("bmp/g/rgb24.bmp"), height, width);
    EXPECT_TRUE(signature.Empty());
  }
}

TEST(BmpTest, WrittenSignaturesReadBackInOrder) {
  std::mt19937 random(21);
  const TBmp a = MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));
  const TBmp b = MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));

  File file(std::tmpfile());
  ASSERT_TRUE(file);
  ASSERT_TRUE(a.Write(file.get()));
  ASSERT_TRUE(b.Write(file.get()));
  // Two signatures of 300 bytes and nothing else: no header, length or separator, so a reader has
  // to take them in the order they were written.
  EXPECT_EQ(std::ftell(file.get()), 600);
  // C requires a repositioning call between writing to a stream and reading from it.
  std::rewind(file.get());
  TBmp read_a;
  TBmp read_b;
  ASSERT_TRUE(read_a.Read(file.get()));
  ASSERT_TRUE(read_b.Read(file.get()));
  EXPECT_EQ(read_a, a);
  EXPECT_EQ(read_b, b);

  std::stringstream stream;
  // The order is swapped here: read_a still holds a and must now become b, so bytes left over from
  // the file round would be noticed.
  ASSERT_TRUE(b.Write(stream));
  ASSERT_TRUE(a.Write(stream));
  EXPECT_EQ(stream.str().size(), 600u);
  ASSERT_TRUE(read_a.Read(stream));
  ASSERT_TRUE(read_b.Read(stream));
  EXPECT_EQ(read_a, b);
  EXPECT_EQ(read_b, a);
}

// A short read leaves no half-read signature behind: the item will compute it again.
TEST(BmpTest, ShortReadsAndWritesFail) {
  std::mt19937 random(22);
  const TBmp a = MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));
  for (const std::size_t available : {std::size_t{0}, std::size_t{1}, std::size_t{299}}) {
    SCOPED_TRACE(available);
    std::stringstream stream(
        std::string(reinterpret_cast<const char*>(a.Bytes().data()), available));
    // The target starts as a whole signature, so finding it empty afterwards proves that the
    // failed read cleared it.
    TBmp read = a;
    EXPECT_FALSE(read.Read(stream));
    EXPECT_TRUE(read.Empty());

    File file(std::tmpfile());
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(a.Bytes().data(), 1, available, file.get()), available);
    std::rewind(file.get());
    read = a;
    EXPECT_FALSE(read.Read(file.get()));
    EXPECT_TRUE(read.Empty());
  }

  TempDir folder;
  glanoir::testing::WriteFile(folder.File("index"), "");
  // Mode "rb" does not create a file, hence the empty one written first; writing to such a stream
  // fails.
  File read_only(std::fopen(folder.File("index").c_str(), "rb"));
  ASSERT_TRUE(read_only);
  EXPECT_FALSE(a.Write(read_only.get()));

  File file(std::tmpfile());
  ASSERT_TRUE(file);
  // An empty signature is refused even by a stream that can be written.
  EXPECT_FALSE(TBmp().Write(file.get()));
  std::stringstream stream;
  EXPECT_FALSE(TBmp().Write(stream));
}

TEST(BmpTest, UniformMeansEveryPixelOfOneColour) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool uniform;
  };
  std::vector<std::uint8_t> black(300, 0);
  std::vector<std::uint8_t> colour;
  // The three channels differ from one another, so uniform has to mean equal pixels, not equal
  // bytes.
  for (int i = 0; i < 100; ++i) colour.insert(colour.end(), {10, 20, 30});
  std::vector<std::uint8_t> last_differs = colour;
  last_differs[299] = 31;
  std::vector<std::uint8_t> first_differs = colour;
  first_differs[0] = 11;
  std::vector<std::uint8_t> blue_and_green_constant = colour;
  // Byte 152 is 50 * 3 + 2, the red of pixel 50, in the middle of the picture.
  blue_and_green_constant[152] = 0;
  // 301 bytes hold 100 whole pixels; the odd byte 99 belongs to none and must not count.
  std::vector<std::uint8_t> with_trailing_byte = colour;
  with_trailing_byte.push_back(99);
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"black", black, true},
      {"one colour", colour, true},
      {"last byte differs", last_differs, false},
      {"first byte differs", first_differs, false},
      {"one red byte differs", blue_and_green_constant, false},
      {"one pixel", {1, 2, 3}, true},
      {"bytes beyond the last pixel", with_trailing_byte, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBmp signature;
    signature.Assign(c.bytes);
    EXPECT_EQ(signature.IsUniform(), c.uniform);
  }
}

}  // namespace
}  // namespace glanoir
