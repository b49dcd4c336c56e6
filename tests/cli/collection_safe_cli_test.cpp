// The collection sub-commands that change files say what they do: verify prints each
// action, --dry-run decides the same ones and changes nothing; thresholds, JSON, quiet runs
// and the usage texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::Fields;
using testing::kEnglish;
using testing::kFrench;
using testing::Lines;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// A picture; `shade` shifts a corner of it a little, so that it stays similar to the
// picture of the same seed without being a copy.
std::string Jpeg(int seed, int shade = 0) {
  // Red and blue depend on the seed, green only on y. Red can pass 255 and wraps in the cast: with
  // seed 1, x = 47 gives 235 + 30 = 265, stored as 9. The same seed and shade must encode to the
  // same bytes, since the tests take two such files as exact copies.
  Bitmap24 picture = *Bitmap24::Create(48, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      // Only red changes, in 12 x 8 = 96 of the 1536 pixels. That is one sixteenth of the picture,
      // enough to change the file while keeping it close to its seed mate.
      const int corner = x < 12 && y < 8 ? shade : 0;
      picture.SetPixel(
          x, y,
          {static_cast<uint8_t>(x * 5 + seed * 30 + corner), static_cast<uint8_t>(y * 7),
           static_cast<uint8_t>((x * y + seed * 50) % 256)});
    }
  }
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

// Counts regular files at any depth and leaves folders out. Called on a collection's root it
// misses the index, which lies beside that folder and not in it.
size_t RegularFiles(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  return count;
}

// dir/c holds three sets: a/sea (two pictures), b/hill (a copy of sea1 and another
// picture), c/lake (a picture close to sea2, not a copy, and a copy of hill2); the index
// is dir/c.idx.
struct Collection {
  // Lays out the files, then has the tool itself build the index, so the tests start from an index
  // in the form the tool writes.
  explicit Collection(bool signatures) {
    root = dir.File("c");
    index = dir.File("c.idx");
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/b");
    fs::create_directories(root + "/c");
    // Equal arguments make the copies: sea1 and hill1 are both Jpeg(1), hill2 and lake2 both
    // Jpeg(3). Jpeg(2) and Jpeg(2, 6) make the near pair sea2 and lake1. The counts expected in
    // the tests rest on these six files.
    WriteFile(root + "/a/sea1.jpg", Jpeg(1));
    WriteFile(root + "/a/sea2.jpg", Jpeg(2));
    WriteFile(root + "/b/hill1.jpg", Jpeg(1));
    WriteFile(root + "/b/hill2.jpg", Jpeg(3));
    WriteFile(root + "/c/lake1.jpg", Jpeg(2, 6));
    // Checked after b/hill2.jpg has moved into a: a dry run must read it where it still is.
    WriteFile(root + "/c/lake2.jpg", Jpeg(3));
    std::vector<std::string> args = {"collection", "build", root, index};
    if (signatures) args.push_back("--signatures");
    // A gtest ASSERT cannot be used in a constructor, so the outcome is kept in built and each
    // test asserts it before going on.
    built = RunCli(args).status == 0;
  }
  TempDir dir;
  std::string root;
  std::string index;
  bool built = false;
};

// The column names of each action's fields, as --help lists them.
const std::map<std::string, std::vector<std::string>> kColumns = {
    {"delete", {"path_deleted", "path_kept"}},
    {"rename", {"from", "to"}},
    {"move", {"from", "to"}},
    {"merge", {"from_set", "into_set"}},
    {"keep", {"path", "reason"}},
};

