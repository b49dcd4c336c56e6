// Building a collection from its folder tree, and refreshing it against the disk.
// Folder entries are taken in byte order of their names, so two builds of one tree file
// the same sets in the same order; links to folders are never followed. Digests (and
// signatures) are computed on worker threads ahead of the filing, which runs on the
// calling thread in the order of a sequential build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collections/collection.h"

namespace glanoir {

// Longest remainder of an extension list that is looked at.
inline constexpr size_t kMaxExtensionListRest = 1000;

// The wildcard pieces of an extension list such as ".jpg,.jpeg,": an empty list is ".*";
// an empty piece ends the list.
[[nodiscard]] std::vector<std::string> ExtensionPieces(std::string_view list);

// Whether `name` matches "*" followed by `piece` (wildcards "*" and "?", ASCII letter
// case ignored); ".*" matches every name.
[[nodiscard]] bool MatchesPiece(std::string_view name, std::string_view piece);

// Root becomes `root` (trailing "/" removed) and every matching file that is not hidden is
// filed (AddFile), each folder's files before its sub-folders; "_vti_cnf" folders are
// skipped. `workers` 0 uses one worker per processor, 1 computes everything on the calling
// thread; the result does not depend on it. With `progress`, its maximum becomes the number
// of files to file and it advances once per file filed.
void Build(TCollec& collec, const std::string& root, std::string_view extensions,
           unsigned workers = 0, ProgressPort* progress = nullptr);

// Drops the items whose file vanished, turned hidden or changed size, then the sets left
// empty, rebuilds the digest index and builds again to file the new files.
void Refresh(TCollec& collec, std::string_view extensions, unsigned workers = 0);

}  // namespace glanoir
