// libjpeg-turbo's arithmetic from coefficients to BGR bytes at 1/8 scale, reproduced exactly:
// the 1x1 and 2x2 reduced inverse DCTs (with the islow dequantisation table of 16-bit
// multipliers), the range limiting after them and the YCbCr to RGB fixed-point tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glanoir::jpegdc {

inline constexpr int kBlockSize = 64;
using QuantTable = std::array<std::uint16_t, kBlockSize>;  // natural order

// Natural-order index of each zigzag position.
extern const std::array<std::uint8_t, kBlockSize> kNaturalOrder;

// Whether the 2x2 transform reads the coefficient at each natural-order index (rows and
// columns 0, 1, 3, 5 and 7).
inline constexpr std::uint64_t kReadBy2x2 = [] {
  std::uint64_t mask = 0;
  for (int row : {0, 1, 3, 5, 7}) {
    for (int column : {0, 1, 3, 5, 7}) mask |= std::uint64_t{1} << (row * 8 + column);
  }
  return mask;
}();

namespace detail {
// The inverse DCTs' outputs index a 1024-entry table modulo its size (values far out of
// range wrap round, as libjpeg's table is laid out): x -> clamp(x + 128), for x in [-512, 512).
inline constexpr int kRangeMask = 1023;
inline constexpr int kRangeHalf = 512;
inline constexpr std::array<std::uint8_t, kRangeMask + 1> kIdctRangeLimit = [] {
  std::array<std::uint8_t, kRangeMask + 1> table{};
  for (int v = 0; v <= kRangeMask; ++v) {
    const int x = (v < kRangeHalf ? v : v - (kRangeMask + 1)) + 128;
    table[v] = static_cast<std::uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  }
  return table;
}();

// The islow table holds each quantiser as a 16-bit signed multiplier, and the product of
// it with a coefficient is taken in int.
[[nodiscard]] inline int Dequantize(std::int16_t coefficient, std::uint16_t quant) {
  return int{coefficient} * int{static_cast<std::int16_t>(quant)};
}
}  // namespace detail

// The sample of a block whose only wanted coefficient is its DC (jidctred's 1x1 transform).
[[nodiscard]] inline std::uint8_t InverseDct1x1(std::int16_t dc, std::uint16_t quant) {
  const int value = static_cast<int>((std::int64_t{detail::Dequantize(dc, quant)} + 4) >> 3);
  return detail::kIdctRangeLimit[value & detail::kRangeMask];
}

namespace detail {
// jidctred's 2x2 transform (CONST_BITS 13, PASS1_BITS 2): what each natural-order position
// adds to its column's even and odd parts in pass 1 (0 where the transform does not read).
inline constexpr int kConstBits = 13;
inline constexpr int kPass1Bits = 2;
inline constexpr std::int64_t kFix0720959822 = 5906;
inline constexpr std::int64_t kFix0850430095 = 6967;
inline constexpr std::int64_t kFix1272758580 = 10426;
inline constexpr std::int64_t kFix3624509785 = 29692;
// The odd part's weight of rows (pass 1) and columns (pass 2) 1, 3, 5 and 7.
inline constexpr std::array<std::int64_t, 8> kOddWeight = {0, kFix3624509785, 0, -kFix1272758580,
                                                           0, kFix0850430095, 0, -kFix0720959822};
// Where the SIMD transform's 16-bit lanes hold the C values.
inline constexpr std::int64_t kMax16 = 32767;

struct TwoByTwoWeight {
  std::int64_t even = 0;
  std::int64_t odd = 0;
  std::uint8_t column = 0;
  bool read = false;
};
inline constexpr std::array<TwoByTwoWeight, kBlockSize> kTwoByTwoWeights = [] {
  std::array<TwoByTwoWeight, kBlockSize> weights{};
  for (int natural = 0; natural < kBlockSize; ++natural) {
    if ((kReadBy2x2 >> natural & 1) == 0) continue;
    const int row = natural / 8;
    weights[natural] = {row == 0 ? std::int64_t{1} << (kConstBits + 2) : 0, kOddWeight[row],
                        static_cast<std::uint8_t>(natural % 8), true};
  }
  return weights;
}();

// 1 when x is outside [-limit, limit].
[[nodiscard]] inline std::uint32_t Outside(std::int64_t x, std::int64_t limit) {
  return static_cast<std::uint64_t>(x + limit) > static_cast<std::uint64_t>(2 * limit);
}
}  // namespace detail

// jidctred's 2x2 transform, fed one coefficient at a time as the scan reads them, without
// branches on the data. Finish refuses (false) a block where some value left the range in
// which the library's SIMD version of the transform (16-bit products and lanes, 32-bit sums,
// saturating packs) agrees with the C one; only damaged or hostile data gets there.
class TwoByTwo {
 public:
  void Start(std::int16_t dc, const QuantTable& quant) {
    // Only the columns the transform reads are ever added to or read.
    for (const int column : {1, 3, 5, 7}) even_[column] = odd_[column] = 0;
    const std::int64_t z = detail::Dequantize(dc, quant[0]);
    even_[0] = z * detail::kTwoByTwoWeights[0].even;
    odd_[0] = 0;
    outside_ = detail::Outside(z, detail::kMax16);
  }
  // A coefficient at a natural-order index (1 ... 63), each index at most once; those the
  // transform does not read add nothing.
  void Add(unsigned natural, int value, const QuantTable& quant) {
    const detail::TwoByTwoWeight& w = detail::kTwoByTwoWeights[natural];
    const std::int64_t z = detail::Dequantize(static_cast<std::int16_t>(value), quant[natural]);
    even_[w.column] += z * w.even;
    odd_[w.column] += z * w.odd;
    outside_ |= detail::Outside(z, detail::kMax16) & static_cast<std::uint32_t>(w.read);
  }
  // The 2x2 samples, rows `stride` bytes apart.
  [[nodiscard]] bool Finish(std::uint8_t* out, std::size_t stride) const;

 private:
  // Per column: row 0's term and the weighted sum of rows 1, 3, 5 and 7.
  std::array<std::int64_t, 8> even_{};
  std::array<std::int64_t, 8> odd_{};
  std::uint32_t outside_ = 0;
};

// YCbCr to BGR, as the library's colour deconverter makes each pixel.
void YccRowToBgr(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int width,
                 std::uint8_t* bgr);

}  // namespace glanoir::jpegdc
