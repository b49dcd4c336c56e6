// Helpers of the collection tests: a console capture, generated image files, and the
// little-endian pieces index files are made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"

namespace glanoir::collectiontest {

// Collects what MainConsole prints while it lives; French messages.
class ConsoleCapture : public testing::ConsoleCapture {
 public:
  ConsoleCapture() : testing::ConsoleCapture(Language::kFrench) {}
};

// A 64 x 48 JPEG whose picture is a pattern drawn from `seed`; `shift` moves the colours
// a little, giving a picture that is alike but not the same.
void WriteJpeg(const std::string& path, uint32_t seed, int shift = 0);

// Index file pieces.
std::string Int32Le(int32_t value);
std::string Str(std::string_view text);
// 20 bytes whose first one is `first`, the rest `fill`.
std::string DigestBytes(uint8_t first, uint8_t fill = 0);

}  // namespace glanoir::collectiontest
