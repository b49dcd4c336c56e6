// The collection index reader on arbitrary bytes: never a crash, a hang or a huge
// allocation, and whatever reads back whole writes back and reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "collections/collectionindex.h"
#include "support/console.h"
#include "support/consoleviews.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glanoir;
  static MemoryPlainView quiet(1);  // keeps one line: the messages cost nothing
  static const bool attached = (MainConsole.AttachMemo(&quiet), true);
  (void)attached;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TCollec collec;
  if (!ReadIndexBytes(collec, bytes, "fuzz.idx")) return 0;
  const std::string written = IndexBytes(collec);
  TCollec again;
  if (!ReadIndexBytes(again, written, "again.idx") || IndexBytes(again) != written) {
    __builtin_trap();
  }
  return 0;
}
