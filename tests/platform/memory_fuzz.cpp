// Any text is either a meminfo text or refused; the gauge of what parses stays in range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/memorystatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<glanoir::MemoryStatus> status =
      glanoir::ParseMemInfo(std::string_view(reinterpret_cast<const char*>(data), size));
  if (status && glanoir::FreeMemoryGauge(*status).percent > 100) __builtin_trap();
  return 0;
}
