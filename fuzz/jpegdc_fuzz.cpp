// The DC-only JPEG scan against libjpeg on arbitrary bytes: whenever the scan takes a file,
// its picture must be the one libjpeg makes of it, byte for byte, from data libjpeg reads
// without a warning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/jpegcodec.h"

namespace {

using glanoir::DecodeOptions;
using glanoir::DecodeResult;

// Smaller than the program's cap so that each input runs quickly.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 18;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  DecodeOptions options;
  options.max_pixels = kFuzzMaxPixels;
  options.min_width = options.min_height = 1;  // 1/8 scale, where the scan may take the file
  const std::optional<DecodeResult> scan = glanoir::DecodeJpegByDcScan(bytes, options);
  if (!scan) return 0;
  const DecodeResult library = glanoir::DecodeJpegWithLibjpeg(bytes, options);
  Check(scan->picture.has_value() && !scan->partial && scan->error.empty());
  Check(library.picture.has_value() && !library.partial && library.error.empty());
  Check(*scan->picture == *library.picture);
  return 0;
}
