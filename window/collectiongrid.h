// The rows of the main window's collection grid as plain data (column 0: mark, column 1:
// index path, column 2: root folder), and how a hunt file's list of index paths is
// applied to them: rows it lists stay, collections it adds are opened, the others close.
#pragma once

#include <string>
#include <vector>

namespace glanoir {

struct CollectionRow {
  std::string mark;
  std::string index_path;
  std::string root;
};

// Rows listed by `paths` (exact match on the index path) are kept; each other path is
// read as a collection index and, when that succeeds, appended as a row; rows not listed
// are removed and their open collection destroyed. Marks end cleared.
void ApplyCollectionPaths(std::vector<CollectionRow>& rows, const std::vector<std::string>& paths);

// The index paths of the rows, in row order (what a hunt file stores).
[[nodiscard]] std::vector<std::string> CollectionPaths(const std::vector<CollectionRow>& rows);

}  // namespace glanoir
