/*
 * Produces the input of the collection tests: JPEG files drawn from a seed, and byte strings for
 * index files. The pattern comes from a generator with a fixed sequence, so a seed gives the same
 * blocks on each run. Strings and digests are plain bytes that a test can join; Str builds its
 * length on Int32Le.
 */
#include "tests/collections/collections_testutil.h"

#include <random>
#include <stdexcept>

#include "platform/picturecodec.h"
#include "support/console.h"
#include "tests/common/tempdir.h"

namespace glanoir::collectiontest {

void WriteJpeg(const std::string& path, uint32_t seed, int shift) {
  std::optional<Bitmap24> picture = Bitmap24::Create(64, 48);
  if (!picture) throw std::runtime_error("no picture");
  std::mt19937 random(seed);
  // Blocks of 8 x 8 in random colours survive the compression.
  for (int by = 0; by < 6; ++by) {
    for (int bx = 0; bx < 8; ++bx) {
      // Values stay below 200, so a shift from 0 to 56 cannot wrap a channel: 199 + 56 is 255.
      const auto b = static_cast<int>(random() % 200), g = static_cast<int>(random() % 200),
                 r = static_cast<int>(random() % 200);
      const Bgr colour{static_cast<uint8_t>(b + shift), static_cast<uint8_t>(g + shift),
                       static_cast<uint8_t>(r + shift)};
      for (int y = by * 8; y < by * 8 + 8; ++y) {
        for (int x = bx * 8; x < bx * 8 + 8; ++x) picture->SetPixel(x, y, colour);
      }
    }
  }
  const EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, *picture);
  if (!encoded) throw std::runtime_error(encoded.error);
  testing::WriteFile(path, std::string(encoded.bytes.begin(), encoded.bytes.end()));
}

std::string Int32Le(int32_t value) {
  std::string out;
  const auto raw = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((raw >> (8 * i)) & 0xFF));
  return out;
}

std::string Str(std::string_view text) {
  // The length comes first and no zero byte follows: "abc" gives 03 00 00 00 and then the three
  // letters.
  return Int32Le(static_cast<int32_t>(text.size())) + std::string(text);
}

std::string DigestBytes(uint8_t first, uint8_t fill) {
  std::string out(20, static_cast<char>(fill));
  out[0] = static_cast<char>(first);
  return out;
}

}  // namespace glanoir::collectiontest
