/*
 * Reduces an image file to a short run of bytes, scores two such runs against each other, and
 * saves or restores them. Load, Read and Assign fill the one byte vector the other methods work
 * on; while it is empty, Correlate gives kNoScore and Write returns false. Correlate gathers
 * integer sums per channel, then leaves the formulas to the shared functions of correlation.h.
 */
#include "similarity/bmp.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/bitmap24.h"
#include "similarity/correlation.h"
#include "similarity/reduceimage.h"

namespace glanoir {
namespace {

// The five sums of one channel pair, in integers: exact whatever the order of summing.
struct ChannelSums {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::uint64_t aa = 0;
  std::uint64_t bb = 0;
  std::uint64_t ab = 0;

  void Add(unsigned x, unsigned y) {
    a += x;
    b += y;
    // Bytes are at most 255, so a product is at most 65,025 and fits unsigned before it joins the
    // 64-bit sum.
    aa += x * x;
    bb += y * y;
    ab += x * y;
  }

  [[nodiscard]] double Coefficient(double n) const {
    const auto sa = static_cast<double>(a);
    const auto sb = static_cast<double>(b);
    return ChannelCoefficient(sa, sb, ChannelResidue(sa, static_cast<double>(aa), n),
                              ChannelResidue(sb, static_cast<double>(bb), n),
                              static_cast<double>(ab), n);
  }
};

}  // namespace

void TBmp::Load(const std::string& path, int height, int width) {
  const Bitmap24 reduced = ReduceImageFile(path, height, width);
  // The reduced picture's rows follow each other without padding, top row first: the
  // signature's own layout.
  const std::span<const std::uint8_t> bytes = reduced.Bytes();
  pixels_.assign(bytes.begin(), bytes.end());
}

double TBmp::Correlate(const TBmp& other, std::string* result, double threshold) const {
  // This signature alone sets the pixel count; further bytes in a longer `other` are ignored.
  const std::size_t pixels = pixels_.size() / 3;
  const auto n = static_cast<double>(pixels);
  // Starting from NaN makes a skipped comparison come out as kNoScore.
  double score = std::numeric_limits<double>::quiet_NaN();
  double blue = score;
  double green = 0.0;
  double red = 0.0;
  if (pixels > 0 && other.pixels_.size() >= pixels * 3) {
    const std::uint8_t* p = pixels_.data();
    const std::uint8_t* q = other.pixels_.data();
    ChannelSums blue_sums;
    for (std::size_t i = 0; i < pixels * 3; i += 3) blue_sums.Add(p[i], q[i]);
    blue = blue_sums.Coefficient(n);
    // With threshold 0.9 the limit is just under 0.7: a blue of 0.6 could reach at most (0.6 + 1 +
    // 1) / 3 = 0.87, so the second pass is skipped.
    score = blue;
    // A NaN coefficient fails this test as it should.
    if (blue > RejectionLimit(threshold)) {
      ChannelSums green_sums;
      ChannelSums red_sums;
      for (std::size_t i = 0; i < pixels * 3; i += 3) {
        green_sums.Add(p[i + 1], q[i + 1]);
        red_sums.Add(p[i + 2], q[i + 2]);
      }
      green = green_sums.Coefficient(n);
      red = red_sums.Coefficient(n);
      score = ChannelMean(blue, green, red);
    }
  }
  // The text is made before FinalScore, so it shows "nan" where the caller gets -400.
  if (result != nullptr) *result = ScoreText(score, blue, green, red);
  return FinalScore(score);
}

bool TBmp::Write(std::FILE* file) const {
  if (pixels_.empty()) return false;
  return std::fwrite(pixels_.data(), pixels_.size(), 1, file) == 1;
}

bool TBmp::Write(std::ostream& stream) const {
  if (pixels_.empty()) return false;
  stream.write(reinterpret_cast<const char*>(pixels_.data()),
               static_cast<std::streamsize>(pixels_.size()));
  return static_cast<bool>(stream);
}

bool TBmp::Read(std::FILE* file) {
  // Reading into a local block keeps a short read from leaving partial bytes in pixels_.
  std::array<std::uint8_t, kBytes> block;
  if (std::fread(block.data(), block.size(), 1, file) != 1) {
    pixels_.clear();
    return false;
  }
  pixels_.assign(block.begin(), block.end());
  return true;
}

bool TBmp::Read(std::istream& stream) {
  std::array<char, kBytes> block;
  stream.read(block.data(), static_cast<std::streamsize>(block.size()));
  if (stream.gcount() != static_cast<std::streamsize>(block.size())) {
    pixels_.clear();
    return false;
  }
  // Converting char to uint8_t wraps modulo 256, so a signed -1 becomes 255 again.
  pixels_.assign(block.begin(), block.end());
  return true;
}

void TBmp::Assign(std::span<const std::uint8_t> bytes) {
  // Any length is accepted here, but PreparedSignature treats sizes other than kBytes as no
  // signature.
  pixels_.assign(bytes.begin(), bytes.end());
}

bool TBmp::IsUniform() const {
  if (pixels_.size() < 3) return false;
  const std::size_t end = pixels_.size() / 3 * 3;
  for (std::size_t i = 3; i < end; ++i) {
    // i % 3 picks the same channel of the first pixel: byte 7 is compared with byte 1, both green.
    if (pixels_[i] != pixels_[i % 3]) return false;
  }
  return true;
}

TBmp NewSignature(const std::string& path, int height, int width) {
  TBmp signature;
  signature.Load(path, height, width);
  return signature;
}

}  // namespace glanoir
