// FindSimilarPairs: the pairs and the order of a walk of the triangle row by row sorted
// stably by score, whatever the number of threads, with progress on the calling thread;
// ForEachSimilarPair: the same whatever its memory budget, and a temporary file that
// cannot be made or written stops it with a failure, leaving no file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "collections/similarsearch.h"
#include "tests/common/tempdir.h"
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
  // One buffer sized for the longest row serves all rows. Later rows are shorter, so entries past
  // rest.size() are left over from earlier rows and must not be read.
  std::vector<double> scores(signatures.size());
  for (std::size_t a = 0; a < signatures.size(); ++a) {
    // Starting at a + 1 visits each pair once and never pairs a signature with itself. For the
    // last row the span is empty, which subspan allows.
    const std::span<const PreparedSignature> rest = std::span(signatures).subspan(a + 1);
    CorrelateMany(signatures[a], rest, threshold, scores);
    for (std::size_t k = 0; k < rest.size(); ++k) {
      // The comparison is strict, so a score equal to the threshold is left out, and a NaN
      // threshold lets nothing through. k counts from the start of the row's rest: a = 2 and k = 0
      // give b = 3.
      if (scores[k] > threshold) pairs.push_back({scores[k], a, a + 1 + k});
    }
  }
  // The pairs were added by rising a and then rising b, and a stable sort keeps that order among
  // equal scores: (0, 3) stays before (1, 2) when both score 1.0. An unstable sort would make the
  // expected order arbitrary.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SimilarPair& x, const SimilarPair& y) { return x.score > y.score; });
  return pairs;
}

// `count` signatures: groups of near copies and exact copies (equal scores), uniform ones
// (1.0 with anything), forms without signature, and unrelated pictures.
std::vector<PreparedSignature> Signatures(std::size_t count, unsigned seed) {
  // A fixed seed makes the sequence repeatable. The tests compute their expected pairs from these
  // same signatures, so they do not depend on particular pictures.
  std::mt19937 random(seed);
  std::vector<PreparedSignature> out;
  while (out.size() < count) {
    const Channel blue = RandomChannel(random);
    const Channel green = RandomChannel(random);
    const Channel red = RandomChannel(random);
    const TBmp picture = MakeSignature(blue, green, red);
    // Two of the six values fall to the default, so about a third of the rounds add a single
    // unrelated picture.
    switch (random() % 6) {
      case 0:
        out.emplace_back(picture);
        out.emplace_back(picture);
        break;
      case 1:
        // The three share a base but have noise of their own, so they are close to one another and
        // to the base without being equal.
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
  // A round can add up to three signatures and so overshoot: for a count of 1, a first round of
  // near copies makes three, of which two are dropped here.
  out.resize(count);
  // Copies far apart as well as side by side.
  if (count > 10) std::swap(out[1], out[count - 2]);
  return out;
}

// Also false when the lengths differ, because both ends are given to std::equal.
bool Same(const std::vector<SimilarPair>& x, const std::vector<SimilarPair>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const SimilarPair& p, const SimilarPair& q) {
                      // Scores are compared without a tolerance: splitting the work among threads
                      // or spilling it to disk must not change a single bit of them.
                      return p.score == q.score && p.a == q.a && p.b == q.b;
                    });
}

class CountingProgress : public ProgressPort {
 public:
  // Restarts the count, so position_ holds only the steps made since the last maximum was set.
  void SetMaximum(int maximum) override {
    maximum_ = maximum;
    position_ = 0;
    CheckThread();
  }
  void Advance() override {
    ++position_;
    CheckThread();
  }
  // Starts at -1 so that a search of no signatures, which must still announce a maximum of 0, can
  // be told from one that never calls SetMaximum.
  int maximum_ = -1;
  int position_ = 0;
  bool other_thread_ = false;

 private:
  // The flag is only ever raised, so one call from a foreign thread is remembered to the end of
  // the search.
  void CheckThread() { other_thread_ |= std::this_thread::get_id() != owner_; }
  // Taken when the object is built, so the object must be created on the thread that will call the
  // search.
  std::thread::id owner_ = std::this_thread::get_id();
};

struct PairsCase {
  std::size_t count;
  double threshold;
};

