// glanoir-cli rename on real files: the masks, lower case, the dry run, the refusals, and
// what goes to each output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::kEnglish;
using testing::RunCli;
using testing::TempDir;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// "D/" in `text` stands for the folder.
std::string InFolder(std::string text, const TempDir& dir) {
  // Every "D/" is replaced, even at the end of a longer word, so the rows must not use those two
  // characters for anything else.
  for (size_t at = text.find("D/"); at != std::string::npos; at = text.find("D/", at)) {
    text.replace(at, 2, dir.Path() + "/");
    // The search goes on after the inserted path, which may itself contain "D/" and would
    // otherwise be replaced without end. With the folder /tmp/x, the "D/" at 7 in "rename TAB
    // D/a1.jpg" becomes seven characters and the search resumes at 14.
    at += dir.Path().size() + 1;
  }
  return text;
}

// Each file starts out holding its own name, so the contents afterwards tell which file ended up
// under which name: a001.jpg holding "a1.jpg" was a1.jpg. A file that was replaced would show as a
// lost content.
TEST(RenameCli, MasksLowerCaseAndRefusals) {
  struct Row {
    const char* what;
    Names files;  // made, each holding its own name
    Args args;    // before the files; "D/" is the folder
    // The names given on the command line, in this order. They may differ from the files made:
    // gone22.jpg is named without existing, and a01.jpg exists without being named, to stand in
    // the way.
    Names dropped;
    // 1 as soon as one file is refused or fails, even if the others are renamed. A file that the
    // source mask does not match is passed over and leaves the status at 0.
    int status;
    std::string out;                           // "D/" is the folder
    // The complete folder after the run, not only the files that were renamed.
    std::map<std::string, std::string> after;  // name -> content
    std::string err_part;                      // a piece of standard error; "D/" the folder
  };
  // The padding follows the widest number among the names given: with a100.jpg, a1.jpg becomes
  // a001.jpg. A missing file counts as well: gone22.jpg makes b1.jpg into b01.jpg. A name that is
  // already right is still reported, as a rename to itself. A source mask without a star matches
  // at the start of the name, so "abc" takes abc1.jpg but not zabc.jpg. Too many stars in the
  // destination are reported once for each file.
  const Row rows[] = {
      {"numbers padded to the widest",
       {"a1.jpg", "a10.jpg", "a100.jpg"},
       {},
       {"a1.jpg", "a10.jpg", "a100.jpg"},
       0,
       "rename\tD/a1.jpg\tD/a001.jpg\nrename\tD/a10.jpg\tD/a010.jpg\n"
       "rename\tD/a100.jpg\tD/a100.jpg\n",
       {{"a001.jpg", "a1.jpg"}, {"a010.jpg", "a10.jpg"}, {"a100.jpg", "a100.jpg"}},
       "Old name=D/a100.jpg\nNew name=D/a100.jpg\nok\n"},
      {"case-sensitive source mask",
       {"img12.jpg", "IMG12.JPG"},
       {"--source", "img*.jpg", "--destination", "photo*.jpg"},
       {"img12.jpg", "IMG12.JPG"},
       0,
       "rename\tD/img12.jpg\tD/photo12.jpg\n",
       {{"photo12.jpg", "img12.jpg"}, {"IMG12.JPG", "IMG12.JPG"}},
       "New name=D/photo12.jpg\nok\n"},
      {"no star",
       {"abc1.jpg", "zabc.jpg"},
       {"--source=abc", "--destination=xyz"},
       {"abc1.jpg", "zabc.jpg"},
       0,
       "rename\tD/abc1.jpg\tD/xyz1.jpg\n",
       {{"xyz1.jpg", "abc1.jpg"}, {"zabc.jpg", "zabc.jpg"}},
       "New name=D/xyz1.jpg\n"},
      {"too many stars",
       {"a.jpg", "b.jpg"},
       {"--source", "*.jpg", "--destination", "*_*.jpg"},
       {"a.jpg", "b.jpg"},
       1,
       "",
       {{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}},
       "too much '*' in the destination mask\ntoo much '*' in the destination mask\n"},
      {"an empty destination literal keeps the source one",
       {"x_y.jpg"},
       {"--source", "*_*", "--destination", "*"},
       {"x_y.jpg"},
       0,
       "rename\tD/x_y.jpg\tD/x_y.jpg\n",
       {{"x_y.jpg", "x_y.jpg"}},
       "New name=D/x_y.jpg\nok\n"},
      {"test",
       {"a1.jpg", "a10.jpg"},
       {"--test"},
       {"a1.jpg", "a10.jpg"},
       0,
       "rename\tD/a1.jpg\tD/a01.jpg\nrename\tD/a10.jpg\tD/a10.jpg\n",
       {{"a1.jpg", "a1.jpg"}, {"a10.jpg", "a10.jpg"}},
       "New name=D/a01.jpg\nfor test only\n"},
      {"dry run of a taken name",
       {"a1.jpg", "a10.jpg", "a01.jpg"},
       {"--dry-run"},
       {"a1.jpg", "a10.jpg"},
       1,
       "rename\tD/a10.jpg\tD/a10.jpg\n",
       {{"a1.jpg", "a1.jpg"}, {"a10.jpg", "a10.jpg"}, {"a01.jpg", "a01.jpg"}},
       "D/a1.jpg would not be renamed: the new name is already taken\n"},
      {"padding onto an existing file is refused",
       {"a1.jpg", "a10.jpg", "a01.jpg"},
       {},
       {"a1.jpg", "a10.jpg"},
       1,
       "rename\tD/a10.jpg\tD/a10.jpg\n",
       {{"a1.jpg", "a1.jpg"}, {"a10.jpg", "a10.jpg"}, {"a01.jpg", "a01.jpg"}},
       "error\nD/a01.jpg already exists: it is not replaced\n"},
      {"a missing file",
       {"b1.jpg"},
       {},
       {"gone22.jpg", "b1.jpg"},
       1,
       "rename\tD/b1.jpg\tD/b01.jpg\n",
       {{"b01.jpg", "b1.jpg"}},
       "D/gone22.jpg could not be renamed: no such file\n"},
      {"lower case, the masks not used",
       {"ABC.JPG", "Mixed1.Gif"},
       {"--lower", "--source", "zzz"},
       {"ABC.JPG", "Mixed1.Gif"},
       0,
       "rename\tD/ABC.JPG\tD/abc.jpg\nrename\tD/Mixed1.Gif\tD/mixed1.gif\n",
       {{"abc.jpg", "ABC.JPG"}, {"mixed1.gif", "Mixed1.Gif"}},
       "ok\nok\n"},
      {"lower case dry run",
       {"ABC.JPG"},
       {"--lower", "--dry-run"},
       {"ABC.JPG"},
       0,
       "rename\tD/ABC.JPG\tD/abc.jpg\n",
       {{"ABC.JPG", "ABC.JPG"}},
       "for test only\n"},
      {"lower case onto an existing file",
       {"ABC.JPG", "abc.jpg"},
       {"--lower"},
       {"ABC.JPG"},
       1,
       "",
       {{"ABC.JPG", "ABC.JPG"}, {"abc.jpg", "abc.jpg"}},
       "D/abc.jpg already exists: it is not replaced\n"},
      {"json",
       {"p1.jpg"},
       {"--json", "--source", "p*", "--destination", "q*"},
       {"p1.jpg"},
       0,
       "{\"type\":\"rename\",\"from\":\"D/p1.jpg\",\"to\":\"D/q1.jpg\"}\n",
       {{"q1.jpg", "p1.jpg"}},
       "ok\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder for each row, as the rows reuse names such as a1.jpg. It must tell upper from
    // lower case: one row needs ABC.JPG and abc.jpg side by side.
    TempDir dir;
    for (const std::string& name : row.files) testing::WriteFile(dir.File(name), name);
    Args args = {"rename"};
    // The options come first and the files last, as full paths in the temporary folder.
    args.insert(args.end(), row.args.begin(), row.args.end());
    for (const std::string& name : row.dropped) args.push_back(dir.File(name));
    const testing::CliResult result = RunCli(args, "", kEnglish);
    EXPECT_EQ(result.status, row.status) << result.err;
    // Standard output carries only the records of renames done or, in a dry run, possible, so it
    // is compared whole. Refusals go to standard error, of which each row gives a telling piece.
    EXPECT_EQ(result.out, InFolder(row.out, dir));
    EXPECT_NE(result.err.find(InFolder(row.err_part, dir)), std::string::npos) << result.err;
    // Comparing the whole tree also catches a leftover file or, after a dry run, a change that
    // should not have been made.
    EXPECT_EQ(testing::TreeSnapshot(dir.Path()), row.after);
  }
}

// Two names are enough to show both cases: a1.jpg is padded to a01.jpg and a10.jpg keeps its name.
TEST(RenameCli, FrenchConsole) {
  TempDir dir;
  testing::WriteFile(dir.File("a1.jpg"), "a");
  testing::WriteFile(dir.File("a10.jpg"), "b");
  const testing::CliResult here =
      RunCli({"rename", dir.File("a1.jpg"), dir.File("a10.jpg")}, "", {"GLANOIR_LANGUAGE=fr"});
  EXPECT_EQ(here.status, 0) << here.err;
  // Standard error is compared whole here, so the order of the lines counts too: old name, new
  // name, result, file by file. The labels are translated, "ok" is not.
  EXPECT_EQ(here.err, "Ancien nom=" + dir.File("a1.jpg") + "\nNouveau nom=" + dir.File("a01.jpg") +
                          "\nok\nAncien nom=" + dir.File("a10.jpg") +
                          "\nNouveau nom=" + dir.File("a10.jpg") + "\nok\n");
}

// A command that cannot be understood exits 2, apart from the 1 of a rename that failed.
TEST(RenameCli, UsageAndHelp) {
  struct Row {
    const char* what;
    Args args;
    int status;
  };
  // x.jpg is never created. It is there so that the unknown option or the missing value, not a
  // lack of files, is what gets refused.
  const Row rows[] = {
      {"no file", {"rename"}, 2},
      {"no file after the options", {"rename", "--source", "*.jpg"}, 2},
      {"unknown option", {"rename", "--replace", "x.jpg"}, 2},
      {"mask without its value", {"rename", "x.jpg", "--destination"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const testing::CliResult result = RunCli(row.args, "", kEnglish);
    EXPECT_EQ(result.status, row.status);
    // The usage goes to standard error, so a script reading the records gets nothing.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: glanoir-cli rename"), std::string::npos) << result.err;
  }
  struct Help {
    // The complete environment setting, passed as it is to the command and also used as the trace.
    const char* language;
    const char* columns;
  };
  // Only the word for "columns" changes with the language; type, from and to keep their names.
  const Help helps[] = {
      {"GLANOIR_LANGUAGE=en", "rename TAB from TAB to\n  (columns type, from, to"},
      {"GLANOIR_LANGUAGE=fr", "rename TAB from TAB to\n  (colonnes type, from, to"}};
  for (const Help& help : helps) {
    SCOPED_TRACE(help.language);
    const testing::CliResult result = RunCli({"rename", "--help"}, "", {help.language});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(help.columns), std::string::npos) << result.out;
    // The general help must list the command too. The spaces around the name keep it from matching
    // inside a longer word.
    const testing::CliResult all = RunCli({"--help"}, "", {help.language});
    EXPECT_NE(all.out.find("  rename "), std::string::npos);
  }
}

}  // namespace
}  // namespace glanoir
