// Where the shown tiles of one panel are, by horizontal position: a row of a gallery page
// holds a tile per picture (tens of thousands), of which a paint or a click wants only the
// few that cross a range of x. Tiles are filed in fixed-width buckets; a tile wider than a
// few buckets (a row panel on the board panel, a long caption) sits in a short list that
// every query reads. Adding, moving and removing a tile cost a few buckets, whatever the
// number of tiles.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace glanoir {

class TileIndex {
 public:
  static constexpr int32_t kBucketWidth = 256;
  static constexpr int64_t kMaxBuckets = 16;  // wider tiles go to the short list

  // Where a tile was filed, so that it can be taken out again.
  struct Place {
    bool filed = false;
    bool wide = false;
    int32_t first = 0;  // buckets first..last
    int32_t last = 0;
  };

  // Files the tile covering [left, left + width) (a width below 1 counts as 1).
  [[nodiscard]] Place Add(uint64_t id, int32_t left, int32_t width);
  void Remove(uint64_t id, Place& place);
  // Every tile that may cross [left, right), each once, in no particular order.
  void Query(int32_t left, int32_t right, std::vector<uint64_t>& into) const;
  [[nodiscard]] bool Empty() const { return buckets_.empty() && wide_.empty(); }

 private:
  static int32_t BucketOf(int64_t x);

  std::unordered_map<int32_t, std::vector<uint64_t>> buckets_;
  std::vector<uint64_t> wide_;
};

}  // namespace glanoir