// RowByRow gives the reference, and each number of threads must reproduce it exactly, including
// the order of equal scores. The sizes 33 and 1100 lie just past a block boundary, so that a short
// last block is searched too.
TEST(FindSimilarPairsTest, SamePairsInTheSameOrderAsRowByRowOnAnyNumberOfThreads) {
  // Sizes about the blocks of rows and columns the search shares out (32 and 1024).
  const PairsCase cases[] = {
      {0, 0.9},    {1, 0.9},   {2, -1.0},
      {33, 0.9},   {33, 0.0},  {1100, 0.9},
      {300, -1.0}, {300, 1.0}, {300, std::numeric_limits<double>::quiet_NaN()}};
  for (const PairsCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.count) + " signatures, threshold " +
                 std::to_string(row.threshold));
    // The count is also the seed, so cases of the same size search the same signatures and differ
    // only in their threshold.
    const std::vector<PreparedSignature> signatures =
        Signatures(row.count, static_cast<unsigned>(row.count));
    const std::vector<SimilarPair> expected = RowByRow(signatures, row.threshold);
    // Guards against a comparison of two empty lists that would pass without testing the order.
    // The smallest cases, the NaN threshold and the threshold 1.0 may rightly have no pairs.
    if (row.count >= 33 && !std::isnan(row.threshold) && row.threshold < 1.0) {
      ASSERT_FALSE(expected.empty()) << "the case must have pairs to order";
    }
    for (const SearchThreads threads :
         {SearchThreads{1, 1}, SearchThreads{2, 1}, SearchThreads{3, 1}, SearchThreads{7, 1},
          SearchThreads{}}) {
      SCOPED_TRACE("threads " + std::to_string(threads.count));
      // A new counter for each run, so that steps left from the run before cannot hide missing
      // ones.
      CountingProgress progress;
      const std::vector<SimilarPair> found =
          FindSimilarPairs(signatures, row.threshold, threads, &progress);
      EXPECT_EQ(found.size(), expected.size());
      EXPECT_TRUE(Same(found, expected));
      // Progress is counted in signatures, not pairs: 33 signatures make 33 steps although they
      // form 528 pairs.
      EXPECT_EQ(progress.maximum_, static_cast<int>(row.count));
      EXPECT_EQ(progress.position_, static_cast<int>(row.count));
      EXPECT_FALSE(progress.other_thread_) << "progress only on the calling thread";
    }
  }
}

// `count` variants of one picture, so that most pairs score above 0.9, each a little apart
// from the others and some exact copies of the one before (equal scores).
std::vector<PreparedSignature> AllAlike(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const Channel blue = RandomChannel(random);
  const Channel green = RandomChannel(random);
  const Channel red = RandomChannel(random);
  // Two variants made with coefficients r and s correlate at about r times s. Even at the low end,
  // 0.96 times 0.96 is about 0.92, which is still above the 0.9 the tests use.
  std::uniform_real_distribution<double> closeness(0.96, 0.999);
  std::vector<TBmp> pictures;
  while (pictures.size() < count) {
    // The first round has nothing to repeat, and back() on an empty vector is undefined, so
    // emptiness is tested first. About a quarter of the other rounds repeat the last picture.
    if (!pictures.empty() && random() % 4 == 0) {
      pictures.push_back(pictures.back());
      continue;
    }
    const double r = closeness(random);
    pictures.push_back(MakeSignature(WithCoefficient(blue, RandomChannel(random), r),
                                     WithCoefficient(green, RandomChannel(random), r),
                                     WithCoefficient(red, RandomChannel(random), r)));
  }
  return std::vector<PreparedSignature>(pictures.begin(), pictures.end());
}

// What one search delivered: its outcome, the pairs of all blocks joined in order of arrival, and
// the number of calls to the sink.
struct Gathered {
  PairsOutcome outcome;
  std::vector<SimilarPair> pairs;
  std::size_t blocks = 0;
};

Gathered Gather(const std::vector<PreparedSignature>& signatures, double threshold,
                const PairsMemory& memory, SearchThreads threads = {}) {
  Gathered gathered;
  gathered.outcome = ForEachSimilarPair(
      signatures, threshold, memory,
      [&](std::span<const SimilarPair> block) {
        // The search must not call the sink without pairs, even at its end.
        EXPECT_FALSE(block.empty());
        // The pairs are copied out, so nothing here depends on the block after the sink returns.
        gathered.pairs.insert(gathered.pairs.end(), block.begin(), block.end());
        ++gathered.blocks;
      },
      threads);
  return gathered;
}

