// The reversible scramble of passwords stored in hunt files. Applying it twice with
// the same key gives the text back. The key is a setting: 36 lower-case letters.
#pragma once

#include <string>
#include <string_view>

namespace glanoir {

// The key that hunt files are written with unless the settings name another.
inline constexpr std::string_view kDefaultScrambleKey = "qmzvtrkplwhexnabyfoducgisjqkzvnpmtrw";

// Byte by byte: b XOR k, except that a byte equal to its key byte stays as it is
// (its XOR would be zero). The key positions run 0..35, then one byte stays unchanged
// (the key's terminating zero), then the positions restart at 1.
std::string ScramblePassword(std::string_view text, std::string_view key = kDefaultScrambleKey);

// True for a usable key: exactly 36 lower-case ASCII letters.
bool IsValidScrambleKey(std::string_view key);

}  // namespace glanoir
