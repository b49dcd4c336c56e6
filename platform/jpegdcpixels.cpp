/*
 * Finishes pixels from decoded coefficients, in integer arithmetic that must match the library bit
 * for bit. TwoByTwo::Finish turns column sums gathered earlier into four samples, or refuses when
 * a value leaves the range where the library's code paths agree. YccRowToBgr then converts a row
 * of full-width planes through tables computed at compile time.
 */
#include "platform/jpegdcpixels.h"

#include <algorithm>

namespace glanoir::jpegdc {

// Maps a coefficient's place in the zigzag scan to row * 8 + column: place 2 gives 8, which is row
// 1, column 0.
const std::array<std::uint8_t, kBlockSize> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

constexpr int kCentre = 128;
constexpr int kMaxSample = 255;
using detail::Dequantize;
using detail::kIdctRangeLimit;
using detail::kRangeHalf;
using detail::kRangeMask;

// Rounds to nearest with halves going up, for n of at least 1: Descale(6, 2) is 2 and Descale(-6,
// 2) is -1.
std::int64_t Descale(std::int64_t x, int n) { return (x + (std::int64_t{1} << (n - 1))) >> n; }

using detail::kConstBits;
using detail::kMax16;
using detail::kOddWeight;
using detail::kPass1Bits;
using detail::Outside;
constexpr std::int64_t kMaxSum32 = (std::int64_t{1} << 31) - (std::int64_t{1} << 20);

// Fixed-point YCbCr to RGB (jdcolor.c, SCALEBITS 16).
constexpr int kScaleBits = 16;
constexpr std::int64_t kOneHalf = std::int64_t{1} << (kScaleBits - 1);
// Adding 0.5 before truncation rounds correctly for positive x, so the negative factors below are
// negated after Fix.
constexpr std::int64_t Fix(double x) {
  return static_cast<std::int64_t>(x * (std::int64_t{1} << kScaleBits) + 0.5);
}

struct ColourTables {
  std::array<int, 256> cr_r{};
  std::array<int, 256> cb_b{};
  std::array<std::int64_t, 256> cr_g{};
  std::array<std::int64_t, 256> cb_g{};
};

constexpr ColourTables MakeColourTables() {
  ColourTables t;
  for (int i = 0; i <= kMaxSample; ++i) {
    const std::int64_t x = i - kCentre;
    t.cr_r[i] = static_cast<int>((Fix(1.40200) * x + kOneHalf) >> kScaleBits);
    t.cb_b[i] = static_cast<int>((Fix(1.77200) * x + kOneHalf) >> kScaleBits);
    t.cr_g[i] = -Fix(0.71414) * x;
    // The green parts stay scaled until they are summed, so the rounding half is added in just one
    // of the two tables.
    t.cb_g[i] = -Fix(0.34414) * x + kOneHalf;
  }
  return t;
}
constexpr ColourTables kColour = MakeColourTables();

std::uint8_t Clamp(std::int64_t x) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(x, 0, kMaxSample));
}

}  // namespace

bool TwoByTwo::Finish(std::uint8_t* out, std::size_t stride) const {
  constexpr int kPass1Descale = kConstBits - kPass1Bits + 2;
  constexpr int kPass2Descale = kConstBits + kPass1Bits + 3 + 2;
  // Range failures are gathered here and tested once, before the first write, so `out` is
  // untouched when the result is false.
  std::uint32_t outside = outside_;
  // Pass 1 gives both rows of the columns that pass 2 reads (0, 1, 3, 5, 7).
  std::int64_t top[8];
  std::int64_t bottom[8];
  const auto column = [&](int c) {
    top[c] = Descale(even_[c] + odd_[c], kPass1Descale);
    bottom[c] = Descale(even_[c] - odd_[c], kPass1Descale);
    outside |= Outside(top[c], kMax16) | Outside(bottom[c], kMax16);
  };
  column(0);
  column(1);
  column(3);
  column(5);
  column(7);
  int values[4];
  const auto row = [&](const std::int64_t* w, int* v) {
    // With the odd columns zero, both samples are w[0] / 2^(kPass1Bits + 3), rounded.
    const std::int64_t even = w[0] << (kConstBits + 2);
    const std::int64_t odd =
        w[1] * kOddWeight[1] + w[3] * kOddWeight[3] + w[5] * kOddWeight[5] + w[7] * kOddWeight[7];
    const std::int64_t left = Descale(even + odd, kPass2Descale);
    const std::int64_t right = Descale(even - odd, kPass2Descale);
    // Past +-512 the C table wraps round where the SIMD packs saturate.
    outside |= Outside(even + odd, kMaxSum32) | Outside(even - odd, kMaxSum32) |
               Outside(left, kRangeHalf - 1) | Outside(right, kRangeHalf - 1);
    v[0] = static_cast<int>(left);
    v[1] = static_cast<int>(right);
  };
  row(top, values);
  row(bottom, values + 2);
  if (outside != 0) return false;
  // The mask turns a negative value into a non-negative table index.
  out[0] = kIdctRangeLimit[values[0] & kRangeMask];
  out[1] = kIdctRangeLimit[values[1] & kRangeMask];
  out[stride] = kIdctRangeLimit[values[2] & kRangeMask];
  out[stride + 1] = kIdctRangeLimit[values[3] & kRangeMask];
  return true;
}

void YccRowToBgr(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int width,
                 std::uint8_t* bgr) {
  // For y 100, cb 128, cr 228, red gains 140, green loses 71 because the shift rounds down, and
  // blue is unchanged: the bytes are 100, 29, 240.
  for (int x = 0; x < width; ++x, bgr += 3) {
    bgr[0] = Clamp(y[x] + kColour.cb_b[cb[x]]);
    bgr[1] = Clamp(y[x] + ((kColour.cb_g[cb[x]] + kColour.cr_g[cr[x]]) >> kScaleBits));
    bgr[2] = Clamp(y[x] + kColour.cr_r[cr[x]]);
  }
}

}  // namespace glanoir::jpegdc
