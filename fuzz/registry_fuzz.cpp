// Fuzzes the hive parser: any bytes must parse without a crash, and what was parsed must
// format to a text that parses cleanly back to the same text (when that text is within
// the cap of a file: the registry never writes a longer one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t bad_lines = 0;
  const glanoir::HiveData hive = glanoir::HiveData::Parse(bytes, bad_lines);
  const std::string text = hive.Format();
  if (text.size() > glanoir::HiveData::kMaxFileBytes) return 0;
  size_t again_bad = 0;
  const glanoir::HiveData again = glanoir::HiveData::Parse(text, again_bad);
  if (again_bad != 0 || again.KeyCount() != hive.KeyCount() || again.Format() != text) {
    std::abort();
  }
  return 0;
}
