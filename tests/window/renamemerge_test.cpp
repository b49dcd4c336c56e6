// The merge mode of the console tab's drops on a collection built from a temporary folder:
// the first drop chooses the destination set, the next one merges the sets of its files
// into it and writes the index.
#include "window/renamemerge.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleCapture;
using testing::TempDir;
using Names = std::vector<std::string>;
using Outcome = RenameMerge::DropOutcome;

Names FolderNames(const std::string& folder) {
  Names names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RenameMergeTest : public ::testing::Test {
 protected:
  RenameMergeTest() {
    fs::create_directories(pictures_);
    for (const char* name : {"a1.jpg", "a2.jpg", "b1.jpg", "c1.jpg", "c2.jpg"}) {
      testing::WriteFile(pictures_ + "/" + name, name);
    }
    testing::WriteFile(dir_.File("outside.jpg"), "outside");
    collec_ = std::make_unique<TCollec>();
    Build(*collec_, pictures_, "", 1);
    collec_->IndexPath = dir_.File("pictures.idx");
    collec_->Writable = true;
  }
  std::string Picture(const char* name) const { return pictures_ + "/" + name; }
  size_t SetCount() const {
    size_t count = 0;
    for (const TSerie* set = collec_->FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
      ++count;
    }
    return count;
  }

  TempDir dir_;
  const std::string pictures_ = dir_.File("pictures");
  std::unique_ptr<TCollec> collec_;
  RenameMerge merge_;
};

TEST_F(RenameMergeTest, FirstDropChoosesNextDropMerges) {
  ConsoleCapture console(ConsoleCapture::Language::kEnglish);
  merge_.ModeChanged(true);
  EXPECT_EQ(console.Text(), "Drop here one of the destination files of the set where to merge\n");

  // Only the first file of the first drop counts.
  ASSERT_EQ(merge_.Drop({Picture("a1.jpg"), Picture("b1.jpg")}, "10"), Outcome::kDestination);
  ASSERT_NE(merge_.Destination(), nullptr);
  EXPECT_EQ(merge_.Destination()->Prefix, "a");
  EXPECT_EQ(SetCount(), 3U);
  EXPECT_FALSE(fs::exists(collec_->IndexPath));

  const std::string outside = dir_.File("outside.jpg");
  ConsoleCapture merging(ConsoleCapture::Language::kEnglish);
  EXPECT_EQ(merge_.Drop({outside, Picture("b1.jpg"), Picture("c2.jpg")}, " 10 "), Outcome::kMerged);
  EXPECT_EQ(merge_.Destination(), nullptr) << "a merge drop ends the mode";
  EXPECT_EQ(merging.Red(), outside + " not found in the collections\n");
  // The sets of b1 and c2 were merged whole into a, numbered after its greatest number,
  // and are gone.
  EXPECT_EQ(SetCount(), 1U);
  EXPECT_EQ(collec_->FirstSet()->Count(), 5U);
  EXPECT_EQ(FolderNames(pictures_), (Names{"a1.jpg", "a12.jpg", "a2.jpg", "a22.jpg", "a32.jpg"}));
  EXPECT_EQ(testing::ReadFile(Picture("a12.jpg")), "b1.jpg");

  // The index on disk holds the merged collection.
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec_->IndexPath));
  ASSERT_NE(reread.FirstSet(), nullptr);
  EXPECT_EQ(reread.FirstSet()->Count(), 5U);
  EXPECT_EQ(TCollec::NextStored(reread.FirstSet()), nullptr);
}

TEST_F(RenameMergeTest, WhatDoesNotMerge) {
  struct Row {
    const char* what;
    Names first_drop;
    const char* interval;
    Outcome first;
    Outcome second;  // of a drop of b1.jpg after it
    size_t sets_after;
    const char* red;  // "X" standing for the outside file's path
  };
  const Row rows[] = {
      {"first file outside",
       {"outside.jpg", "a1.jpg"},
       "10",
       Outcome::kWaiting,
       Outcome::kDestination,
       3,
       "X not found in the collections\n"},
      {"interval not a number",
       {"a1.jpg"},
       "1O",
       Outcome::kDestination,
       Outcome::kRefused,
       3,
       "'1O' is not a valid integer value\n"},
      {"interval below one",
       {"a1.jpg"},
       "0",
       Outcome::kDestination,
       Outcome::kRefused,
       3,
       "interval 0 refused: it must be 1 or more\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RenameMerge merge;
    merge.ModeChanged(true);
    Names paths;
    for (const std::string& name : row.first_drop) {
      paths.push_back(name == "outside.jpg" ? dir_.File(name) : pictures_ + "/" + name);
    }
    ConsoleCapture console(ConsoleCapture::Language::kEnglish);
    EXPECT_EQ(merge.Drop(paths, row.interval), row.first);
    EXPECT_EQ(merge.Drop({Picture("b1.jpg")}, row.interval), row.second);
    EXPECT_EQ(SetCount(), row.sets_after);
    std::string red = row.red;
    if (red.front() == 'X') red.replace(0, 1, dir_.File("outside.jpg"));
    EXPECT_EQ(console.Red(), red);
  }
  EXPECT_EQ(FolderNames(pictures_), (Names{"a1.jpg", "a2.jpg", "b1.jpg", "c1.jpg", "c2.jpg"}));
}

TEST_F(RenameMergeTest, TheDestinationIsForgotten) {
  ConsoleCapture console(ConsoleCapture::Language::kFrench);
  // When the box changes either way.
  ASSERT_EQ(merge_.Drop({Picture("a1.jpg")}, "10"), Outcome::kDestination);
  merge_.ModeChanged(false);
  EXPECT_EQ(merge_.Destination(), nullptr);
  EXPECT_EQ(console.Text(), "Déposer un fichier de la série à fusionner avec " + Picture("a1.jpg") +
                                "\npuis décocher fusion pour arrêter\nArrêt des fusions\n");

  // When the set goes meanwhile: the next drop chooses again rather than merging into it.
  ASSERT_EQ(merge_.Drop({Picture("c1.jpg")}, "10"), Outcome::kDestination);
  TSerie* c = merge_.Destination();
  ASSERT_NE(c, nullptr);
  (void)DblCollection2::Detach(c);
  EXPECT_EQ(merge_.Destination(), nullptr);
  EXPECT_EQ(merge_.Drop({Picture("b1.jpg")}, "10"), Outcome::kDestination);
  EXPECT_EQ(merge_.Destination()->Prefix, "b");

  // A file of the destination set itself merges nothing.
  ConsoleCapture same(ConsoleCapture::Language::kEnglish);
  EXPECT_EQ(merge_.Drop({Picture("b1.jpg")}, "10"), Outcome::kMerged);
  EXPECT_EQ(same.Text(), Picture("b1.jpg") + " is already in the destination set\n");
}

TEST(RenameMergeInterval, Parse) {
  struct Row {
    const char* text;
    std::optional<int32_t> value;
  };
  const Row rows[] = {
      {"10", 10},
      {" 7\t", 7},
      {"+3", 3},
      {"-2", -2},
      {"", std::nullopt},
      {"1O", std::nullopt},
      {"1 0", std::nullopt},
      {"++1", std::nullopt},
      {"2147483648", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseInterval(row.text), row.value);
  }
}

}  // namespace
}  // namespace glanoir