// Each row runs the same command twice on one collection, dry first, because the real run changes
// the files the dry run has to judge. The real run's lines are then checked one by one against the
// disk.
TEST(CollectionSafeCli, ADryRunChangesNothingAndPrintsWhatTheRealRunDoes) {
  struct Row {
    const char* what;
    std::vector<std::string> options;
    // Passed to Collection: the row with a threshold needs an index that holds signatures.
    bool signatures;
    const char* expected_kind;  // an action the run must take besides delete and merge
  };
  const Row rows[] = {
      {"exact copies", {}, false, "move"},
      {"similar pictures", {"--threshold", "90"}, true, "move"},
      {"exact copies, interval 5", {"--interval", "5"}, false, "move"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Collection c(row.signatures);
    ASSERT_TRUE(c.built);
    // Taken on the folder that holds both the collection and its index, so a change to either one
    // shows.
    const auto before = testing::TreeSnapshot(c.dir.Path());
    const size_t files_before = RegularFiles(c.root);

    std::vector<std::string> args = {"collection", "verify", c.index};
    args.insert(args.end(), row.options.begin(), row.options.end());
    // A copy with one more flag, so that the two runs differ in nothing but --dry-run.
    std::vector<std::string> dry_args = args;
    dry_args.push_back("--dry-run");
    const auto dry = RunCli(dry_args, "", kEnglish);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(testing::TreeSnapshot(c.dir.Path()), before) << "files and index untouched";

    const auto real = RunCli(args, "", kEnglish);
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out, dry.out) << "the dry run lists the actions of the real run";
    // Without this, a real run that printed its actions and carried none of them out would pass
    // the comparison above.
    EXPECT_NE(testing::TreeSnapshot(c.dir.Path()), before);

    std::map<std::string, int> kinds;
    size_t deleted = 0;
    for (const std::string& line : Lines(real.out)) {
      const std::vector<std::string> fields = Fields(line);
      // Fatal, because fields[1] and fields[2] are read below without another check.
      ASSERT_EQ(fields.size(), 3u) << line;
      ++kinds[fields[0]];
      EXPECT_EQ(kColumns.count(fields[0]), 1u) << line;
      // The second field of a keep line is a reason and not a path, so the path checks below do
      // not apply to it.
      if (fields[0] == "keep") continue;
      if (fields[0] == "merge") {
        // Sets are named SubFolder/Prefix within their collection.
        for (const std::string& set : {fields[1], fields[2]}) {
          EXPECT_NE(set.front(), '/') << line;
          // For a set named b/hill the parent path is b, which must be a folder under the root. It
          // is looked up after the run, so the folder of a merged set must still be there.
          EXPECT_TRUE(fs::is_directory(c.root + "/" + fs::path(set).parent_path().string()))
              << line;
        }
        continue;
      }
      EXPECT_EQ(fields[1].front(), '/') << "absolute: " << line;
      EXPECT_EQ(fields[2].front(), '/') << "absolute: " << line;
      if (fields[0] == "delete") {
        ++deleted;
        // The whole run is over by now, so this also fails if a later rename or move put another
        // file under the deleted name.
        EXPECT_FALSE(fs::exists(fields[1])) << line;
        EXPECT_NE(fields[1], fields[2]);
      }
      if (fields[0] == "rename") {
        // The folder tells the two kinds apart: a rename keeps the file in its folder, a move
        // takes it to another one.
        EXPECT_EQ(fs::path(fields[1]).parent_path(), fs::path(fields[2]).parent_path()) << line;
      }
      if (fields[0] == "move") {
        EXPECT_NE(fs::path(fields[1]).parent_path(), fs::path(fields[2]).parent_path()) << line;
      }
    }
    // Two deletions in every row, as many as there are surplus exact copies: one of sea1 and
    // hill1, one of hill2 and lake2. A kind that was never printed reads as 0 here, because
    // operator[] adds it with that value.
    EXPECT_EQ(kinds["delete"], 2) << real.out;
    EXPECT_GE(kinds["merge"], 1) << real.out;
    EXPECT_GE(kinds[row.expected_kind], 1) << real.out;
    // Renames, moves and merges must lose no file: six files less two deletions leave four.
    EXPECT_EQ(RegularFiles(c.root), files_before - deleted);
  }
}

