/*
 * Turns the stored images of a hunt's subtree into a collection and checks it against the
 * collections the caller lists. MatchHunt drives the work: MakeCollection walks the subtree and
 * adds an entry for each image file found on disk, then each listed collection that has signatures
 * is checked and its index written. Each entry carries its node, through which ShowFiled can
 * recolour the node and point it at the file's new path.
 */
#include "engine/huntcollection.h"

#include <sys/stat.h>

#include <cstdio>

#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/ansiext.h"

namespace glanoir {

void HuntWebNodes::ShowFiled(WebNode& handle, uint32_t colour, const std::string& path) {
  TWinHTTP& node = TWinHTTP::OfHandle(handle);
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
      // The width is a minimum: folder number 7 gives "007", while 1234 gives "1234".
      char folder[16];
      std::snprintf(folder, sizeof folder, "%03d", node.FolderNumber);
      const std::string name = SafeFileName(node.FilePrefix + LastPathSegment(node.Url));
      (void)AddFile(collection, folder, name, ClampedSize(static_cast<uint64_t>(info.st_size)),
                    &node);
    }
  }
  // Children are visited even when this node was not filed, because a page is never filed itself
  // but may have images below it.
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

const char* NotIndexedText() {
  return Tr("L'opération serait trop longue, veuillez l'indexer par la fonction corrélation",
            "too long operation, first index by correlation the collection");
}

const char* NotIndexedCaption() { return Tr("Collection non indexée", "Collection not indexed"); }

bool MatchHunt(TWinHTTP& node, const std::vector<TCollec*>& listed, int32_t interval,
               double threshold, const std::function<void(TCollec&)>& not_indexed) {
  // Declared before the hunt collection, which holds a pointer to it, so that it is destroyed
  // after it.
  HuntWebNodes web_nodes;
  std::unique_ptr<TCollec> hunt = MakeCollection(node, &web_nodes);
  if (threshold != 0) ComputeSignatures(*hunt, nullptr);
  bool ok = true;
  for (TCollec* collection : listed) {
    if (collection->SignatureSize == 0) {
      if (not_indexed) not_indexed(*collection);
      continue;
    }
    // A failure only turns the result false: the index is still written and the remaining
    // collections are still checked.
    if (!VerifyCollection(*hunt, *collection, interval, threshold)) ok = false;
    if (!WriteIndex(*collection, nullptr)) ok = false;
  }
  MainConsole.Print("%s", Tr("fin de vérification\n", "end of check\n"));
  return ok;
}

}  // namespace glanoir
