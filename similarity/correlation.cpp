#include "similarity/correlation.h"

#include <cstdio>

namespace glanoir {
namespace {

// printf writes "-nan" for a NaN with its sign bit set, which 0/0 gives on this
// platform; the text should not depend on how the NaN arose.
double Printable(double value) {
  return std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
}

}  // namespace

std::string ScoreText(double score, double blue, double green, double red) {
  // Four fields of at least 6 characters; a huge finite value cannot occur (|r| <= 1).
  char text[128];
  const int length = std::snprintf(text, sizeof text, "%6.2f=%6.2f+%6.2f+%6.2f", Printable(score),
                                   Printable(blue), Printable(green), Printable(red));
  if (length < 0) return {};
  return std::string(text, static_cast<std::size_t>(length) < sizeof text
                               ? static_cast<std::size_t>(length)
                               : sizeof text - 1);
}

}  // namespace glanoir
