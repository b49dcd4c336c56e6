// The 1/8-scale picture of a baseline JPEG without libjpeg's entropy decoder: the scan is read
// for the DC coefficients alone (the AC ones are skipped, save the few that libjpeg's 2x2
// transform reads for chroma it scales by 2/8), and the picture is built with the library's
// own arithmetic, so that it is byte for byte what DecodeJpeg gets from libjpeg-turbo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/bitmap24.h"
#include "platform/jpegdchuffman.h"
#include "platform/jpegdcpixels.h"

namespace glanoir::jpegdc {

enum class Colour { kGrey, kYCbCr, kRgb };

inline constexpr int kTableSlots = 4;

struct Component {
  int h_samp = 1;
  int v_samp = 1;
  // The side of the block libjpeg's inverse DCT makes for this component at 1/8 scale.
  int scaled_size = 1;
  QuantTable quant{};
  int dc_table = 0;
  int ac_table = 0;
};

// What libjpeg read from the headers up to the scan's SOS segment.
struct Frame {
  Colour colour = Colour::kYCbCr;
  int image_width = 0;
  int image_height = 0;
  std::vector<Component> components;  // in frame order
  std::vector<int> scan;              // the scan's components, as indices of components
  std::array<std::optional<HuffmanSpec>, kTableSlots> dc_tables;
  std::array<std::optional<HuffmanSpec>, kTableSlots> ac_tables;
  unsigned restart_interval = 0;
  std::span<const std::uint8_t> entropy;  // from the end of the SOS segment to the end of the file
};

// Fills `picture`, which must be ceil(width / 8) x ceil(height / 8), and returns true; or
// returns false, `picture` untouched, for anything this scan does not reproduce exactly:
// other than one scan of all of 1 (grey) or 3 components, sampling libjpeg would refuse or
// scale otherwise, missing or invalid tables, a bad code, data that ends early or holds
// anything libjpeg would warn about, planes beyond kMaxPlaneSamples.
[[nodiscard]] bool DecodeDcScan(const Frame& frame, Bitmap24& picture);

// Samples of one component at 1/8 scale (a 16384 x 16384 picture needs 2048 x 2048).
inline constexpr std::uint64_t kMaxPlaneSamples = std::uint64_t{1} << 24;

}  // namespace glanoir::jpegdc
