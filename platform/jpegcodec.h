// JPEG pictures through libjpeg-turbo: 8-bit grayscale, YCbCr, RGB, CMYK and YCCK files
// (baseline, progressive, arithmetic) in; baseline YCbCr with the library's default
// settings out. libjpeg's longjmp never leaves the two small functions that own it.
#pragma once

#include <span>

#include "platform/picturecodec.h"

namespace glanoir {

// A file that ends early gives what libjpeg makes of it (the missing blocks take their
// neighbours' mean colour) with `partial` set. Files whose full size exceeds 4 x
// options.max_pixels, or whose output would exceed options.max_pixels, are refused before decoding,
// as are files of more than 256 scans.
DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});

// Quality 75, 4:2:0, JFIF: what jpeg_set_defaults gives.
EncodeResult EncodeJpeg(const Bitmap24& picture);

}  // namespace glanoir
