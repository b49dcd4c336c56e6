#include "window/corsearch.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "tests/common/tempdir.h"
#include "tests/window/corsearch_testutil.h"
#include "window/collectiongrid.h"

namespace glanoir {
namespace {

using testing::GenItem;
using testing::GenSet;
using testing::MakeCollection;
using testing::Name;
using testing::TempDir;

constexpr double kThreshold = 0.9;

std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The pairs a search stops on until it is over, "left/right" per pause and "left>right"
// per merge (files as named when the pair was found), resuming after each.
std::vector<std::string> RunToEnd(CorSearch& search, std::size_t chunk = 1000000,
                                  double threshold = kThreshold) {
  std::vector<std::string> stops;
  for (int guard = 0; guard < 100000; ++guard) {
    const CorOutcome outcome = search.Run(threshold, chunk);
    if (outcome == CorOutcome::kFinished) return stops;
    const auto& [left, right] = search.LastPair();
    if (outcome == CorOutcome::kPaused) {
      EXPECT_EQ(left, search.Pane(CorSide::kLeft).path);
      EXPECT_EQ(right, search.Pane(CorSide::kRight).path);
      stops.push_back(Stem(left) + "/" + Stem(right));
    } else if (outcome == CorOutcome::kMerged) {
      stops.push_back(Stem(left) + ">" + Stem(right));
    }
  }
  ADD_FAILURE() << "the search never ended";
  return stops;
}

std::vector<std::string> SetNames(const TCollec& collec) {
  std::vector<std::string> names;
  for (TSerie* s = NextSet(collec, nullptr); s != nullptr; s = NextSet(collec, s)) {
    std::string line = s->Prefix + ":";
    for (TSerieItem* q = NextItem(*s, nullptr); q != nullptr; q = NextItem(*s, q)) {
      line += " " + q->FileName;
    }
    names.push_back(line);
  }
  return names;
}

// Two sets; a: three images of one picture (seed 7) and b: two of another (seed 9), one
// unlike image in each. Files are named a10.jpg ... so that number order is visible.
std::vector<GenSet> TwoAlikeSets() {
  return {{"", "a", {{10, 7}, {20, 7}, {30, 5}, {40, 7}}}, {"", "b", {{10, 9}, {20, 6}, {30, 9}}}};
}

TEST(CorSearchTest, ModesZeroAndOneVisitThePairsInOrderAndPauseOnEachSimilarOne) {
  struct Case {
    const char* name;
    int mode;
    const char* start;  // left item before starting: "" for none
    std::vector<std::string> stops;
    std::uint64_t pairs;
  };
  const Case cases[] = {
      // a10-a20, a10-a30, a10-a40, a20-a30, a20-a40, a30-a40: 6 pairs of set a only.
      {"one set from none", 0, "", {"a10/a20", "a10/a40", "a20/a40"}, 6},
      // Mode 0 goes back to the first image of the left item's set.
      {"one set from its third image", 0, "a30", {"a10/a20", "a10/a40", "a20/a40"}, 6},
      // Mode 1 starts at the item itself and goes on with set b: 1 + 3 pairs.
      {"set by set from a30", 1, "a30", {"b10/b30"}, 4},
      {"set by set from none", 1, "", {"a10/a20", "a10/a40", "a20/a40", "b10/b30"}, 9},
      // Mode 0 in set b alone.
      {"one set in b", 0, "b20", {"b10/b30"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto collec = MakeCollection(dir.File("root"), TwoAlikeSets());
    CorSearch search;
    search.Open(collec.get());
    if (*c.start != '\0') {
      const std::string s = c.start;
      search.SetFile(CorSide::kLeft, dir.File("root/" + s + ".jpg"));
      ASSERT_EQ(Name(search.Pane(CorSide::kLeft).item), s);
    }
    ASSERT_TRUE(search.Start(c.mode));
    EXPECT_TRUE(search.Resumable());
    EXPECT_EQ(RunToEnd(search), c.stops);
    EXPECT_EQ(search.PairsCompared(), c.pairs);
    EXPECT_FALSE(search.Resumable());
    EXPECT_EQ(search.Pane(CorSide::kLeft).item, nullptr);
  }
}

TEST(CorSearchTest, RunsCutIntoPairBudgetsVisitThePairsOfOneRun) {
  for (int mode : {0, 1, 2}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " chunk " << chunk);
      std::vector<std::string> whole;
      std::uint64_t whole_pairs = 0;
      for (std::size_t budget : {std::size_t{1000000}, chunk}) {
        TempDir dir;
        auto collec = MakeCollection(dir.File("root"), TwoAlikeSets());
        CorSearch search;
        search.Open(collec.get());
        ASSERT_TRUE(search.Start(mode));
        const std::vector<std::string> stops = RunToEnd(search, budget);
        if (budget != chunk) {
          whole = stops;
          whole_pairs = search.PairsCompared();
        } else {
          EXPECT_EQ(stops, whole);
          EXPECT_EQ(search.PairsCompared(), whole_pairs);
        }
      }
    }
  }
}

TEST(CorSearchTest, ASimilarPairIsOneScoringStrictlyAboveTheThreshold) {
  TempDir dir;
  // b's picture is a's with a little noise.
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 3}, {2, 4}}}});
  TSerieItem* first = NextItem(*collec->FirstSet(), nullptr);
  TSerieItem* second = NextItem(*collec->FirstSet(), first);
  std::vector<std::uint8_t> bytes(first->Signature.Bytes().begin(), first->Signature.Bytes().end());
  for (std::size_t i = 0; i < bytes.size(); i += 7)
    bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ 0x3F);
  second->Signature.Assign(bytes);
  const double score = SearchScore(*first, *second, 0.0);
  ASSERT_GT(score, 0.5);
  ASSERT_LT(score, 1.0);
  struct Case {
    double threshold;
    bool similar;
  };
  for (const Case& c : {Case{score, false}, Case{score - 1e-9, true}, Case{score + 0.01, false}}) {
    SCOPED_TRACE(c.threshold);
    CorSearch search;
    search.Open(collec.get());
    ASSERT_TRUE(search.Start(0));
    EXPECT_EQ(search.Run(c.threshold, 100) == CorOutcome::kPaused, c.similar);
    if (c.similar) {
      EXPECT_DOUBLE_EQ(search.LastScore(), score);
    }
  }
}

