// Picture files in and out of Bitmap24: the kinds the program reads and writes, the result
// types every codec shares, and a front that picks the codec by kind. No codec throws;
// untrusted sizes are checked against DecodeOptions::max_pixels before allocating.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap24.h"

namespace glanoir {

enum class PictureFormat { kJpeg, kGif, kBmp };

// Largest picture file read from disk.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{256} << 20;

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The size a picture of `size` takes when fitted into a box: unchanged when it fits,
// otherwise reduced to touch the box with its aspect ratio kept (sides rounded to the
// nearest pixel, never below 1). A box side of 0 or less sets no bound.
[[nodiscard]] PictureSize FitIntoBox(PictureSize size, PictureSize box);

struct DecodeOptions {
  // JPEG only: the decoder may scale down in the DCT domain (by n/8) to the smallest size
  // whose sides are not below these. A side of 0 sets no bound; both 0 asks for the full
  // size. Never scales up.
  int min_width = 0;
  int min_height = 0;
  // Fit into box: when a side is positive, the picture comes out at FitIntoBox of its
  // full size. JPEG scales in the DCT domain to the smallest n/8 not below that size
  // (min_width and min_height are then ignored) and resamples the rest with
  // Bitmap24::StretchTo; GIF and BMP are decoded whole (max_pixels applies to that) and
  // then resampled, one large picture at a time across threads.
  PictureSize fit_into_box;
  // Pictures (and, for GIF, frames) with more pixels are refused.
  std::uint64_t max_pixels = kMaxPicturePixels;
};

// A decoded picture, or the reason there is none. A picture with `partial` set holds what
// could be read before the data ended or broke (the rest is filled as the codec says);
// `error` then says what went wrong.
struct [[nodiscard]] DecodeResult {
  std::optional<Bitmap24> picture;
  std::string error;
  bool partial = false;
  explicit operator bool() const { return picture.has_value(); }
};

// The bytes of an encoded picture, or the reason there are none.
struct [[nodiscard]] EncodeResult {
  std::vector<std::uint8_t> bytes;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// Views the bytes of a text (program text holds bytes) as a decoder input.
[[nodiscard]] inline std::span<const std::uint8_t> PictureBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

DecodeResult DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options = {});
// The size DecodePicture would give without a box, read from the headers alone (no pixel
// is decoded); nothing when the headers are missing, broken or name an empty picture.
[[nodiscard]] std::optional<PictureSize> PictureSizeOf(PictureFormat format,
                                                       std::span<const std::uint8_t> bytes);
// Reads the whole file (at most kMaxPictureFileBytes); false with the reason otherwise.
[[nodiscard]] bool ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                                   std::string& error);
// Reads the whole file (at most kMaxPictureFileBytes) and decodes it as `format`.
DecodeResult DecodePictureFile(PictureFormat format, const std::string& path,
                               const DecodeOptions& options = {});
// JPEG with the encoder's default settings (quality 75), GIF with at most 256 colours
// (exact when the picture has no more), BMP as 24-bit bottom-up rows.
EncodeResult EncodePicture(PictureFormat format, const Bitmap24& picture);

}  // namespace glanoir
