#include "window/collectiongrid.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::TempDir;

// Writes an empty collection rooted at `root` to `index` and closes it.
void WriteEmptyIndex(const std::string& root, const std::string& index) {
  std::filesystem::create_directories(root);
  TCollec collec(root);
  ASSERT_TRUE(WriteIndexAs(collec, index));
}

size_t OpenCollections() {
  size_t count = 0;
  for (auto* link = Collections.First(); link != nullptr; link = link->Next()) ++count;
  return count;
}

TEST(CollectionGridTest, KeepsListedRowsAddsReadableOnesAndClosesTheRest) {
  TempDir dir;
  WriteEmptyIndex(dir.File("a"), dir.File("a.idx"));
  WriteEmptyIndex(dir.File("b"), dir.File("b.idx"));
  WriteEmptyIndex(dir.File("c"), dir.File("c.idx"));
  const size_t before = OpenCollections();

  std::vector<CollectionRow> rows;
  ApplyCollectionPaths(rows, {dir.File("a.idx"), dir.File("b.idx"), dir.File("missing.idx")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index_path, dir.File("a.idx"));
  EXPECT_EQ(rows[0].root, dir.File("a"));
  EXPECT_EQ(rows[1].index_path, dir.File("b.idx"));
  EXPECT_EQ(OpenCollections(), before + 2);

  // The next hunt lists b and c: a's row goes and its collection closes, b is kept as
  // it was (not read again), c is opened.
  ApplyCollectionPaths(rows, {dir.File("b.idx"), dir.File("c.idx")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index_path, dir.File("b.idx"));
  EXPECT_EQ(rows[1].index_path, dir.File("c.idx"));
  for (const CollectionRow& row : rows) EXPECT_EQ(row.mark, "");
  EXPECT_EQ(OpenCollections(), before + 2);
  EXPECT_EQ(FindCollectionByIndex(dir.File("a.idx")), nullptr);
  EXPECT_EQ(CollectionPaths(rows),
            (std::vector<std::string>{dir.File("b.idx"), dir.File("c.idx")}));

  ApplyCollectionPaths(rows, {});
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(OpenCollections(), before);
}

}  // namespace
}  // namespace glanoir