TEST(CorSearchTest, UniformSignaturesAreNeverSimilar) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    // Seed 0: a uniform picture, which correlates 1.0 with anything.
    auto collec = MakeCollection(
        dir.File("root"), {{"", "a", {{1, 0}, {2, 0}, {3, 8}}}, {"", "b", {{1, 0}, {2, 8}}}});
    CorSearch search;
    search.Open(collec.get());
    ASSERT_TRUE(search.Start(mode));
    const std::vector<std::string> stops = RunToEnd(search);
    // Only a3 and b2 are alike; in mode 2 they merge a into b.
    const std::vector<std::string> expected = mode == 0   ? std::vector<std::string>{}
                                              : mode == 1 ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"a3>b2"};
    EXPECT_EQ(stops, expected);
  }
}

TEST(CorSearchTest, FusionsMergeTheLeftSetIntoTheRightOneAndPassOverAlikeImagesOfOneSet) {
  TempDir dir;
  // a1 and a2 are alike in one set: passed over. a1 is like c1: a goes into c (as c12 and
  // c22). The left pane takes b1 while the right pane goes on after c1: b1 and c2 (alike)
  // merge b into c next (c32). The alike images now in c are passed over.
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}}},
                                                  {"", "b", {{1, 6}}},
                                                  {"", "c", {{1, 4}, {2, 6}}},
                                                  {"", "d", {{1, 11}}}});
  CorSearch search;
  search.Open(collec.get());
  ASSERT_TRUE(search.Start(2));
  EXPECT_EQ(RunToEnd(search), (std::vector<std::string>{"a1>c1", "b1>c2"}));
  EXPECT_EQ(SetNames(*collec),
            (std::vector<std::string>{"c: c1.jpg c2.jpg c12.jpg c22.jpg c32.jpg", "d: d1.jpg"}));
  // The files moved with their items, and the index was written at the end.
  for (const char* name : {"c12.jpg", "c22.jpg", "c32.jpg"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("root/") + name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("root/a1.jpg")));
  EXPECT_FALSE(search.Modified());
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
  EXPECT_EQ(SetNames(reread), SetNames(*collec));
}

