// The node list of hunt files: a node's children, each as a record followed by its own
// children list. Version 6 and later mark each record with a byte 1 and end the list with
// a byte 0; version 5 and earlier start the list with a record count; version 1 and
// earlier have no link text.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>

namespace glanoir {

class TWinHTTP;

// Position and maximum of a progress bar.
using NodeListProgress = std::function<void(size_t position, size_t maximum)>;

// The deepest list nesting a reader accepts; real hunts are a few levels deep.
inline constexpr int kMaxNodeListNesting = 32;
// The largest thumbnail a reader accepts.
inline constexpr int32_t kMaxThumbnailBytes = 16 << 20;

// Writes the children of the node that are not in the bin; true when every write was
// complete. The progress (if any) follows the node's children.
[[nodiscard]] bool WriteNodeList(const TWinHTTP& node, std::ostream& stream,
                                 const NodeListProgress& progress = {});

// Told of each node built, with the size of its stored thumbnail data.
using NodeListObserver = std::function<void(TWinHTTP& node, size_t thumbnail_bytes)>;

// Reads a children list of the given file version and builds the nodes under the node.
// Stops at the first failed read or at the end of the list; nodes already built stay.
// True when everything read succeeded.
[[nodiscard]] bool ReadNodeList(TWinHTTP& node, std::istream& stream, int version,
                                const NodeListProgress& progress = {},
                                const NodeListObserver& observer = {});

}  // namespace glanoir
