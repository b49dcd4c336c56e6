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

constexpr PictureFormat kFormats[] = {PictureFormat::kJpeg, PictureFormat::kGif,
                                      PictureFormat::kBmp};

// What a hunt file stores for a thumbnail and reads back: JPEG is lossy, GIF is exact for a
// picture of few colours, BMP always.
TEST(PictureCodecTest, EveryFormatReadsBackWhatItWrote) {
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
      if (read == written) continue;
      SCOPED_TRACE(std::string(Name(written)) + " read as " + Name(read));
      const DecodeResult result = DecodePicture(read, encoded.bytes);
      EXPECT_FALSE(result);
      EXPECT_FALSE(result.error.empty());
    }
  }
  for (PictureFormat format : kFormats) {
    SCOPED_TRACE(Name(format));
    EXPECT_FALSE(DecodePicture(format, {}));
    EXPECT_FALSE(EncodePicture(format, Bitmap24()));
  }
}

TEST(PictureCodecTest, DecodesBytesHeldInAText) {
  const std::vector<std::uint8_t> bytes = ReadImage("gif/treescap.gif");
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
    const DecodeResult from_file = DecodePictureFile(c.format, ImagePath(c.file));
    const DecodeResult from_bytes = DecodePicture(c.format, ReadImage(c.file));
    ASSERT_TRUE(from_file && from_bytes) << from_file.error;
    EXPECT_EQ(*from_file.picture, *from_bytes.picture);
  }
}

TEST(PictureCodecTest, FilesThatCannotBeReadGiveAReason) {
  const testing::TempDir temp;
  const std::string& folder = temp.Path();
  ASSERT_FALSE(folder.empty());
  const std::string missing = folder + "/missing.jpg";
  const std::string empty = folder + "/empty.bmp";
  std::ofstream(empty, std::ios::binary).close();

  const DecodeResult not_there = DecodePictureFile(PictureFormat::kJpeg, missing);
  EXPECT_FALSE(not_there);
  EXPECT_NE(not_there.error.find(missing), std::string::npos) << not_there.error;
  const DecodeResult nothing = DecodePictureFile(PictureFormat::kBmp, empty);
  EXPECT_FALSE(nothing);
  EXPECT_FALSE(nothing.error.empty());
  const DecodeResult folder_itself = DecodePictureFile(PictureFormat::kGif, folder);
  EXPECT_FALSE(folder_itself);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace glanoir
