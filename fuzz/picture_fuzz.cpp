// Picture decoders on arbitrary bytes: the first byte picks the format, the rest is the
// file. Whatever decodes is also reduced, re-encoded and decoded again; the size read from
// the headers alone must be the size decoded, and a decode into a box must fit it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace {

using glanoir::DecodeOptions;
using glanoir::DecodeResult;
using glanoir::PictureFormat;

// Smaller than the program's cap so that each input runs quickly; the checks against the
// cap are exercised all the same.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 18;
constexpr int kSignatureSide = 10;
constexpr int kBoxSide = 24;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckScaledJpeg(std::span<const std::uint8_t> bytes, const DecodeResult& full) {
  DecodeOptions options;
  options.max_pixels = kFuzzMaxPixels;
  options.min_width = options.min_height = kSignatureSide;
  const DecodeResult scaled = DecodePicture(PictureFormat::kJpeg, bytes, options);
  Check(scaled || !scaled.error.empty());
  if (scaled && full) {
    Check(scaled.picture->Width() <= full.picture->Width());
    Check(scaled.picture->Height() <= full.picture->Height());
  }
}

// Thumbnails are laid out by the headers' size before they are decoded into their box.
void CheckBox(PictureFormat format, std::span<const std::uint8_t> bytes, const DecodeResult& full) {
  const std::optional<glanoir::PictureSize> size = PictureSizeOf(format, bytes);
  if (full) {
    Check(size.has_value());
    Check(size->width == full.picture->Width() && size->height == full.picture->Height());
  }
  DecodeOptions options;
  options.max_pixels = kFuzzMaxPixels;
  options.fit_into_box = {kBoxSide, kBoxSide};
  const DecodeResult fitted = DecodePicture(format, bytes, options);
  Check(fitted || !fitted.error.empty());
  if (!fitted) return;
  Check(fitted.picture->Width() <= kBoxSide && fitted.picture->Height() <= kBoxSide);
  if (size) {
    Check(glanoir::FitIntoBox(*size, options.fit_into_box) ==
          glanoir::PictureSize{fitted.picture->Width(), fitted.picture->Height()});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto format = static_cast<PictureFormat>(data[0] % 3);
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  DecodeOptions options;
  options.max_pixels = kFuzzMaxPixels;
  const DecodeResult result = DecodePicture(format, bytes, options);
  Check(result || !result.error.empty());  // a failure always says why
  Check(!result.partial || !result.error.empty());
  if (format == PictureFormat::kJpeg) CheckScaledJpeg(bytes, result);
  CheckBox(format, bytes, result);
  if (!result) return 0;

  const glanoir::Bitmap24& picture = *result.picture;
  Check(!picture.Empty());
  Check(picture.StretchTo(kSignatureSide, kSignatureSide).has_value());
  const glanoir::EncodeResult encoded = EncodePicture(format, picture);
  Check(static_cast<bool>(encoded));
  const DecodeResult again = DecodePicture(format, encoded.bytes, options);
  Check(again && !again.partial);
  Check(again.picture->Width() == picture.Width() && again.picture->Height() == picture.Height());
  if (format == PictureFormat::kBmp) Check(*again.picture == picture);
  return 0;
}