// The memory budget decides only whether sorted runs go to disk and how they are merged. The
// pairs, their order and their division into blocks must be the same in all rows.
TEST(ForEachSimilarPairTest, TheSamePairsInTheSameOrderWhateverTheMemory) {
  // 400 signatures form 79,800 pairs, most of them above 0.9; the 700 below form 244,650, of which
  // only the lower threshold lets most through.
  const std::vector<PreparedSignature> alike = AllAlike(400, 5);
  const std::vector<PreparedSignature> mixed = Signatures(700, 8);
  struct Row {
    const char* name;
    const std::vector<PreparedSignature>* signatures;
    double threshold;
    std::size_t memory_bytes;
    // Whether at least one sorted run must have been written to a temporary file.
    bool spills;
    // More runs than the memory merges at once; unset where that depends on the threads.
    std::optional<bool> merges_in_passes;
  };
  const Row rows[] = {
      {"alike, unlimited", &alike, 0.9, std::numeric_limits<std::size_t>::max(), false, false},
      {"alike, default", &alike, 0.9, kDefaultPairsMemory, false, false},
      {"alike, 256 kB", &alike, 0.9, 256 << 10, true, std::nullopt},
      {"alike, 4 kB", &alike, 0.9, 4 << 10, true, true},
      {"alike, none", &alike, 0.9, 0, true, true},
      {"mixed, 4 kB", &mixed, 0.9, 4 << 10, true, true},
      {"mixed, any score, 16 kB", &mixed, -1.0, 16 << 10, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<SimilarPair> expected = RowByRow(*row.signatures, row.threshold);
    // Enough pairs to overflow the small budgets: a score and two positions of 8 bytes each would
    // make 24 bytes a pair, so 20,000 pairs need 480,000 bytes against the 262,144 of the 256 kB
    // row.
    ASSERT_GT(expected.size(), 20000u) << "the case must have many pairs to sort";
    for (const SearchThreads threads :
         {SearchThreads{1, 1}, SearchThreads{3, 1}, SearchThreads{}}) {
      SCOPED_TRACE("threads " + std::to_string(threads.count));
      // A new folder for each run, so whatever is found in it at the end was left by this run.
      testing::TempDir folder;
      const Gathered found =
          Gather(*row.signatures, row.threshold, {row.memory_bytes, folder.Path()}, threads);
      // Stops this test before the pairs are compared. The text after << is evaluated only when
      // the assertion fails, that is when there is a failure to read.
      ASSERT_FALSE(found.outcome.failure.has_value()) << found.outcome.failure->what();
      EXPECT_EQ(found.pairs.size(), expected.size());
      EXPECT_TRUE(Same(found.pairs, expected));
      EXPECT_EQ(found.outcome.spilled_runs > 0, row.spills) << found.outcome.spilled_runs;
      // Tests whether the row has an expectation at all, not whether the expected value is true.
      if (row.merges_in_passes) {
        EXPECT_EQ(found.outcome.merge_passes > 0, *row.merges_in_passes)
            << found.outcome.merge_passes;
      }
      // Blocks of kSinkBlockPairs, but the last.
      EXPECT_EQ(found.blocks, (expected.size() + kSinkBlockPairs - 1) / kSinkBlockPairs);
      // Holds for the rows that spill and for those that never touch the folder.
      EXPECT_TRUE(folder.Names().empty()) << "temporary files left behind";
    }
  }
}

// Restores the soft limit of the file size, and SIGXFSZ, when the test ends.
class FileSizeLimit {
 public:
  // Lowers the limit for the whole process, not just for the search, so the object should live no
  // longer than the call under test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &kept_);
    kept_signal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    // Only the soft limit changes. An unprivileged process may lower its hard limit but not raise
    // it again, so lowering that one could not be undone.
    const rlimit limit{bytes, kept_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal handler. In the other order there would be a moment when
  // a write past the low limit could end the process.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, kept_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit kept_{};
  void (*kept_signal_)(int) = SIG_DFL;
};

// Sets TMPDIR while it lives.
class TmpdirSetting {
 public:
  explicit TmpdirSetting(const std::string& value) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes.
    if (const char* old = std::getenv("TMPDIR"); old != nullptr) kept_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirSetting() {
    // An unset variable and an empty one are different states: kept_ holds an empty string for the
    // second, and only the first leads to unsetenv.
    if (kept_) {
      setenv("TMPDIR", kept_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TmpdirSetting(const TmpdirSetting&) = delete;
  TmpdirSetting& operator=(const TmpdirSetting&) = delete;

 private:
  std::optional<std::string> kept_;
};

TEST(ForEachSimilarPairTest, ATemporaryFileThatCannotBeMadeOrWrittenStopsTheSearch) {
  const std::vector<PreparedSignature> alike = AllAlike(400, 6);
  testing::TempDir dir;
  const std::string regular = dir.File("regular");
  testing::WriteFile(regular, "a file, not a folder");
  // A path that continues below a regular file cannot be opened, and the system reports ENOTDIR,
  // whatever the rights of the user running the test.
  const std::string under_file = regular + "/tmp";
  struct Row {
    const char* name;
    std::string folder;  // given to the search
    std::string tmpdir;  // set in the environment, when not empty
    rlim_t file_size;    // largest file, when not 0
    SpillStep step;
    int error_number;
    // For the TMPDIR row this differs from the empty folder that was given: the failure must name
    // the folder really tried.
    std::string reported;  // the folder the failure names
  };
  const Row rows[] = {
      {"a folder under a file", under_file, "", 0, SpillStep::kCreate, ENOTDIR, under_file},
      {"TMPDIR under a file", "", under_file, 0, SpillStep::kCreate, ENOTDIR, under_file},
      {"a file that cannot grow", dir.Path(), "", 64 << 10, SpillStep::kWrite, EFBIG, dir.Path()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const SearchThreads threads : {SearchThreads{1, 1}, SearchThreads{4, 1}}) {
      SCOPED_TRACE("threads " + std::to_string(threads.count));
      std::optional<TmpdirSetting> tmpdir;
      // Set before the search starts its threads, since changing the environment while other
      // threads read it is unsafe.
      if (!row.tmpdir.empty()) tmpdir.emplace(row.tmpdir);
      std::optional<FileSizeLimit> limit;
      if (row.file_size != 0) limit.emplace(row.file_size);
      // A budget of 4,096 bytes forces the search to spill, so the first two rows fail on creating
      // the file and the third on growing it past 65,536 bytes.
      const Gathered found = Gather(alike, 0.9, {4 << 10, row.folder}, threads);
      // Lifted at once, so that the limit cannot affect what the assertions below may write.
      limit.reset();
      ASSERT_TRUE(found.outcome.failure.has_value());
      EXPECT_EQ(found.outcome.failure->Step(), row.step);
      EXPECT_EQ(found.outcome.failure->ErrorNumber(), row.error_number);
      EXPECT_EQ(found.outcome.failure->Folder(), row.reported);
      // Runs are written while searching: nothing was merged yet.
      EXPECT_TRUE(found.pairs.empty());
      // Nothing but the file made by the test itself may be left, also when a temporary file had
      // already been created and partly written.
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"regular"});
    }
  }
}

TEST(ForEachSimilarPairTest, WhatTheSinkThrowsReachesTheCallerAndLeavesNoFile) {
  const std::vector<PreparedSignature> alike = AllAlike(300, 7);
  // The small budget brings the pairs to the sink from temporary files, the default one from
  // memory; an exception has to pass through both ways.
  for (const std::size_t memory : {std::size_t{4} << 10, kDefaultPairsMemory}) {
    SCOPED_TRACE(memory);
    testing::TempDir folder;
    std::size_t blocks = 0;
    EXPECT_THROW((void)ForEachSimilarPair(alike, 0.9, {memory, folder.Path()},
                                          [&](std::span<const SimilarPair>) {
                                            // Throwing at the second block means that one block
                                            // was already delivered and the search is stopped
                                            // midway.
                                            if (++blocks == 2) throw std::bad_alloc();
                                          }),
                 std::bad_alloc);
    // Exactly two calls: the sink is not called again after it has thrown.
    EXPECT_EQ(blocks, 2u);
    EXPECT_TRUE(folder.Names().empty());
  }
}

}  // namespace
}  // namespace glanoir
