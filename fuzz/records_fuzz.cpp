// Fuzzes the length-prefixed string readers: any bytes must give either a text
// that writes back as the same record prefix, or a clean failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/fileuti.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::istringstream in(bytes);
  std::string from_stream;
  std::vector<std::string> texts;
  while (glanoir::ReadStreamString(in, from_stream)) texts.push_back(from_stream);
  if (!from_stream.empty()) std::abort();  // a failed read leaves an empty text

  std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), size == 0 ? 1 : size, "rb");
  if (file == nullptr) return 0;
  if (size == 0) std::fgetc(file);  // fmemopen needs a size of at least one
  std::string from_file;
  size_t index = 0;
  while (glanoir::ReadFileString(file, from_file)) {
    if (index >= texts.size() || texts[index] != from_file) std::abort();
    ++index;
  }
  std::fclose(file);
  if (index != texts.size()) std::abort();

  for (const std::string& text : texts) {
    std::ostringstream out;
    if (!glanoir::WriteStreamString(out, text)) std::abort();
    std::istringstream back(out.str());
    std::string again;
    if (!glanoir::ReadStreamString(back, again) || again != text) std::abort();
  }
  return 0;
}
