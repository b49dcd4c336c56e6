// The hunt seen as a collection: the stored images of a subtree, filed into sets by
// storage folder and file-name prefix, each item remembering its node so that the node
// shows where its file went when the collection moves or deletes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "collections/collection.h"
#include "collections/ports.h"

namespace glanoir {

class TWinHTTP;

// What a collection does to the nodes of its items: the node and its subtree take the
// colour, its Url becomes the file's path, and the board shows it again.
class HuntWebNodes : public WebNodePort {
 public:
  void ShowFiled(WebNode& node, uint32_t colour, const std::string& path) override;
};

// A collection rooted at the destination folder, without index path, holding every image
// of the subtree (depth 2 or more) that is green, not in the bin and whose file exists,
// under the sub-folder "%03d" of its folder number and its stored file name. The caller
// owns it; `web_nodes` (which must outlive it) is told of every image it files.
std::unique_ptr<TCollec> MakeCollection(TWinHTTP& node, WebNodePort* web_nodes);

// Files the stored images of the node's subtree into the listed collections, in order
// ("find exact" with threshold 0, "find similar" above): images a collection already
// holds are deleted and their nodes turn grey, the rest of their sets move into the sets
// where the copies were found and their nodes turn yellow; each consulted collection's
// index is written. A collection without stored signatures is skipped: `not_indexed` is
// told (the window shows a message box). False when a check or a write failed.
bool MatchHunt(TWinHTTP& node, const std::vector<TCollec*>& listed, int32_t interval,
               double threshold, const std::function<void(TCollec&)>& not_indexed);

// The warning about a collection without signatures, in the current language.
const char* NotIndexedText();
const char* NotIndexedCaption();

}  // namespace glanoir
