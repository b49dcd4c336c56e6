/*
 * XORs a text with a repeating key. The length check also keeps key[position] in range, so an
 * unusable key is replaced by the default before the loop.
 */
#include "support/scramble.h"

namespace glanoir {

namespace {
constexpr size_t kKeyLength = 36;
}

bool IsValidScrambleKey(std::string_view key) {
  if (key.size() != kKeyLength) return false;
  for (char c : key) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

std::string ScramblePassword(std::string_view text, std::string_view key) {
  std::string out(text);
  if (!IsValidScrambleKey(key)) key = kDefaultScrambleKey;
  size_t position = 0;
  for (char& byte : out) {
    // Position 36 stands for the key's terminating zero.
    const char k = position < kKeyLength ? key[position] : '\0';
    if (byte != k) byte = static_cast<char>(byte ^ k);
    // Byte 36 meets the zero, byte 37 takes key[1], and byte 72 meets the zero again.
    position = position == kKeyLength ? 1 : position + 1;
  }
  return out;
}

}  // namespace glanoir
