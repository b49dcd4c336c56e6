// The parts of a progress text that the window's job line and the tool's progress line
// share, in the user's language: " — 4.1 Mo/s", " — 12.0/s", " — reste 0:42".
#pragma once

#include <cstdint>
#include <string>

namespace glanoir {

// MB here counts 2^20 bytes.
[[nodiscard]] std::string ByteRateText(std::uint64_t bytes, double seconds);
[[nodiscard]] std::string ItemRateText(std::uint64_t done, double seconds);
// Empty when nothing is done yet or everything is: the time left cannot be told, or is 0.
[[nodiscard]] std::string TimeLeftText(std::uint64_t done, std::uint64_t total, double seconds);

}  // namespace glanoir
