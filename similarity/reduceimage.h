// The reduction of an image file to the tiny picture a signature is made of. One fixed
// method, so that one file always gives the same bytes: JPEG is decoded scaled down in the
// DCT domain, then every picture is area-averaged onto the requested size.
#pragma once

#include <optional>
#include <string>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir {

// Extension lists of the kinds a signature can be made from, tested in this order.
inline constexpr const char* kJpegExtensions = ".jpeg,.jpg,";
inline constexpr const char* kBitmapExtensions = ".bmp,";
inline constexpr const char* kGifExtensions = ".gif,";

// Largest side of a reduction; beyond it the request is refused.
inline constexpr int kMaxReductionSide = 256;

// JPEG pictures are decoded at the smallest DCT scale whose sides are not below this many
// times the requested sides, which keeps the area averaging meaningful.
inline constexpr int kReductionDecodeFactor = 8;

// The decoder of a file name by its extension (letter case ignored), or none.
[[nodiscard]] std::optional<PictureFormat> SignatureFormatOf(const std::string& path);

// A picture of width x height holding the image file stretched over it, aspect ratio not
// kept. A missing file, an extension of no known kind or a file that does not decode
// gives the picture as created: uniform black. A decoding failure is reported on the
// console ("échec creation jpegimage" in red for JPEG, "crash creation bmp" otherwise).
// A truncated file that still gives part of its picture is reduced as decoded. Sides that
// are not positive or exceed kMaxReductionSide give an empty picture. Safe on any thread.
[[nodiscard]] Bitmap24 ReduceImageFile(const std::string& path, int height, int width);

}  // namespace glanoir
