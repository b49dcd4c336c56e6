/*
 * Formats the rate and remaining-time pieces of a progress line, with fixed buffers and wording
 * chosen by Tr where it differs between languages. The elapsed seconds given to the rate functions
 * must be above zero, as they divide by them.
 */
#include "support/progresstext.h"

#include <cstdio>

#include "support/console.h"

namespace glanoir {

std::string ByteRateText(std::uint64_t bytes, double seconds) {
  char text[64];
  const double rate = static_cast<double>(bytes) / seconds / (1024.0 * 1024.0);
  std::snprintf(text, sizeof text, Tr(" — %.1f Mo/s", " — %.1f MB/s"), rate);
  return text;
}

std::string ItemRateText(std::uint64_t done, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, " — %.1f/s", static_cast<double>(done) / seconds);
  return text;
}

std::string TimeLeftText(std::uint64_t done, std::uint64_t total, double seconds) {
  // Also keeps the division below from a zero divisor and the unsigned subtraction from wrapping.
  if (done == 0 || total <= done) return {};
  // Assumes the pace so far holds: 30 of 120 done in 10 seconds leaves 10 * 90 / 30 = 30 seconds,
  // shown as 0:30.
  const double left = seconds * static_cast<double>(total - done) / static_cast<double>(done);
  const auto whole = static_cast<unsigned long long>(left + 0.5);
  char text[64];
  // From one hour on, hours are added: 3725 seconds give 1:02:05.
  if (whole >= 3600) {
    std::snprintf(text, sizeof text,
                  Tr(" — reste %llu:%02llu:%02llu", " — %llu:%02llu:%02llu left"), whole / 3600,
                  whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, Tr(" — reste %llu:%02llu", " — %llu:%02llu left"), whole / 60,
                  whole % 60);
  }
  return text;
}

}  // namespace glanoir
