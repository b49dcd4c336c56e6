// The arithmetic of the signature score, shared by TBmp::Correlate and the prepared form
// so that both give the same bits: channel coefficients from exact integer sums, the
// blue-channel rejection limit, the mean of the three channels and the score text.
// Sums are taken over integers (bytes below 256) and passed as doubles, which hold them
// and their products exactly for any signature of up to 300 000 pixels.
#pragma once

#include <cmath>
#include <limits>
#include <string>

namespace glanoir {

// What a correlation returns when no score could be computed.
inline constexpr double kNoScore = -400.0;

// Slack below 3x - 2 that keeps rounding in the mean from ever making a rejected pair
// score above its threshold.
inline constexpr double kRejectionSlack = 1e-9;

// Per-image part of a channel's coefficient: sum(a^2) - sum(a)^2 / n. Exactly 0 when the
// channel is constant; otherwise at least 1/n, far above the rounding of the terms.
[[nodiscard]] inline double ChannelResidue(double sum, double sum_of_squares, double n) {
  return sum_of_squares - sum * sum / n;
}

// Pearson coefficient of two channels of n pixels from their sums, their residues and the
// sum of products. A root of exactly 0 gives 1.0 when the numerator is 0 as well (a
// constant channel in either image), otherwise not a number.
[[nodiscard]] inline double ChannelCoefficient(double sum_a, double sum_b, double residue_a,
                                               double residue_b, double sum_of_products, double n) {
  const double numerator = sum_of_products - sum_a * sum_b / n;
  const double root = std::sqrt(residue_a * residue_b);
  if (root == 0.0) {
    return numerator == 0.0 ? 1.0 : std::numeric_limits<double>::quiet_NaN();
  }
  return numerator / root;
}

// Blue coefficients at or below this limit end the correlation early. The mean can exceed
// `threshold` only when blue exceeds 3 x threshold - 2 (green and red are at most 1), so
// no pair that would pass the caller's test is rejected, and a rejected pair returns a
// blue coefficient that is not above the threshold.
[[nodiscard]] inline double RejectionLimit(double threshold) {
  return 3.0 * threshold - 2.0 - kRejectionSlack;
}

// The mean of the three coefficients, summed red, green, blue.
[[nodiscard]] inline double ChannelMean(double blue, double green, double red) {
  return (red + green + blue) * (1.0 / 3.0);
}

// The score callers see: kNoScore in place of a value that is not a number.
[[nodiscard]] inline double FinalScore(double score) {
  return std::isnan(score) ? kNoScore : score;
}

// "%6.2f=%6.2f+%6.2f+%6.2f" of score, blue, green and red; a value that is not a number
// is written "   nan", whatever its sign bit.
[[nodiscard]] std::string ScoreText(double score, double blue, double green, double red);

}  // namespace glanoir
