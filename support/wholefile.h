// The whole content of a file, or of standard input, read in one piece: a regular file
// is read at its size into one block (no growing copies), anything else (a pipe, a
// terminal) into a block that grows geometrically.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace glanoir {

class WholeFile {
 public:
  // Reads `path`, or standard input when `path` is "-". False when the file cannot be
  // opened or a read fails (errno says why); the content then is empty. A file that
  // grows or shrinks while it is read gives what the reads returned.
  [[nodiscard]] bool Read(const std::string& path);

  [[nodiscard]] std::string_view Text() const { return {data_.get(), size_}; }

 private:
  // Reads descriptor `fd` to its end, expecting about `expected` bytes.
  [[nodiscard]] bool ReadAll(int fd, size_t expected);
  void Reserve(size_t capacity);

  std::unique_ptr<char[]> data_;  // not zeroed: only the first size_ bytes are ever read
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace glanoir
