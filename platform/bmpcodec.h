// Windows and OS/2 bitmap files, read and written by our own code: 1, 2, 4, 8, 16, 24 and
// 32 bits per pixel, palettes, bit masks, RLE4 and RLE8, bottom-up and top-down rows.
#pragma once

#include <optional>
#include <span>

#include "platform/picturecodec.h"

namespace glanoir {

// No header field is trusted: sizes are checked against options.max_pixels, the palette
// and the pixels are read only where the file has them. Alpha is ignored, as a 24-bit
// screen copy would. Pixels that a file leaves undefined (RLE skips, palette indices
// beyond the palette) are black. A file whose pixel data stops early gives the rows it
// has with `partial` set. Embedded JPEG or PNG data and OS/2 RLE24/Huffman are refused.
DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});

// The size DecodeBmp gives, from the headers alone.
std::optional<PictureSize> BmpSize(std::span<const std::uint8_t> bytes);

// 24-bit bottom-up rows padded to 4 bytes, behind a 40-byte header.
EncodeResult EncodeBmp(const Bitmap24& picture);

}  // namespace glanoir