// The text output serves as the reference: the expected JSON is put together from its fields and
// the names in kColumns. Both runs are dry, so the second one meets the same files as the first.
TEST(CollectionSafeCli, JsonLinesCarryTheTypeAndTheColumnsOfTheTextLines) {
  Collection c(false);
  ASSERT_TRUE(c.built);
  const auto text = RunCli({"collection", "verify", c.index, "--dry-run"});
  const auto json = RunCli({"collection", "verify", c.index, "--dry-run", "--json"});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const auto text_lines = Lines(text.out);
  const auto json_lines = Lines(json.out);
  ASSERT_FALSE(text_lines.empty());
  ASSERT_EQ(json_lines.size(), text_lines.size());
  for (size_t i = 0; i < text_lines.size(); ++i) {
    SCOPED_TRACE(text_lines[i]);
    const std::vector<std::string> fields = Fields(text_lines[i]);
    // at() throws on a kind that is not in the table, which gtest reports as a failure of this
    // test.
    const std::vector<std::string>& names = kColumns.at(fields[0]);
    // The temporary paths hold nothing JSON escapes.
    std::string expected = "{\"type\":\"" + fields[0] + "\"";
    // Field 0 is the kind, so column k takes its value from field k + 1. A delete line thus
    // becomes type, path_deleted and path_kept, in that order.
    for (size_t k = 0; k < names.size(); ++k) {
      expected += ",\"" + names[k] + "\":\"" + fields[k + 1] + "\"";
    }
    EXPECT_EQ(json_lines[i], expected + "}");
  }

  // show: the header values and item numbers as JSON numbers.
  const auto shown = RunCli({"collection", "show", c.index, "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto lines = Lines(shown.out);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "{\"type\":\"version\",\"value\":3}");
  EXPECT_EQ(lines[1], "{\"type\":\"signatures\",\"value\":0}");
  EXPECT_EQ(lines[2], "{\"type\":\"root\",\"value\":\"" + c.root + "\"}");
  EXPECT_EQ(lines[4],
            "{\"type\":\"set\",\"sub_folder\":\"a\",\"prefix\":\"sea\",\"item_count\":2}");
  // rfind with position 0 matches only at the start of the line, so the fields after the number
  // are left open.
  EXPECT_EQ(lines[5].rfind("{\"type\":\"item\",\"file_name\":\"sea1.jpg\",\"number\":1,", 0), 0u)
      << lines[5];
  // Both formats must print one line per record, whatever the record is.
  EXPECT_EQ(Lines(RunCli({"collection", "show", c.index}).out).size(), lines.size());
}

// A threshold needs signatures to compare. Without them the command must fail before it touches a
// file, unless --exact-fallback agrees to a check of exact copies only.
TEST(CollectionSafeCli, AThresholdOnAnIndexWithoutSignaturesIsRefusedUnlessExactIsAccepted) {
  struct Row {
    const char* what;
    std::vector<std::string> options;
    int status;
    bool changed;
    const char* message;
  };
  const Row rows[] = {
      {"threshold refused", {"--threshold", "95"}, 1, false, "holds no signatures"},
      {"refused in a dry run too",
       {"--threshold", "95", "--dry-run"},
       1,
       false,
       "--exact-fallback"},
      {"exact copies accepted",
       {"--threshold", "95", "--exact-fallback"},
       0,
       true,
       "only exact copies are checked"},
      {"no threshold: exact copies", {}, 0, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Built again for each row, because the accepted runs change the files.
    Collection c(false);
    ASSERT_TRUE(c.built);
    const auto before = testing::TreeSnapshot(c.dir.Path());
    std::vector<std::string> args = {"collection", "verify", c.index};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const auto result = RunCli(args, "", kEnglish);
    EXPECT_EQ(result.status, row.status) << result.err;
    // Compares two booleans, so a refused run that changes something fails just as an accepted run
    // that changes nothing does.
    EXPECT_EQ(testing::TreeSnapshot(c.dir.Path()) != before, row.changed);
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    if (!row.changed) {
      // A refusal prints no action on standard output; the reason and the path of the index go to
      // standard error.
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(c.index), std::string::npos) << "the index is named";
    }
  }
}

// The warning is for values strictly between 0 and 1, which look like fractions. The bounds 0 and
// 1 themselves draw none.
TEST(CollectionSafeCli, AThresholdBelowOneIsTakenAsGivenWithAWarning) {
  Collection c(true);
  ASSERT_TRUE(c.built);
  struct Row {
    const char* threshold;
    bool warned;
  };
  const Row rows[] = {{"0.9", true}, {"0.5", true}, {"90", false}, {"1", false}, {"0", false}};
  // The run without a threshold is the yardstick for the number of pairs further down.
  const auto default_run = RunCli({"collection", "pairs", c.index});
  ASSERT_EQ(default_run.status, 0) << default_run.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.threshold);
    const auto result =
        RunCli({"collection", "pairs", c.index, "--threshold", row.threshold}, "", kEnglish);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("thresholds are percentages") != std::string::npos, row.warned)
        << result.err;
    // Taken as written: 0.9 % keeps far more pairs than the default 90 %.
    if (row.warned) {
      // Had 0.9 been read as 90 %, the count would equal the default one instead of passing it.
      EXPECT_GT(Lines(result.out).size(), Lines(default_run.out).size()) << result.out;
    }
  }
}

