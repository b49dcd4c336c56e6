/*
 * Brings the grid's rows into line with a list of index paths by marking, opening and closing, so
 * that collections already open are kept and not read again.
 */
#include "window/collectiongrid.h"

#include <memory>

#include "collections/collection.h"
#include "collections/collectionindex.h"

namespace glanoir {
namespace {

constexpr char kMarked = 'c';

}  // namespace

void ApplyCollectionPaths(std::vector<CollectionRow>& rows, const std::vector<std::string>& paths) {
  for (CollectionRow& row : rows) row.mark.assign(1, kMarked);
  for (const std::string& path : paths) {
    bool listed = false;
    for (CollectionRow& row : rows) {
      if (row.index_path == path) {
        row.mark.clear();
        listed = true;
      }
    }
    if (listed) continue;
    // A collection lives in the global list once made; it leaves it when destroyed.
    auto collec = std::make_unique<TCollec>();
    if (!ReadIndexFrom(*collec, path)) continue;
    rows.push_back({"", path, collec->Root});
    (void)collec.release();
  }
  // With rows a, b, c and paths b, d, the passes above leave a and c marked and append d if its
  // index can be read. This one closes a and c, leaving b, d. Erase already returns the next row.
  for (auto row = rows.begin(); row != rows.end();) {
    if (row->mark.empty()) {
      ++row;
      continue;
    }
    std::unique_ptr<TCollec> closing(FindCollectionByIndex(row->index_path));
    row = rows.erase(row);
  }
}

std::vector<std::string> CollectionPaths(const std::vector<CollectionRow>& rows) {
  std::vector<std::string> paths;
  paths.reserve(rows.size());
  for (const CollectionRow& row : rows) paths.push_back(row.index_path);
  return paths;
}

}  // namespace glanoir
