// glanoir-cli collection pairs on collections of many similar pictures: the same output
// whatever --memory, and exit 1 with a message, never a signal, when the temporary files
// cannot be written or memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "collections/serie.h"
#include "collections/serieitem.h"
#include "similarity/bmp.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
#define GLANOIR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLANOIR_UNDER_ASAN 1
#endif
#endif

namespace glanoir {
namespace {

using testing::CliLimits;
using testing::kEnglish;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// The index of `count` variants of one random picture (each byte moved by up to 24), so
// that nearly every pair scores above 90 %, some copies of the one before among them. Its
// root and files need not exist: pairs reads signatures only.
void WriteAlikeIndex(const std::string& path, std::size_t count) {
  std::mt19937 random(static_cast<unsigned>(count));
  std::vector<std::uint8_t> base(TBmp::kBytes);
  for (std::uint8_t& b : base) b = static_cast<std::uint8_t>(random() % 256);
  TCollec collection;
  collection.SignatureSize = 10;
  collection.Root = "/pictures";
  TSerie* set = nullptr;
  TBmp signature;
  std::vector<std::uint8_t> bytes(TBmp::kBytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      set = collection.Adopt(std::make_unique<TSerie>("sub", "s" + std::to_string(i / 50) + "_"));
    }
    if (i == 0 || random() % 5 != 0) {
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int moved = base[k] + static_cast<int>(random() % 49) - 24;
        bytes[k] = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
      }
      signature.Assign(bytes);
    }
    TSerieItem* item = set->Adopt(
        std::make_unique<TSerieItem>(set->Prefix + std::to_string(i) + ".jpg", 1, nullptr));
    item->Signature = signature;
  }
  ASSERT_TRUE(WriteIndexAs(collection, path));
}

class PairsCli : public ::testing::Test {
 protected:
  // 600 signatures: 179 700 pairs, 2.7 MB in memory, past a budget of 1 MB.
  void SetUp() override { WriteAlikeIndex(index_, 600); }

  TempDir dir_;
  const std::string index_ = dir_.File("alike.idx");
};

TEST_F(PairsCli, TheSameOutputWhateverTheMemory) {
  const auto in_memory = RunCli({"collection", "pairs", index_});
  ASSERT_EQ(in_memory.status, 0) << in_memory.err;
  ASSERT_EQ(std::count(in_memory.out.begin(), in_memory.out.end(), '\n'), 179700);
  // Spills are visible only by their effects: with the temporary folder under a regular
  // file, a budget of 1 MB must fail while the default one does not need the folder.
  const std::string regular = dir_.File("regular");
  WriteFile(regular, "not a folder");
  const std::string no_folder = "TMPDIR=" + regular + "/tmp";
  struct Row {
    std::vector<std::string> options;
    std::vector<std::string> env;
    int status;
  };
  const Row rows[] = {
      {{"--memory", "1"}, {}, 0},
      {{"--memory=1", "--threshold", "90"}, {"TMPDIR=" + dir_.Path()}, 0},
      {{"--memory", "100000"}, {}, 0},
      {{}, {no_folder}, 0},
      {{"--memory", "1"}, {no_folder}, 1},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& text : row.options) trace += text + " ";
    for (const std::string& text : row.env) trace += text + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"collection", "pairs", index_};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const auto result = RunCli(args, "", row.env);
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_TRUE(result.out == (row.status == 0 ? in_memory.out : ""))
        << result.out.size() << " bytes instead of " << in_memory.out.size();
  }
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"alike.idx", "regular"}))
      << "temporary files left behind";
}

TEST_F(PairsCli, TemporaryFilesThatCannotBeWrittenFailWithAMessage) {
  const std::string regular = dir_.File("regular");
  WriteFile(regular, "not a folder");
  struct Row {
    const char* name;
    std::vector<std::string> env;
    CliLimits limits;
    const char* message;
  };
  const Row rows[] = {
      {"no folder",
       {"TMPDIR=" + regular + "/tmp", "GLANOIR_LANGUAGE=fr"},
       {},
       "impossible de créer un fichier temporaire dans "},
      {"no folder, English",
       {"TMPDIR=" + regular + "/tmp", kEnglish[0]},
       {},
       "pairs: cannot create a temporary file in "},
      // The 16 kB file-size limit fails a temporary file once it grows past it, as a full
      // disk would (EFBIG instead of ENOSPC).
      {"a file that cannot grow",
       {"TMPDIR=" + dir_.Path(), kEnglish[0]},
       {0, 16 << 10},
       "pairs: cannot write a temporary file in "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result =
        RunCli({"collection", "pairs", index_, "--memory", "1"}, "", row.env, -1, row.limits);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"alike.idx", "regular"}));
}

TEST(PairsCliMemory, RunningOutOfMemoryExitsOneWithAMessage) {
#ifdef GLANOIR_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
  TempDir dir;
  const std::string index = dir.File("alike.idx");
  // 6000 signatures: 18 million pairs, 288 MB in memory, under 256 MB of address space.
  WriteAlikeIndex(index, 6000);
  struct Row {
    std::vector<std::string> env;
    const char* message;
  };
  const Row rows[] = {{{"GLANOIR_LANGUAGE=fr"}, "glanoir-cli collection : mémoire insuffisante"},
                      {kEnglish, "glanoir-cli collection: out of memory"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const auto result = RunCli({"collection", "pairs", index, "--memory", "1000000"}, "", row.env,
                               -1, {std::uint64_t{256} << 20, 0});
    EXPECT_EQ(result.status, 1) << "a signal is 128 + its number\n" << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
#endif
}

TEST(PairsCliUsage, MemoryTakesAWholeNumberOfMegabytes) {
  TempDir dir;
  const std::string index = dir.File("absent.idx");
  for (const char* memory : {"0", "-1", "1.5", "", "12ab", "99999999999999999999"}) {
    SCOPED_TRACE(memory);
    const auto result = RunCli({"collection", "pairs", index, "--memory", memory});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("--memory"), std::string::npos) << result.err;
  }
  const auto help = RunCli({"collection", "pairs", "--help"}, "", {"GLANOIR_LANGUAGE=en"});
  EXPECT_NE(help.out.find("[--memory MB]"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace glanoir
