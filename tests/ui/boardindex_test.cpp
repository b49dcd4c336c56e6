// The index of a panel's tiles by horizontal position: what a paint or a click of a range
// finds, after tiles were added, moved and taken out.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ui/boardindex.h"

namespace glanoir {
namespace {

std::vector<uint64_t> Found(const TileIndex& index, int32_t left, int32_t right) {
  std::vector<uint64_t> ids;
  index.Query(left, right, ids);
  std::sort(ids.begin(), ids.end());
  return ids;
}

struct Tile {
  uint64_t id;
  int32_t left;
  int32_t width;
};

TEST(TileIndexTest, ARangeFindsEveryTileThatCrossesItAndEachOnce) {
  constexpr int32_t b = TileIndex::kBucketWidth;
  const Tile tiles[] = {
      {1, 0, 50},          // first bucket only
      {2, b - 10, 20},     // across the first two buckets
      {3, 5 * b, 1},       // one pixel
      {4, -3 * b, 2 * b},  // left of the origin (a panel scrolled)
      {5, 0, 100 * b},     // wider than a few buckets
      {6, 40 * b, 0},      // no width counts as one pixel
  };
  TileIndex index;
  std::vector<TileIndex::Place> places;
  for (const Tile& t : tiles) places.push_back(index.Add(t.id, t.left, t.width));

  struct Case {
    const char* what;
    int32_t left, right;
    std::vector<uint64_t> may_hold;  // a superset is allowed only through whole buckets
    std::vector<uint64_t> must_hold;
  };
  const Case cases[] = {
      {"the first pixels", 0, 10, {1, 2, 5}, {1, 5}},
      {"across the first border", b - 5, b + 5, {1, 2, 5}, {2, 5}},
      {"the one-pixel tile", 5 * b, 5 * b + 1, {3, 5}, {3, 5}},
      {"left of the origin", -2 * b, -b, {4, 5}, {4, 5}},
      {"far right, past everything narrow", 200 * b, 201 * b, {5}, {5}},
      {"the tile without width", 40 * b, 40 * b + 1, {5, 6}, {5, 6}},
      {"an empty range still holds the wide", 10, 10, {5}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint64_t> found = Found(index, c.left, c.right);
    EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
    for (const uint64_t id : c.must_hold) {
      EXPECT_TRUE(std::binary_search(found.begin(), found.end(), id)) << id;
    }
    for (const uint64_t id : found) {
      EXPECT_NE(std::find(c.may_hold.begin(), c.may_hold.end(), id), c.may_hold.end()) << id;
    }
  }

  // Moving a tile is taking it out and filing it again; out, no range finds it.
  index.Remove(2, places[1]);
  EXPECT_FALSE(places[1].filed);
  places[1] = index.Add(2, 7 * b, 10);
  EXPECT_EQ(Found(index, b - 5, b + 5), (std::vector<uint64_t>{1, 5}));  // 1 shares a bucket
  EXPECT_EQ(Found(index, 7 * b, 7 * b + 5), (std::vector<uint64_t>{2, 5}));
  index.Remove(5, places[4]);
  index.Remove(5, places[4]);  // twice does nothing
  EXPECT_EQ(Found(index, 200 * b, 201 * b), (std::vector<uint64_t>{}));
  for (size_t i = 0; i < places.size(); ++i) index.Remove(tiles[i].id, places[i]);
  EXPECT_TRUE(index.Empty());
}

TEST(TileIndexTest, ARowOfManyTilesAnswersARangeWithTheTilesInIt) {
  // A gallery row: 100 000 columns 50 pixels wide, one pixel apart.
  TileIndex index;
  constexpr int kTiles = 100000;
  for (int i = 0; i < kTiles; ++i) (void)index.Add(static_cast<uint64_t>(i), i * 51, 50);
  std::vector<uint64_t> ids;
  index.Query(51 * 50000, 51 * 50000 + 1600, ids);
  std::sort(ids.begin(), ids.end());
  ASSERT_FALSE(ids.empty());
  // What a 1600-pixel view holds, give or take the bucket at each end.
  EXPECT_LE(ids.size(), 1600u / 51 + 2 * (TileIndex::kBucketWidth / 51 + 1));
  for (uint64_t id = 50000; id <= 50000 + 1600 / 51; ++id) {
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), id)) << id;
  }
}

}  // namespace
}  // namespace glanoir
