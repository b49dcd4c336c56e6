#include "engine/huntcollection.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/objhttp.h"
#include "support/ansiext.h"

namespace glanoir {

void HuntWebNodes::ShowFiled(TWinHTTP& node, uint32_t colour, const std::string& path) {
  SetColourTree(node, colour);
  node.Url = path;
  if (node.Tree().board != nullptr) node.Tree().board->LayoutFrom(&node);
}

namespace {

void FileStoredImages(TWinHTTP& node, TCollec& collection) {
  if (node.Depth >= 2 && !node.IsPage && node.Colour == kStateLoaded && !node.InBin) {
    const std::string path = node.LocalPath();
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "%03d", node.FolderNumber);
      const std::string name = SafeFileName(node.FilePrefix + LastPathSegment(node.Url));
      (void)AddFile(collection, folder, name, ClampedSize(static_cast<uint64_t>(info.st_size)),
                    &node);
    }
  }
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    FileStoredImages(*child, collection);
  }
}

}  // namespace

std::unique_ptr<TCollec> MakeCollection(TWinHTTP& node, WebNodePort* web_nodes) {
  auto collection = std::make_unique<TCollec>(node.Tree().Settings().destination_folder);
  collection->WebNodes = web_nodes;
  FileStoredImages(node, *collection);
  return collection;
}

}  // namespace glanoir
