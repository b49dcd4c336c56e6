// Fuzzes the node list reader of hunt files: the first byte picks the file version, the
// rest is the list. Any input must give a tree or a clean failure, and a tree that was
// read must write and read back the same.
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"

namespace {

// Pages make numbered folders as they are read; they go to one scratch folder, and
// destroying a page removes its (empty) folder again. The path lives in a plain array so
// that the clean-up at exit does not outlive it.
char scratch_path[4096];

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_path, ignored);
}

const char* Scratch() {
  if (scratch_path[0] == '\0') {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "glanoir-fuzz-XXXXXX").string();
    std::snprintf(scratch_path, sizeof scratch_path, "%s", pattern.c_str());
    if (mkdtemp(scratch_path) == nullptr) abort();
    std::atexit(RemoveScratch);
  }
  return scratch_path;
}

std::string Describe(const glanoir::TWinHTTP& node) {
  std::string out;
  for (glanoir::TWinHTTP* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) {
    out += c->Url + '\1' + c->ThumbnailUrl + '\1' + c->PageText + '\1' +
           std::to_string(c->FolderNumber) + '\1' + c->FilePrefix + '\1' +
           std::to_string(c->IsPage) + '\1' + c->LinkText + '\1' + std::to_string(c->Colour) +
           '\2' + Describe(*c) + '\3';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int version = 1 + data[0] % 8;
  glanoir::HuntSettings settings;
  settings.destination_folder = Scratch();
  glanoir::CommandLock lock;
  const glanoir::CommandLockHold hold(&lock);  // one thread: the tree changes under its lock
  glanoir::HuntTree tree(settings, lock);
  glanoir::TWinHTTP& root = tree.MakeRoot();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const bool ok = glanoir::ReadNodeList(root, in, version);
  if (ok && version >= 6) {
    std::stringstream again;
    if (!glanoir::WriteNodeList(root, again)) abort();
    glanoir::HuntTree copy_tree(settings, lock);
    glanoir::TWinHTTP& copy = copy_tree.MakeRoot();
    if (!glanoir::ReadNodeList(copy, again, 8)) abort();
    if (Describe(copy) != Describe(root)) abort();
  }
  // The window reads aside first: the same bytes give the same nodes, a read that fails
  // leaves the tree as it was, and one that succeeds is adopted as it was read.
  const std::string in_place = Describe(root);
  std::unique_ptr<glanoir::TWinHTTP> aside = tree.MakeDetachedRoot();
  std::istringstream aside_in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (glanoir::ReadNodeList(*aside, aside_in, version) != ok) abort();
  if (Describe(*aside) != in_place) abort();
  if (ok) tree.AdoptPages(*aside);
  aside.reset();
  if (Describe(root) != in_place) abort();
  return 0;
}
