// A 10 x 10 signature laid out for searches that correlate one image with thousands:
// the channels as separate planes, and the parts of each channel's coefficient that depend
// on this image alone, computed once. A pair then costs only its sums of products.
// Scores are bit for bit those of TBmp::Correlate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "similarity/bmp.h"

namespace glanoir {

class PreparedSignature {
 public:
  static constexpr int kPixels = TBmp::kSide * TBmp::kSide;
  // Each plane is padded with zeros to a whole number of 16-byte blocks; zeros add
  // nothing to a sum of products.
  static constexpr int kPlaneBytes = (kPixels + 15) / 16 * 16;

  // No signature: every correlation with it is kNoScore.
  PreparedSignature() = default;
  // A signature of TBmp::kBytes bytes; any other size (an empty one included) gives the
  // same as the default constructor.
  explicit PreparedSignature(const TBmp& signature);

  [[nodiscard]] bool Valid() const { return valid_; }
  // TBmp::IsUniform of the signature it was made from.
  [[nodiscard]] bool IsUniform() const { return uniform_; }

  // Channel c (0 blue, 1 green, 2 red) as kPlaneBytes bytes.
  [[nodiscard]] const std::uint8_t* Plane(int c) const { return Channel(c).plane.data(); }
  // The channel's sum of values, and sum(a^2) - sum(a)^2 / n; the residue is not a
  // number in a form without signature, which makes every score kNoScore.
  [[nodiscard]] double Sum(int c) const { return Channel(c).sum; }
  [[nodiscard]] double Residue(int c) const { return Channel(c).residue; }

 private:
  // A plane and its two numbers fill two cache lines, so that a pair rejected on blue
  // reads only the first two lines of each signature.
  struct ChannelBlock {
    std::array<std::uint8_t, kPlaneBytes> plane{};
    double sum = 0;
    double residue = std::numeric_limits<double>::quiet_NaN();
  };
  static_assert(sizeof(ChannelBlock) == 128);

  [[nodiscard]] const ChannelBlock& Channel(int c) const {
    return channels_[static_cast<std::size_t>(c)];
  }

  alignas(64) std::array<ChannelBlock, 3> channels_{};
  bool valid_ = false;
  bool uniform_ = false;
};

// The same score as a.Correlate(b, nullptr, threshold) on the signatures they were made
// from (and as b with a: the score is symmetric); kNoScore when either is not Valid().
[[nodiscard]] double CorrelatePrepared(const PreparedSignature& a, const PreparedSignature& b,
                                       double threshold);

// scores[i] = CorrelatePrepared(a, others[i], threshold) for every i below the smaller of
// the two sizes. Pure: may run on many threads at once over different outputs.
void CorrelateMany(const PreparedSignature& a, std::span<const PreparedSignature> others,
                   double threshold, std::span<double> scores);

// The instruction sets the pair loop can be built on. CorrelateMany uses the best one the
// processor has; every kernel gives the same scores, and naming one lets them be compared.
enum class CorrelationKernel { kPortable, kSse2, kAvx2 };
[[nodiscard]] bool CorrelationKernelAvailable(CorrelationKernel kernel);
[[nodiscard]] CorrelationKernel BestCorrelationKernel();
// CorrelateMany with the given kernel (the portable one when it is not available).
void CorrelateMany(CorrelationKernel kernel, const PreparedSignature& a,
                   std::span<const PreparedSignature> others, double threshold,
                   std::span<double> scores);

}  // namespace glanoir