// One collection serves all the rows: the verify runs are dry, so the copies stay and each run
// still has records to print.
TEST(CollectionSafeCli, QuietRunsKeepOnlyErrorsAndProgressOnlyWhenAsked) {
  Collection c(true);
  ASSERT_TRUE(c.built);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool log_expected;  // the run's usual log lines on standard error
  };
  const Row rows[] = {
      {"verify", {"collection", "verify", c.index, "--dry-run"}, true},
      {"verify -q", {"collection", "verify", c.index, "--dry-run", "-q"}, false},
      {"verify --quiet", {"collection", "verify", c.index, "--dry-run", "--quiet"}, false},
      {"pairs -q", {"collection", "pairs", c.index, "-q"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto result = RunCli(row.args, "", kEnglish);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out, "") << "the records stay";
    // Standard error must be empty exactly in the quiet rows; the plain verify has to write
    // something there.
    EXPECT_EQ(result.err.empty(), !row.log_expected) << result.err;
  }
  // Off a terminal, no progress unless asked; never the old per-percent lines.
  const auto pairs = RunCli({"collection", "pairs", c.index}, "", kEnglish);
  EXPECT_EQ(pairs.err.find("pairs"), std::string::npos) << pairs.err;
  // No file has this name, so the run must fail with status 1 and still give its message in spite
  // of -q.
  const auto errors = RunCli({"collection", "verify", c.index + ".absent", "-q"}, "", kEnglish);
  EXPECT_EQ(errors.status, 1);
  EXPECT_NE(errors.err.find("unable to read the collection index " + c.index + ".absent: "),
            std::string::npos)
      << "errors stay in a quiet run: " << errors.err;
}

