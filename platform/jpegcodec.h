// JPEG pictures through libjpeg-turbo: 8-bit grayscale, YCbCr, RGB, CMYK and YCCK files
// (baseline, progressive, arithmetic) in; baseline YCbCr with the library's default
// settings out. libjpeg's longjmp never leaves the two small functions that own it.
#pragma once

#include <optional>
#include <span>

#include "platform/picturecodec.h"

namespace glanoir {

// A file that ends early gives what libjpeg makes of it (the missing blocks take their
// neighbours' mean colour) with `partial` set. Files whose full size exceeds 4 x
// options.max_pixels, or whose output would exceed options.max_pixels, are refused before decoding,
// as are files of more than 256 scans.
// At 1/8 scale, plain baseline files are read by a DC-only scan of our own
// (platform/jpegdc.h) that gives the very result libjpeg would, in half the time; anything
// else goes to libjpeg.
DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});

// DecodeJpeg one way only, so that the two can be compared: always through libjpeg, or
// through the DC-only scan, giving nothing when that scan leaves the file to libjpeg.
DecodeResult DecodeJpegWithLibjpeg(std::span<const std::uint8_t> bytes,
                                   const DecodeOptions& options = {});
std::optional<DecodeResult> DecodeJpegByDcScan(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options = {});

// The full size of the picture, from the headers alone.
std::optional<PictureSize> JpegSize(std::span<const std::uint8_t> bytes);

// Quality 75, 4:2:0, JFIF: what jpeg_set_defaults gives.
EncodeResult EncodeJpeg(const Bitmap24& picture);

}  // namespace glanoir
