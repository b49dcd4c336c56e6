// The one owner of C files: closed when the owner goes, whatever the way out.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace glanoir {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen, owned; null when the file cannot be opened.
inline UniqueFile OpenFile(const std::string& path, const char* mode) {
  return UniqueFile(std::fopen(path.c_str(), mode));
}

}  // namespace glanoir
