/*
 * Keeps tile ids in hash buckets by horizontal position and answers range queries from the buckets
 * the range touches. Add returns the Place that Remove later needs, so the caller must keep it
 * with the tile and remove the tile before filing it anew. Tiles over too many buckets go to wide_
 * instead, which Query copies whole.
 */
#include "ui/boardindex.h"

#include <algorithm>

namespace glanoir {

namespace {

void EraseOne(std::vector<uint64_t>& ids, uint64_t id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found == ids.end()) return;
  // Order does not matter: the last one takes its place.
  *found = ids.back();
  ids.pop_back();
}

}  // namespace

// With 256-wide buckets, 255 gives 0, 256 gives 1, -1 and -256 give -1, and -257 gives -2.
int32_t TileIndex::BucketOf(int64_t x) {
  // Rounds towards minus infinity, so that negative positions keep their own buckets.
  return static_cast<int32_t>(x >= 0 ? x / kBucketWidth : -((-x - 1) / kBucketWidth) - 1);
}

TileIndex::Place TileIndex::Add(uint64_t id, int32_t left, int32_t width) {
  Place place;
  place.filed = true;
  // 64-bit, so that a tile near the top of the int32 range does not overflow.
  const int64_t right = int64_t{left} + std::max(width, 1);  // exclusive
  place.first = BucketOf(left);
  place.last = BucketOf(right - 1);
  if (int64_t{place.last} - place.first + 1 > kMaxBuckets) {
    place.wide = true;
    wide_.push_back(id);
    return place;
  }
  for (int32_t b = place.first; b <= place.last; ++b) buckets_[b].push_back(id);
  return place;
}

void TileIndex::Remove(uint64_t id, Place& place) {
  if (!place.filed) return;
  if (place.wide) {
    EraseOne(wide_, id);
  } else {
    for (int32_t b = place.first; b <= place.last; ++b) {
      const auto bucket = buckets_.find(b);
      if (bucket == buckets_.end()) continue;
      EraseOne(bucket->second, id);
      if (bucket->second.empty()) buckets_.erase(bucket);
    }
  }
  place = {};
}

// Appends to `into` without clearing it; duplicates are dropped only among the ids taken from
// buckets here. An empty range still yields the wide tiles.
void TileIndex::Query(int32_t left, int32_t right, std::vector<uint64_t>& into) const {
  into.insert(into.end(), wide_.begin(), wide_.end());
  if (right <= left) return;
  const int32_t first = BucketOf(left);
  const int32_t last = BucketOf(int64_t{right} - 1);
  const size_t start = into.size();
  for (int64_t b = first; b <= last; ++b) {
    const auto bucket = buckets_.find(static_cast<int32_t>(b));
    if (bucket == buckets_.end()) continue;
    into.insert(into.end(), bucket->second.begin(), bucket->second.end());
  }
  // A tile over several buckets came once from each.
  if (last > first) {
    std::sort(into.begin() + static_cast<std::ptrdiff_t>(start), into.end());
    into.erase(std::unique(into.begin() + static_cast<std::ptrdiff_t>(start), into.end()),
               into.end());
  }
}

}  // namespace glanoir
