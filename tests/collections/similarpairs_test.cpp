// FindSimilarPairs: the pairs and the order of a walk of the triangle row by row sorted
// stably by score, whatever the number of threads, with progress on the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "collections/similarsearch.h"
#include "tests/similarity/signature_samples.h"

namespace glanoir {
namespace {

using signaturetest::Channel;
using signaturetest::ConstantChannel;
using signaturetest::MakeSignature;
using signaturetest::RandomChannel;
using signaturetest::WithCoefficient;

// Row by row, each row's later signatures in one CorrelateMany call, then sorted stably by
// score: the order `glanoir-cli collection pairs` has always printed.
std::vector<SimilarPair> RowByRow(const std::vector<PreparedSignature>& signatures,
                                  double threshold) {
  std::vector<SimilarPair> pairs;
  std::vector<double> scores(signatures.size());
  for (std::size_t a = 0; a < signatures.size(); ++a) {
    const std::span<const PreparedSignature> rest = std::span(signatures).subspan(a + 1);
    CorrelateMany(signatures[a], rest, threshold, scores);
    for (std::size_t k = 0; k < rest.size(); ++k) {
      if (scores[k] > threshold) pairs.push_back({scores[k], a, a + 1 + k});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SimilarPair& x, const SimilarPair& y) { return x.score > y.score; });
  return pairs;
}

// `count` signatures: groups of near copies and exact copies (equal scores), uniform ones
// (1.0 with anything), forms without signature, and unrelated pictures.
std::vector<PreparedSignature> Signatures(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<PreparedSignature> out;
  while (out.size() < count) {
    const Channel blue = RandomChannel(random);
    const Channel green = RandomChannel(random);
    const Channel red = RandomChannel(random);
    const TBmp picture = MakeSignature(blue, green, red);
    switch (random() % 6) {
      case 0:
        out.emplace_back(picture);
        out.emplace_back(picture);
        break;
      case 1:
        for (const double r : {0.95, 0.97, 0.99}) {
          out.emplace_back(MakeSignature(WithCoefficient(blue, RandomChannel(random), r),
                                         WithCoefficient(green, RandomChannel(random), r),
                                         WithCoefficient(red, RandomChannel(random), r)));
        }
        break;
      case 2:
        out.emplace_back(MakeSignature(ConstantChannel(9), ConstantChannel(9), ConstantChannel(9)));
        break;
      case 3:
        out.emplace_back();
        break;
      default:
        out.emplace_back(picture);
    }
  }
  out.resize(count);
  // Copies far apart as well as side by side.
  if (count > 10) std::swap(out[1], out[count - 2]);
  return out;
}

bool Same(const std::vector<SimilarPair>& x, const std::vector<SimilarPair>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const SimilarPair& p, const SimilarPair& q) {
                      return p.score == q.score && p.a == q.a && p.b == q.b;
                    });
}

class CountingProgress : public ProgressPort {
 public:
  void SetMaximum(int maximum) override {
    maximum_ = maximum;
    position_ = 0;
    CheckThread();
  }
  void Advance() override {
    ++position_;
    CheckThread();
  }
  int maximum_ = -1;
  int position_ = 0;
  bool other_thread_ = false;

 private:
  void CheckThread() { other_thread_ |= std::this_thread::get_id() != owner_; }
  std::thread::id owner_ = std::this_thread::get_id();
};

struct PairsCase {
  std::size_t count;
  double threshold;
};

TEST(FindSimilarPairsTest, SamePairsInTheSameOrderAsRowByRowOnAnyNumberOfThreads) {
  // Sizes about the blocks of rows and columns the search shares out (32 and 1024).
  const PairsCase cases[] = {
      {0, 0.9},    {1, 0.9},   {2, -1.0},
      {33, 0.9},   {33, 0.0},  {1100, 0.9},
      {300, -1.0}, {300, 1.0}, {300, std::numeric_limits<double>::quiet_NaN()}};
  for (const PairsCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.count) + " signatures, threshold " +
                 std::to_string(row.threshold));
    const std::vector<PreparedSignature> signatures =
        Signatures(row.count, static_cast<unsigned>(row.count));
    const std::vector<SimilarPair> expected = RowByRow(signatures, row.threshold);
    if (row.count >= 33 && !std::isnan(row.threshold) && row.threshold < 1.0) {
      ASSERT_FALSE(expected.empty()) << "the case must have pairs to order";
    }
    for (const SearchThreads threads :
         {SearchThreads{1, 1}, SearchThreads{2, 1}, SearchThreads{3, 1}, SearchThreads{7, 1},
          SearchThreads{}}) {
      SCOPED_TRACE("threads " + std::to_string(threads.count));
      CountingProgress progress;
      const std::vector<SimilarPair> found =
          FindSimilarPairs(signatures, row.threshold, threads, &progress);
      EXPECT_EQ(found.size(), expected.size());
      EXPECT_TRUE(Same(found, expected));
      EXPECT_EQ(progress.maximum_, static_cast<int>(row.count));
      EXPECT_EQ(progress.position_, static_cast<int>(row.count));
      EXPECT_FALSE(progress.other_thread_) << "progress only on the calling thread";
    }
  }
}

}  // namespace
}  // namespace glanoir