// Each sub-command is asked for its help in both languages, and the threshold wording must appear
// for those that take one and be absent from the others.
TEST(CollectionSafeCli, HelpListsColumnsAndTheStrictThresholdInBothLanguages) {
  struct Row {
    const char* sub;
    bool threshold;  // its help tells how the threshold counts
  };
  const Row rows[] = {{"build", false},      {"show", false},     {"refresh", false},
                      {"signatures", false}, {"renumber", false}, {"pairs", true},
                      {"verify", true},      {"match", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sub);
    const auto english = RunCli({"collection", row.sub, "--help"}, "", kEnglish);
    const auto french = RunCli({"collection", row.sub, "--help"}, "", kFrench);
    ASSERT_EQ(english.status, 0);
    ASSERT_EQ(french.status, 0);
    EXPECT_NE(english.out, french.out);
    EXPECT_NE(english.out.find("Exit status"), std::string::npos);
    EXPECT_NE(french.out.find("Code de sortie"), std::string::npos);
    EXPECT_EQ(english.out.find("strictly above") != std::string::npos, row.threshold);
    EXPECT_EQ(french.out.find("strictement au-dessus") != std::string::npos, row.threshold);
    EXPECT_EQ(english.out.find("100 finds nothing") != std::string::npos, row.threshold);
  }
  const auto verify = RunCli({"collection", "verify", "--help"}, "", kEnglish).out;
  for (const auto& [type, names] : kColumns) {
    // The help writes the separator as a word, so the line for a deletion is searched as "delete
    // TAB".
    EXPECT_NE(verify.find(type + " TAB"), std::string::npos) << type;
    for (const std::string& name : names) EXPECT_NE(verify.find(name), std::string::npos) << name;
  }
  for (const char* reason : {"not-proven", "same-file", "read-only", "outside-root", "uniform"}) {
    EXPECT_NE(verify.find(reason), std::string::npos) << reason;
  }
  const auto all = RunCli({"collection", "--help"}, "", kFrench);
  EXPECT_NE(all.out.find("glanoir-cli collection match FICHIERCHASSE"), std::string::npos);
}

}  // namespace
}  // namespace glanoir

namespace glanoir {
namespace {

// Ctrl+C during a verification stops it between two sets; the index then lists exactly the
// files that are still there, and the exit status says the signal.
TEST(CollectionSafeCli, AnInterruptedVerificationLeavesTheIndexAsTheFilesAre) {
  TempDir dir;
  const std::string root = dir.File("big");
  for (int set = 0; set < 1500; ++set) {
    // Adding 1000 gives names from s1000 to s2499, all four digits long, so that sorting by name
    // follows the set number.
    const std::string folder = root + "/s" + std::to_string(1000 + set);
    fs::create_directories(folder);
    // The fill byte repeats every 251 sets, so the set number is added at the end: sets 0 and 251
    // share their fill but end in 0 and 251. Only p1 and p2 of one folder are then copies.
    const std::string bytes(600, static_cast<char>(set % 251));
    testing::WriteFile(folder + "/p1.jpg", bytes + std::to_string(set));
    testing::WriteFile(folder + "/p2.jpg", bytes + std::to_string(set));  // a copy
  }
  const std::string index = dir.File("big.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);
  const auto run = RunCli({"collection", "verify", index}, "", kEnglish, 30);
  if (run.killed_by != 0) {
    // A signal that came before the tool began (a slow start, under a sanitizer) ends it
    // with nothing changed.
    EXPECT_EQ(RegularFiles(root), 3000u) << "killed only before any change";
  } else {
    // 130 is 128 plus 2, the number of SIGINT. A run that finishes before the signal reaches it
    // ends with 0, which is accepted too.
    EXPECT_TRUE(run.status == 130 || run.status == 0) << run.status << "\n" << run.err;
  }
  const auto shown = RunCli({"collection", "show", index});
  ASSERT_EQ(shown.status, 0) << shown.err;
  size_t items = 0;
  for (const std::string& line : Lines(shown.out)) {
    // Counts the item records alone; header and set lines begin with another word.
    if (line.rfind("item\t", 0) == 0) ++items;
  }
  EXPECT_EQ(items, RegularFiles(root)) << "the index lists the files as they are";
  if (run.status == 130) {
    // A full verification removes one file of each pair and leaves 1500, so more than that proves
    // the run stopped part way.
    EXPECT_GT(RegularFiles(root), 1500u) << "stopped before the end";
  }
}

}  // namespace
}  // namespace glanoir
