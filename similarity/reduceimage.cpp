/*
 * Turns an image file into a small bitmap through one path: check the sides, create the bitmap,
 * choose a decoder by extension, decode, stretch. The bitmap exists before the file is looked at,
 * so later failures still return one of the requested size.
 */
#include "similarity/reduceimage.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {
namespace {

void ReportFailure(PictureFormat format) {
  if (format == PictureFormat::kJpeg) {
    MainConsole.PrintColor(kColourRed, "%s",
                           Tr("échec creation jpegimage\n", "failed to create jpegimage\n"));
  } else {
    MainConsole.Print("crash creation bmp\n");
  }
}

// Draws the decoded file over `reduced`; false when the file gave no picture.
bool DrawFile(const std::string& path, PictureFormat format, Bitmap24& reduced) {
  DecodeOptions options;
  if (format == PictureFormat::kJpeg) {
    // With a requested width of 32 the decoder is asked for at least 32 * 8 = 256 pixels.
    options.min_width = reduced.Width() * kReductionDecodeFactor;
    options.min_height = reduced.Height() * kReductionDecodeFactor;
  }
  const DecodeResult decoded = DecodePictureFile(format, path, options);
  if (!decoded) return false;
  reduced.StretchDraw(*decoded.picture);
  return true;
}

}  // namespace

std::optional<PictureFormat> SignatureFormatOf(const std::string& path) {
  // The match ignores letter case and anything from "#" on, so "a.JPG#x" gives kJpeg.
  if (ExtensionInList(path, kJpegExtensions)) return PictureFormat::kJpeg;
  if (ExtensionInList(path, kBitmapExtensions)) return PictureFormat::kBmp;
  if (ExtensionInList(path, kGifExtensions)) return PictureFormat::kGif;
  return std::nullopt;
}

Bitmap24 ReduceImageFile(const std::string& path, int height, int width) {
  if (height <= 0 || width <= 0 || height > kMaxReductionSide || width > kMaxReductionSide) {
    return {};
  }
  // Height comes first in this function's parameters, but Create takes width first.
  std::optional<Bitmap24> reduced = Bitmap24::Create(width, height);
  if (!reduced) return {};
  std::error_code error;
  // With the error code, a path that cannot be queried counts as missing instead of throwing.
  if (!std::filesystem::exists(path, error)) return std::move(*reduced);
  const std::optional<PictureFormat> format = SignatureFormatOf(path);
  if (!format) return std::move(*reduced);
  bool drawn = false;
  try {
    drawn = DrawFile(path, *format, *reduced);
  } catch (const std::exception&) {
    // Only allocations can fail here; the picture keeps what had been drawn.
    drawn = false;
  }
  // Missing files and unknown extensions returned earlier, so they are never reported.
  if (!drawn) ReportFailure(*format);
  return std::move(*reduced);
}

}  // namespace glanoir
