// Renaming with masks and to lower case: the mask walk on names, then whole drops on real
// files, with what the console says and what is left on disk.
#include "window/renaming.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ansiext.h"
#include "support/console.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Names = std::vector<std::string>;

// SplitPath cuts after the last separator, either slash, and the folder keeps that separator.
// FirstNumber then takes the first run of digits in the name alone: in a12b3.jpg it starts at 1
// with width 2, and the 3 further on is not counted. A path ending in a separator gives an empty
// name, and a bare name gives an empty folder.
TEST(Renaming, PathPartsAndNumbers) {
  struct Row {
    const char* path;
    const char* folder;
    const char* name;
    size_t start;
    size_t width;
  };
  const Row rows[] = {
      {"/p/q/a12b3.jpg", "/p/q/", "a12b3.jpg", 1, 2},
      {"c:\\pics\\x7.gif", "c:\\pics\\", "x7.gif", 1, 1},
      {"/2020/photo.jpg", "/2020/", "photo.jpg", 0, 0},  // the folder's digits do not count
      {"007.jpg", "", "007.jpg", 0, 3},
      {"/p/", "/p/", "", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const PathParts parts = SplitPath(row.path);
    EXPECT_EQ(parts.folder, row.folder);
    EXPECT_EQ(parts.name, row.name);
    const NameNumber number = FirstNumber(parts.name);
    EXPECT_EQ(number.width, row.width);
    // Width 0 means the name holds no digit; start then has no meaning and is left unchecked.
    if (row.width > 0) {
      EXPECT_EQ(number.start, row.start);
    }
  }
  // The result is the largest width among the first numbers of the names: a1 gives 1, b22 gives 2,
  // c gives 0. Counting the folder 9999 would give 4. An empty list gives 0.
  EXPECT_EQ(WidestNumber({"/9999/a1.jpg", "/p/b22.jpg", "c.jpg"}), 2U);
  EXPECT_EQ(WidestNumber({}), 0U);
}

TEST(Renaming, Padding) {
  struct Row {
    const char* name;
    size_t width;
    const char* padded;
  };
  // The width is a minimum: a1 becomes a001 at width 3, while a1000 keeps its four digits and is
  // not cut. Just the first number is padded, so a1b2 becomes a001b2. A name without digits, or a
  // width of 0, leaves the name as it was.
  const Row rows[] = {
      {"a1.jpg", 3, "a001.jpg"},     {"a100.jpg", 3, "a100.jpg"}, {"a1000.jpg", 3, "a1000.jpg"},
      {"a1b2.jpg", 3, "a001b2.jpg"}, {"abc.jpg", 3, "abc.jpg"},   {"5", 2, "05"},
      {"a1.jpg", 0, "a1.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PadNumber(row.name, row.width), row.padded);
  }
  // Far more than twenty zeros: every number gets the full width.
  const std::string wide = PadNumber("a1.jpg", 40);
  EXPECT_EQ(wide, "a" + std::string(39, '0') + "1.jpg");
}

TEST(Renaming, MaskWalk) {
  struct Row {
    const char* what;
    const char* path;
    const char* source;
    const char* destination;
    MaskFit fit;
    // The whole new path with its folder; empty unless fit is kFits.
    const char* result;
  };
  // What the stars take is carried over, and the literals around them are swapped in order. For
  // img12.jpg the star of img*.jpg takes 12, so photo*.jpg yields photo12.jpg. A star stops where
  // the next literal first occurs: in a.b.c the first star of *.* takes a and the second b.c,
  // hence a_b.c. Too many destination stars are reported just for a name that fits the source
  // mask, so a.gif is skipped under *.jpg.
  const Row rows[] = {
      {"stars keep everything", "/p/a1.jpg", "*.*", "*.*", MaskFit::kFits, "/p/a1.jpg"},
      {"literal replaced", "/p/img12.jpg", "img*.jpg", "photo*.jpg", MaskFit::kFits,
       "/p/photo12.jpg"},
      {"case-sensitive", "/p/IMG12.JPG", "img*.jpg", "photo*.jpg", MaskFit::kSkipped, ""},
      {"first literal must start the name", "/p/ximg1.jpg", "img*", "pic*", MaskFit::kSkipped, ""},
      {"later literal missing", "/p/img1.gif", "img*.jpg", "pic*.jpg", MaskFit::kSkipped, ""},
      {"no star: the start replaced", "/p/abcdef.jpg", "abc", "xyz", MaskFit::kFits,
       "/p/xyzdef.jpg"},
      {"no star, other name", "/p/xabc.jpg", "abc", "xyz", MaskFit::kSkipped, ""},
      {"more destination stars", "/p/a.jpg", "*.jpg", "*_*.jpg", MaskFit::kTooManyStars, ""},
      {"more stars but no fit: silent", "/p/a.gif", "*.jpg", "*_*.jpg", MaskFit::kSkipped, ""},
      {"empty destination literal keeps the source one", "/p/x_y.jpg", "*_*", "*", MaskFit::kFits,
       "/p/x_y.jpg"},
      {"three stars", "/p/x-y-z.jpg", "*-*-*.jpg", "*_*_*.png", MaskFit::kFits, "/p/x_y_z.png"},
      {"first occurrence taken", "/p/a.b.c", "*.*", "*_*", MaskFit::kFits, "/p/a_b.c"},
      {"folder never matched", "/img/a.jpg", "img*", "pic*", MaskFit::kSkipped, ""},
      {"extension changed", "/p/a1.jpeg", "*.jpeg", "*.jpg", MaskFit::kFits, "/p/a1.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const MaskResult result = ApplyMasks(row.path, row.source, row.destination);
    EXPECT_EQ(result.fit, row.fit);
    EXPECT_EQ(result.path, row.result);
  }
}

// Lowering starts after the last separator of either kind, so Photos and C:\Dir keep their
// capitals.
TEST(Renaming, LowerCaseNameKeepsTheFolder) {
  EXPECT_EQ(LowerCaseName("/Photos/ABC.JPG"), "/Photos/abc.jpg");
  EXPECT_EQ(LowerCaseName("Mixed É1.Jpg"), "mixed É1.jpg");  // only A to Z change
  EXPECT_EQ(LowerCaseName("C:\\Dir\\X.GIF"), "C:\\Dir\\x.gif");
}

// Maps the names in the folder to their contents, so an overwritten or swapped file shows as the
// wrong content under a name.
std::map<std::string, std::string> Disk(const TempDir& dir) {
  return testing::TreeSnapshot(dir.Path());
}

// Whole drops in a folder whose files hold their own first names.
TEST(Renaming, DropsOnRealFiles) {
  struct Row {
    const char* what;
    Names files;  // made first; the first `dropped` of them are dropped
    // Files after this count are on disk but not in the drop; they stand in the way of a new name,
    // as a01.jpg does for a1.jpg.
    size_t dropped;
    // Not passed on in the lower-case rows, since RenameToLowerCase takes no masks.
    MaskOptions masks;
    bool lower;
    // name on disk -> its content (the name it was made with)
    std::map<std::string, std::string> after;
    std::string console;  // English, "D/" standing for the folder
    // The part of the console text expected in red, in the order it is printed.
    std::string red;
  };
  // The padding width comes from the whole drop before the first rename: with a1, a10 and a100 it
  // is 3, so a1 becomes a001. A file that does not fit prints nothing, a name that stays the same
  // still prints ok, and a refused file prints error and its reason while the next one goes on.
  // Some rows hold names that differ just in case, so the temporary folder needs a case-sensitive
  // file system.
  const Row rows[] = {
      {"padding to the widest number",
       {"a1.jpg", "a10.jpg", "a100.jpg"},
       3,
       {},
       false,
       {{"a001.jpg", "a1.jpg"}, {"a010.jpg", "a10.jpg"}, {"a100.jpg", "a100.jpg"}},
       "Old name=D/a1.jpg\nNew name=D/a001.jpg\nok\n"
       "Old name=D/a10.jpg\nNew name=D/a010.jpg\nok\n"
       "Old name=D/a100.jpg\nNew name=D/a100.jpg\nok\n",
       ""},
      {"case-sensitive source mask",
       {"img12.jpg", "IMG12.JPG"},
       2,
       {"img*.jpg", "photo*.jpg", false},
       false,
       {{"photo12.jpg", "img12.jpg"}, {"IMG12.JPG", "IMG12.JPG"}},
       "Old name=D/img12.jpg\nNew name=D/photo12.jpg\nok\n",
       ""},
      {"no star in the masks",
       {"abc1.jpg", "zabc.jpg"},
       2,
       {"abc", "xyz", false},
       false,
       {{"xyz1.jpg", "abc1.jpg"}, {"zabc.jpg", "zabc.jpg"}},
       "Old name=D/abc1.jpg\nNew name=D/xyz1.jpg\nok\n",
       ""},
      {"too many stars, every file",
       {"a.jpg", "b.jpg"},
       2,
       {"*.jpg", "*_*.jpg", false},
       false,
       {{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}},
       "too much '*' in the destination mask\ntoo much '*' in the destination mask\n",
       "too much '*' in the destination mask\ntoo much '*' in the destination mask\n"},
      {"test only",
       {"a1.jpg", "a10.jpg"},
       2,
       {"*.*", "*.*", true},
       false,
       {{"a1.jpg", "a1.jpg"}, {"a10.jpg", "a10.jpg"}},
       "Old name=D/a1.jpg\nNew name=D/a01.jpg\nfor test only\n"
       "Old name=D/a10.jpg\nNew name=D/a10.jpg\nfor test only\n",
       ""},
      {"padding onto an existing file is refused",
       {"a1.jpg", "a10.jpg", "a01.jpg"},
       2,
       {},
       false,
       {{"a1.jpg", "a1.jpg"}, {"a10.jpg", "a10.jpg"}, {"a01.jpg", "a01.jpg"}},
       "Old name=D/a1.jpg\nNew name=D/a01.jpg\nerror\n"
       "D/a01.jpg already exists: it is not replaced\n"
       "Old name=D/a10.jpg\nNew name=D/a10.jpg\nok\n",
       "error\nD/a01.jpg already exists: it is not replaced\n"},
      {"lower case",
       {"ABC.JPG", "Mixed.Gif"},
       2,
       {"nothing", "fits", false},
       true,
       {{"abc.jpg", "ABC.JPG"}, {"mixed.gif", "Mixed.Gif"}},
       "ok\nok\n",
       ""},
      {"lower case onto an existing file is refused",
       {"ABC.JPG", "abc.jpg"},
       1,
       {},
       true,
       {{"ABC.JPG", "ABC.JPG"}, {"abc.jpg", "abc.jpg"}},
       "error\nD/abc.jpg already exists: it is not replaced\n",
       "error\nD/abc.jpg already exists: it is not replaced\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    Names paths;
    // The files are all made before the drop, bystanders included, so a clash is already there
    // when the first rename is tried.
    for (size_t k = 0; k < row.files.size(); ++k) {
      testing::WriteFile(dir.File(row.files[k]), row.files[k]);
      if (k < row.dropped) paths.push_back(dir.File(row.files[k]));
    }
    ConsoleCapture console(ConsoleCapture::Language::kEnglish);
    const std::vector<RenameRecord> records =
        row.lower ? RenameToLowerCase(paths) : RenameWithMasks(paths, row.masks);
    // One record comes back per dropped path, also for those skipped or refused.
    ASSERT_EQ(records.size(), paths.size());

    std::map<std::string, std::string> expected;
    for (const auto& [name, content] : row.after) expected[name] = content;
    EXPECT_EQ(Disk(dir), expected);
    auto with_folder = [&dir](std::string text) {
      // The search resumes behind the inserted path. Without that step, a temporary folder whose
      // own path contains D/ would be matched again and again, and the loop would not end.
      for (size_t at = text.find("D/"); at != std::string::npos; at = text.find("D/", at)) {
        text.replace(at, 2, dir.Path() + "/");
        at += dir.Path().size() + 1;
      }
      return text;
    };
    EXPECT_EQ(console.Text(), with_folder(row.console));
    EXPECT_EQ(console.Red(), with_folder(row.red));
  }
}

// A file that went between the drop and its rename is said with its reason; the others
// are still renamed.
TEST(Renaming, VanishedFiles) {
  TempDir dir;
  testing::WriteFile(dir.File("a1.jpg"), "a1");
  // gone5.jpg and a22.jpg are not created, so the drop holds two missing files around a real one.
  const Names paths = {dir.File("gone5.jpg"), dir.File("a1.jpg"), dir.File("a22.jpg")};
  ConsoleCapture console(ConsoleCapture::Language::kEnglish);
  const std::vector<RenameRecord> records = RenameWithMasks(paths, {});
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].status, RenameStatus::kFailed);
  EXPECT_EQ(records[1].status, RenameStatus::kRenamed);
  EXPECT_EQ(records[2].status, RenameStatus::kFailed);
  // a22.jpg is missing, but its number still counts for the width, so a1 is padded to two digits.
  EXPECT_EQ(testing::ReadFile(dir.File("a01.jpg")), "a1");
  // A name that does not change is not renamed, but its file must be there.
  EXPECT_EQ(console.Red(), "error\n" + paths[0] + " could not be renamed: no such file\nerror\n" +
                               paths[2] + " could not be renamed: no such file\n");
}

TEST(Renaming, RecordsAndDates) {
  TempDir dir;
  const Names names = {"a1.jpg", "a10.jpg", "b.png"};
  Names paths;
  for (const std::string& name : names) {
    testing::WriteFile(dir.File(name), name);
    paths.push_back(dir.File(name));
    // Sets access and modification time to the same second long past, so a date set to now can be
    // told from one left alone.
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, paths.back().c_str(), old_times, 0), 0);
  }
  ConsoleCapture console(ConsoleCapture::Language::kFrench);
  // Masks and padding both act here: a becomes p, and because a10 is in the drop the 1 becomes 01.
  // b.png does not fit a*.jpg.
  const std::vector<RenameRecord> records = RenameWithMasks(paths, {"a*.jpg", "p*.jpg", false});
  ASSERT_EQ(records.size(), 3U);
  struct Expect {
    std::string to;
    RenameStatus status;
  };
  // The record of a skipped file has an empty target, though its from is still filled in.
  const Expect expected[] = {{dir.File("p01.jpg"), RenameStatus::kRenamed},
                             {dir.File("p10.jpg"), RenameStatus::kRenamed},
                             {"", RenameStatus::kSkipped}};
  for (size_t k = 0; k < records.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(records[k].from, paths[k]);
    EXPECT_EQ(records[k].to, expected[k].to);
    EXPECT_EQ(records[k].status, expected[k].status);
  }
  // The mask mode sets the renamed files' dates to now; the skipped file keeps its own.
  struct stat info {};
  ASSERT_EQ(stat(dir.File("p01.jpg").c_str(), &info), 0);
  // The exact time of the rename is not known, so being later than the old date is enough.
  EXPECT_GT(info.st_mtim.tv_sec, 1000000000);
  ASSERT_EQ(stat(dir.File("b.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  // b.png leaves no line in the text. This check stands before the lower-case drops below, which
  // print as well.
  EXPECT_EQ(console.Text(), "Ancien nom=" + paths[0] + "\nNouveau nom=" + dir.File("p01.jpg") +
                                "\nok\nAncien nom=" + paths[1] +
                                "\nNouveau nom=" + dir.File("p10.jpg") + "\nok\n");

  // The lower-case mode keeps the date.
  testing::WriteFile(dir.File("UP.JPG"), "up");
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // WriteFile has just given the file the current date; it is set back so that keeping the date
  // can be seen.
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("UP.JPG").c_str(), old_times, 0), 0);
  const std::vector<RenameRecord> lowered = RenameToLowerCase({dir.File("UP.JPG")});
  ASSERT_EQ(lowered.size(), 1U);
  EXPECT_EQ(lowered[0].status, RenameStatus::kRenamed);
  ASSERT_EQ(stat(dir.File("up.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);

  // A dry run of it renames nothing.
  testing::WriteFile(dir.File("DRY.JPG"), "dry");
  // The second argument asks for the dry run. The record still gives the target, dry.jpg, but with
  // status kTested.
  const std::vector<RenameRecord> dry = RenameToLowerCase({dir.File("DRY.JPG")}, true);
  ASSERT_EQ(dry.size(), 1U);
  EXPECT_EQ(dry[0].status, RenameStatus::kTested);
  EXPECT_EQ(dry[0].to, dir.File("dry.jpg"));
  EXPECT_EQ(testing::ReadFile(dir.File("DRY.JPG")), "dry");
}

}  // namespace
}  // namespace glanoir
