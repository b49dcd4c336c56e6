// Fuzzes the decoding of a dropped uri-list: any bytes give local paths that are absolute
// and hold no NUL byte, and every line that is not a comment or blank is either a path or
// a refused address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window/filesdropuris.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const glanoir::DroppedUris dropped = glanoir::DecodeUriList(text, "atelier");
  for (const std::string& path : dropped.files) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) std::abort();
  }
  size_t lines = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') ++lines;
  }
  if (dropped.files.size() + dropped.refused.size() != lines) std::abort();
  return 0;
}
