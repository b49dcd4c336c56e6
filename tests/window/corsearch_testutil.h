// Generated collections for the correlation search: sets of small files on disk, each
// item given a signature drawn from a seed, so that which pairs are alike is chosen by the
// test (equal seeds: the same picture; seed 0: a uniform picture).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "similarity/bmp.h"

namespace glanoir::testing {

struct GenItem {
  int number = 0;
  std::uint32_t seed = 0;  // 0: uniform signature
  int bytes = 10;          // size of the file
};
struct GenSet {
  std::string sub_folder;
  std::string prefix;
  std::vector<GenItem> items;
};

// 300 signature bytes from the seed: random pixels, or one grey for seed 0.
TBmp SeededSignature(std::uint32_t seed);

// A collection rooted at `root` (made), index path `root`/../index.col, signatures kept
// (SignatureSize 10). Files are named prefix + number + ".jpg".
std::unique_ptr<TCollec> MakeCollection(const std::string& root, const std::vector<GenSet>& sets);

// "prefix+number" of an item, e.g. "a3"; "-" for none.
std::string Name(const TSerieItem* item);

}  // namespace glanoir::testing
