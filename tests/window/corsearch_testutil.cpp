/*
 * Builds the collections the correlation search tests run on. For each item a small file is
 * written and filed with AddFile, and then its signature is overwritten with bytes generated from
 * the item's seed, so the file contents never decide which pairs are alike.
 */
#include "tests/window/corsearch_testutil.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/common/tempdir.h"

namespace glanoir::testing {

TBmp SeededSignature(std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(TBmp::kBytes, 128);
  if (seed != 0) {
    // The standard fixes the output sequence of std::mt19937, so equal seeds give equal signatures
    // with any standard library.
    std::mt19937 random(seed);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 256);
  }
  TBmp signature;
  signature.Assign(bytes);
  return signature;
}

std::unique_ptr<TCollec> MakeCollection(const std::string& root, const std::vector<GenSet>& sets) {
  auto collec = std::make_unique<TCollec>();
  collec->Root = root;
  collec->IndexPath = std::filesystem::path(root).parent_path() / "index.col";
  for (const GenSet& set : sets) {
    const std::string folder = set.sub_folder.empty() ? root : root + "/" + set.sub_folder;
    std::filesystem::create_directories(folder);
    for (const GenItem& item : set.items) {
      const std::string name = set.prefix + std::to_string(item.number) + ".jpg";
      // Content differs per file, so that no two are exact copies.
      std::string content = name + std::string(static_cast<std::size_t>(item.bytes), 'x');
      // Cut to the exact size given to AddFile. For a1.jpg and 10 bytes, the 16 characters become
      // "a1.jpgxxxx"; a size shorter than the name cuts the name itself.
      content.resize(static_cast<std::size_t>(item.bytes));
      WriteFile(folder + "/" + name, content);
      TSerieItem* added = AddFile(*collec, set.sub_folder, name, item.bytes, nullptr);
      if (added == nullptr) throw std::runtime_error("not filed: " + name);
      added->Signature = SeededSignature(item.seed);
    }
  }
  // Kept only now, so that filing decoded none of the files (they hold no picture).
  collec->SignatureSize = 10;
  ComputeWritable(*collec);
  return collec;
}

std::string Name(const TSerieItem* item) {
  if (item == nullptr) return "-";
  const TSerie* set = item->Set();
  return (set != nullptr ? set->Prefix : std::string("?")) + std::to_string(item->Number);
}

}  // namespace glanoir::testing
