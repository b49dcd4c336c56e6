// Helpers of the signature tests: fixture paths, signatures built channel by channel, an
// independent Pearson coefficient, and a console capture.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "similarity/bmp.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"

namespace glanoir::signaturetest {

// Path of a file under the shared images fixtures, e.g. "jpeg/testorig.jpg".
std::string ImagePath(const std::string& relative);

// One channel of a 10 x 10 signature: 100 values, pixel by pixel.
using Channel = std::vector<std::uint8_t>;

// Values spread over 0 ... 255, drawn from the generator (reproducible from its seed).
Channel RandomChannel(std::mt19937& random);
// A channel of one value.
Channel ConstantChannel(std::uint8_t value);
// 255 - value, pixel by pixel.
Channel Inverted(const Channel& channel);
// A channel whose Pearson coefficient with `base` is within 0.002 of `target` (0 < target
// < 1), mixing `base` with `noise`.
Channel WithCoefficient(const Channel& base, const Channel& noise, double target);

// The signature whose pixels take these channel values.
TBmp MakeSignature(const Channel& blue, const Channel& green, const Channel& red);
// Channel c (0 blue, 1 green, 2 red) of a signature.
Channel ChannelOf(const TBmp& signature, int c);

// Pearson coefficient by deviations from the means, in long double; 1 when either channel
// is constant.
double Pearson(const Channel& a, const Channel& b);

// Collects what MainConsole prints while it lives.
using ConsoleCapture = testing::ConsoleCapture;

}  // namespace glanoir::signaturetest