TEST(CorSearchTest, APauseProposesTheSmallerFileAndTheLeftOneOnEqualSizes) {
  struct Case {
    int left_bytes;
    int right_bytes;
    CorSide proposed;
  };
  for (const Case& c : {Case{20, 10, CorSide::kRight}, Case{10, 10, CorSide::kLeft},
                        Case{10, 20, CorSide::kLeft}}) {
    SCOPED_TRACE(::testing::Message() << c.left_bytes << " " << c.right_bytes);
    TempDir dir;
    auto collec = MakeCollection(dir.File("root"),
                                 {{"", "a", {{1, 4, c.left_bytes}, {2, 4, c.right_bytes}}}});
    CorSearch search;
    search.Open(collec.get());
    ASSERT_TRUE(search.Start(0));
    ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
    EXPECT_TRUE(search.Paused());
    EXPECT_EQ(search.Proposed(), c.proposed);
  }
}

TEST(CorSearchTest, DeletingAfterAPauseRemovesTheFileAndGoesOnWithoutSkippingAPair) {
  TempDir dir;
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}, {3, 4}, {4, 4}}}});
  CorSearch search;
  search.Open(collec.get());
  ASSERT_TRUE(search.Start(0));
  ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
  // a1/a2: the right image goes; a3 takes its place and is compared first.
  search.DeleteRight();
  EXPECT_FALSE(std::filesystem::exists(dir.File("root/a2.jpg")));
  EXPECT_TRUE(search.Modified());
  ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
  EXPECT_EQ(Name(search.Pane(CorSide::kRight).item), "a3");
  // a1/a3: the left image goes; a3 becomes the left one, compared with a4.
  search.DeleteLeft();
  EXPECT_FALSE(std::filesystem::exists(dir.File("root/a1.jpg")));
  EXPECT_EQ(RunToEnd(search), (std::vector<std::string>{"a3/a4"}));
  EXPECT_EQ(SetNames(*collec), (std::vector<std::string>{"a: a3.jpg a4.jpg"}));
  // Over, and the index written with what is left.
  EXPECT_FALSE(search.Modified());
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
  EXPECT_EQ(SetNames(reread), SetNames(*collec));
}

TEST(CorSearchTest, AFileThatCannotBeDeletedKeepsItsItem) {
  TempDir dir;
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}, {3, 4}}}});
  CorSearch search;
  search.Open(collec.get());
  ASSERT_TRUE(search.Start(0));
  ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
  // The file is gone already: deleting it fails, the item stays, the pane moves on.
  std::filesystem::remove(dir.File("root/a2.jpg"));
  search.DeleteRight();
  EXPECT_EQ(SetNames(*collec), (std::vector<std::string>{"a: a1.jpg a2.jpg a3.jpg"}));
  EXPECT_EQ(Name(search.Pane(CorSide::kRight).item), "a3");
}

// What a destruction elsewhere does to a paused search: the panes move on, nothing
// dangles, and the search goes on from there.
TEST(CorSearchTest, ItemsAndSetsDestroyedElsewhereMoveThePanesOn) {
  struct Case {
    const char* name;
    int mode;
    const char* destroy;  // an item ("a2") or a whole set ("set a")
    std::string left_after;
    std::string right_after;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      // Paused on a1/a2 (mode 0): a2 goes, a3 takes its place and is compared first.
      {"right item", 0, "a2", "a1", "a3", {"a1/a4"}},
      // a1 goes: the left pane takes a2 and the right one starts again after it.
      {"left item", 0, "a1", "a2", "a2", {"a2/a4"}},
      // The whole set goes: in mode 0 nothing is left; in mode 1 the left pane goes on
      // with set b.
      {"set in mode 0", 0, "set a", "-", "-", {}},
      {"set in mode 1", 1, "set a", "b1", "b1", {"b1/b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}, {3, 5}, {4, 4}}},
                                                    {"", "b", {{1, 9}, {2, 9}}}});
    CorSearch search;
    int told = 0;
    search.on_changed_elsewhere = [&] { ++told; };
    search.Open(collec.get());
    ASSERT_TRUE(search.Start(c.mode));
    ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
    const std::string what = c.destroy;
    if (what == "set a") {
      DeleteSet(*FindSet(*collec, "", "a"));
    } else {
      TSerieItem* item = FindItemByPath(dir.File("root/" + what + ".jpg"));
      ASSERT_NE(item, nullptr);
      (void)DeleteImage(*item);
    }
    EXPECT_GE(told, 1);
    EXPECT_FALSE(search.Paused());
    EXPECT_EQ(Name(search.Pane(CorSide::kLeft).item), c.left_after);
    EXPECT_EQ(Name(search.Pane(CorSide::kRight).item), c.right_after);
    EXPECT_EQ(RunToEnd(search), c.rest);
  }
}

