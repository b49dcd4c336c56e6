// Fuzzes the mask walk and the number padding of renaming. The input is a path, a source
// mask and a destination mask, one a line. A walk keeps the folder; a pair of equal masks
// (or a destination of only stars as many as the source's) gives back the path itself; a
// padded name has its number at the width asked for and gives the name back without the
// zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/ansiext.h"
#include "window/renaming.h"

namespace {

std::string_view NextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glanoir;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view path = NextLine(rest);
  const std::string_view source = NextLine(rest);
  const std::string_view destination = NextLine(rest);
  const PathParts parts = SplitPath(path);

  const MaskResult result = ApplyMasks(path, source, destination);
  if (result.fit == MaskFit::kFits &&
      result.path.compare(0, parts.folder.size(), parts.folder) != 0) {
    std::abort();
  }
  if (result.fit != MaskFit::kFits && !result.path.empty()) std::abort();
  const MaskResult same = ApplyMasks(path, source, source);
  if (same.fit == MaskFit::kTooManyStars) std::abort();
  if (same.fit == MaskFit::kFits && same.path != path) std::abort();
  const std::string stars(MaskLiterals(source).size() - 1, '*');
  const MaskResult kept = ApplyMasks(path, source, stars);
  if (kept.fit != same.fit || kept.path != same.path) std::abort();

  const size_t width = size % 64;
  const NameNumber number = FirstNumber(parts.name);
  const std::string padded = PadNumber(parts.name, width);
  if (number.width == 0 || number.width >= width) {
    if (padded != parts.name) std::abort();
  } else {
    const NameNumber after = FirstNumber(padded);
    if (after.start != number.start || after.width != width) std::abort();
    if (std::string(padded).erase(number.start, width - number.width) != parts.name) std::abort();
  }
  return 0;
}
