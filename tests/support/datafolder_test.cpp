/*
 * Checks how the data folder is found from the program's path: a "data" folder beside the program
 * comes first, otherwise the answer is share/glanoir next to the program's own folder. Folder
 * trees are built under a temporary folder and the resulting paths compared.
 */
#include "support/datafolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderTest, BesideTheProgramElseTheSharedFolderOfItsPrefix) {
  struct Case {
    const char* layout;
    std::vector<std::string> folders;  // made under the temporary folder
    std::string program;               // relative to it
    std::string expected;              // relative to it
  };
  const Case cases[] = {
      {"build tree", {"app/glanoir/data"}, "app/glanoir/glanoir", "app/glanoir/data"},
      {"installed package",
       {"usr/bin", "usr/share/glanoir"},
       "usr/bin/glanoir",
       "usr/share/glanoir"},
      {"both: the folder beside wins",
       {"opt/bin/data", "opt/share/glanoir"},
       "opt/bin/glanoir",
       "opt/bin/data"},
      {"nothing found: where it was looked for", {"x/bin"}, "x/bin/glanoir-cli", "x/share/glanoir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const testing::TempDir temp;
    const fs::path root(temp.Path());
    // Only the folders are made, not the program file, so the answer can depend on nothing but its
    // path. A new temporary folder per case keeps earlier layouts out.
    for (const std::string& folder : c.folders) fs::create_directories(root / folder);
    EXPECT_EQ(DataFolderOf(root / c.program), root / c.expected);
  }
}

TEST(DataFolderTest, AFileNamedDataIsNotTheDataFolder) {
  const testing::TempDir temp;
  const fs::path root(temp.Path());
  fs::create_directories(root / "bin");
  { std::ofstream(root / "bin" / "data") << "not a folder"; }
  // The shared folder does not exist here either, yet its path is still the answer.
  EXPECT_EQ(DataFolderOf(root / "bin" / "glanoir"), root / "share" / "glanoir");
}

}  // namespace
}  // namespace glanoir