TEST(CorSearchTest, ACollectionClosedElsewhereIsDroppedAndItsIndexNeverWritten) {
  TempDir dir;
  std::vector<CollectionRow> rows;
  {
    auto made = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}, {3, 4}}}});
    ASSERT_TRUE(WriteIndex(*made, nullptr));
  }
  const std::string index = dir.File("index.col");
  ApplyCollectionPaths(rows, {index});
  ASSERT_EQ(rows.size(), 1u);
  TCollec* collec = FindCollectionByIndex(index);
  ASSERT_NE(collec, nullptr);
  for (TSerieItem* q = collec->FirstSet()->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    ASSERT_FALSE(q->Signature.Empty());
  }

  CorSearch search;
  search.Open(collec);
  ASSERT_TRUE(search.Start(0));
  ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
  search.DeleteRight();  // modified: the index would be written at the end
  ASSERT_TRUE(search.Modified());
  std::filesystem::remove(index);

  // A hunt file that lists other collections closes this one.
  ApplyCollectionPaths(rows, {});
  EXPECT_EQ(FindCollectionByIndex(index), nullptr);
  EXPECT_EQ(search.Collection(), nullptr);
  EXPECT_FALSE(search.Modified());
  EXPECT_FALSE(search.Resumable());
  EXPECT_EQ(search.Run(kThreshold, 100), CorOutcome::kFinished);
  EXPECT_TRUE(search.WriteIfModified());
  search.Open(nullptr);
  EXPECT_FALSE(std::filesystem::exists(index));
}

TEST(CorSearchTest, OpeningAnotherCollectionWritesTheModifiedOne) {
  TempDir dir;
  auto first = MakeCollection(dir.File("one/root"), {{"", "a", {{1, 4}, {2, 4}}}});
  auto second = MakeCollection(dir.File("two/root"), {{"", "b", {{1, 4}}}});
  CorSearch search;
  search.Open(first.get());
  ASSERT_TRUE(search.Start(0));
  ASSERT_EQ(search.Run(kThreshold, 100), CorOutcome::kPaused);
  search.DeleteRight();
  ASSERT_FALSE(std::filesystem::exists(first->IndexPath));
  search.Open(second.get());
  EXPECT_FALSE(search.Modified());
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, first->IndexPath));
  EXPECT_EQ(SetNames(reread), (std::vector<std::string>{"a: a1.jpg"}));
  EXPECT_FALSE(std::filesystem::exists(second->IndexPath));
  EXPECT_EQ(Name(search.Pane(CorSide::kLeft).item), "b1");
  EXPECT_EQ(search.Pane(CorSide::kRight).item, nullptr);
}

TEST(CorSearchTest, TheIndexingToggleWritesTheIndexWithOrWithoutSignatures) {
  TempDir dir;
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 5}}}});
  CorSearch search;
  search.Open(collec.get());
  ASSERT_TRUE(search.Indexed());
  ASSERT_TRUE(search.ToggleIndexing(nullptr));
  EXPECT_FALSE(search.Indexed());
  EXPECT_TRUE(search.Modified());
  {
    TCollec reread;
    ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
    EXPECT_EQ(reread.SignatureSize, 0);
  }
  ASSERT_TRUE(search.ToggleIndexing(nullptr));
  EXPECT_TRUE(search.Indexed());
  EXPECT_FALSE(search.Modified());
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
  EXPECT_EQ(reread.SignatureSize, 10);
}

TEST(CorSearchTest, ComputeGivesTheBreakdownOrNothingWithoutBothPanes) {
  TempDir dir;
  auto collec = MakeCollection(dir.File("root"), {{"", "a", {{1, 4}, {2, 4}}}});
  CorSearch search;
  search.Open(collec.get());
  EXPECT_EQ(search.Compute(), "");  // the right pane is empty
  search.SetFile(CorSide::kRight, dir.File("root/a2.jpg"));
  EXPECT_EQ(search.Compute(), "  1.00=  1.00+  1.00+  1.00");
  // A file outside the collection is scored from its own picture: here none, uniform.
  search.SetFile(CorSide::kRight, dir.File("elsewhere.jpg"));
  EXPECT_EQ(search.Pane(CorSide::kRight).item, nullptr);
  EXPECT_EQ(search.Compute(), "  1.00=  1.00+  1.00+  1.00");
}

}  // namespace
}  // namespace glanoir
