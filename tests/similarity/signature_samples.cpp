/*
 * Builds the byte channels and signatures that similarity tests compare, and measures how alike
 * two channels are. A channel is a plain byte vector. MakeSignature interleaves three of them into
 * a signature and ChannelOf takes one back out. WithCoefficient searches for a channel of a wanted
 * likeness by mixing two others, with Pearson as its gauge.
 */
#include "signature_samples.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/console.h"

namespace glanoir::signaturetest {

std::string ImagePath(const std::string& relative) {
  return std::string(GLANOIR_FIXTURES_DIR) + "/images/" + relative;
}

Channel RandomChannel(std::mt19937& random) {
  Channel channel(100);
  for (std::uint8_t& value : channel) value = static_cast<std::uint8_t>(random() % 256);
  return channel;
}

Channel ConstantChannel(std::uint8_t value) { return Channel(100, value); }

Channel Inverted(const Channel& channel) {
  Channel inverted(channel.size());
  for (std::size_t i = 0; i < channel.size(); ++i) {
    inverted[i] = static_cast<std::uint8_t>(255 - channel[i]);
  }
  return inverted;
}

namespace {

// Weighs the two channels byte by byte: with weight 0.25, base 200 and noise 100 give 125. The
// noise must be at least as long as the base.
Channel Mix(const Channel& base, const Channel& noise, double weight) {
  Channel mixed(base.size());
  for (std::size_t i = 0; i < base.size(); ++i) {
    mixed[i] = static_cast<std::uint8_t>(std::lround(weight * base[i] + (1 - weight) * noise[i]));
  }
  return mixed;
}

}  // namespace

Channel WithCoefficient(const Channel& base, const Channel& noise, double target) {
  // The coefficient grows with the weight of the base; bisect on it.
  double low = 0;
  double high = 1;
  Channel best = Mix(base, noise, 1);
  for (int step = 0; step < 60; ++step) {
    const double weight = (low + high) / 2;
    Channel mixed = Mix(base, noise, weight);
    const double r = Pearson(base, mixed);
    // Rounding to bytes makes the coefficient move in small steps, so the last mix need not be the
    // nearest one; the nearest seen so far is kept.
    if (std::fabs(r - target) < std::fabs(Pearson(base, best) - target)) best = mixed;
    (r < target ? low : high) = weight;
  }
  EXPECT_NEAR(Pearson(base, best), target, 0.002) << "no channel with that coefficient";
  return best;
}

// The channels must be equally long, since blue alone sets the number of pixels.
TBmp MakeSignature(const Channel& blue, const Channel& green, const Channel& red) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < blue.size(); ++i) {
    bytes.push_back(blue[i]);
    bytes.push_back(green[i]);
    bytes.push_back(red[i]);
  }
  TBmp signature;
  signature.Assign(bytes);
  return signature;
}

Channel ChannelOf(const TBmp& signature, int c) {
  Channel channel;
  for (std::size_t i = static_cast<std::size_t>(c); i < signature.Size(); i += 3) {
    channel.push_back(signature.Bytes()[i]);
  }
  return channel;
}

double Pearson(const Channel& a, const Channel& b) {
  long double mean_a = 0;
  long double mean_b = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    mean_a += a[i];
    mean_b += b[i];
  }
  mean_a /= a.size();
  mean_b /= b.size();
  long double ab = 0;
  long double aa = 0;
  long double bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - mean_a) * (b[i] - mean_b);
    aa += (a[i] - mean_a) * (a[i] - mean_a);
    bb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  // A constant channel has no deviations, and the quotient below would divide by zero. Empty
  // channels end here too.
  if (aa == 0 || bb == 0) return 1.0;
  return static_cast<double>(ab / std::sqrt(aa * bb));
}

}  // namespace glanoir::signaturetest
