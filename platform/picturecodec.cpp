#include "platform/picturecodec.h"

#include <cstdio>
#include <memory>

#include "platform/bmpcodec.h"
#include "platform/gifcodec.h"
#include "platform/jpegcodec.h"
#include "support/uniquefile.h"

namespace glanoir {
namespace {

// The whole file, or an error text; refuses files above kMaxPictureFileBytes.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const UniqueFile file = OpenFile(path, "rb");
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  // Read in blocks rather than trusting a size reported before reading.
  constexpr std::size_t kBlock = 1 << 16;
  std::uint8_t block[kBlock];
  for (;;) {
    const std::size_t n = std::fread(block, 1, kBlock, file.get());
    if (bytes.size() + n > kMaxPictureFileBytes) {
      error = "file too large: " + path;
      return false;
    }
    bytes.insert(bytes.end(), block, block + n);
    if (n < kBlock) break;
  }
  if (std::ferror(file.get())) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

DecodeResult DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options) {
  switch (format) {
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes, options);
    case PictureFormat::kGif:
      return DecodeGif(bytes, options);
    case PictureFormat::kBmp:
      return DecodeBmp(bytes, options);
  }
  return DecodeResult{std::nullopt, "unknown picture format", false};
}

DecodeResult DecodePictureFile(PictureFormat format, const std::string& path,
                               const DecodeOptions& options) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  try {
    if (!ReadWholeFile(path, bytes, error)) return DecodeResult{std::nullopt, error, false};
  } catch (const std::bad_alloc&) {
    return DecodeResult{std::nullopt, "out of memory reading " + path, false};
  }
  return DecodePicture(format, bytes, options);
}

EncodeResult EncodePicture(PictureFormat format, const Bitmap24& picture) {
  switch (format) {
    case PictureFormat::kJpeg:
      return EncodeJpeg(picture);
    case PictureFormat::kGif:
      return EncodeGif(picture);
    case PictureFormat::kBmp:
      return EncodeBmp(picture);
  }
  return EncodeResult{{}, "unknown picture format"};
}

}  // namespace glanoir
