/*
 * Checks a bounded list of paths kept newest first: how additions reorder it, how the caption is
 * rebuilt, when the change callback fires, and how the list goes to a registry key and back. The
 * in-memory tests build a TLstConf directly; the registry ones share a fixture that keeps one key
 * open in a temporary hive. Stored form is a count, TailleHistorique, plus numbered Emplacement
 * values with the newest at 0. Loading reads from the highest position down, so position 0 comes
 * last and ends on top.
 */
#include "support/lstconf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/registry.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using Entries = std::vector<std::string>;

constexpr const char* kKey = "Software\\Orvane\\Glanoir";

TEST(TLstConf, AddKeepsTheNewestOnTopWithoutDuplicatesWithinTheCapacity) {
  struct Case {
    const char* name;
    Entries added;
    Entries expected;
  };
  // The last two rows differ only in whether the path is known. From c, b, a, adding d pushes out
  // a; adding a and then b gives a, c, b and then b, a, c, still three entries.
  const Case cases[] = {
      {"newest first", {"a", "b", "c"}, {"c", "b", "a"}},
      {"known path moves up, count unchanged", {"a", "b", "c", "a"}, {"a", "c", "b"}},
      {"the top again changes nothing", {"a", "b", "b"}, {"b", "a"}},
      {"comparison is case-sensitive", {"/x/A.glane", "/x/a.glane"}, {"/x/a.glane", "/x/A.glane"}},
      {"empty and dash are ignored", {"a", "", "-", "b"}, {"b", "a"}},
      {"a fourth path drops the oldest", {"a", "b", "c", "d"}, {"d", "c", "b"}},
      {"a known path at the capacity drops nothing", {"a", "b", "c", "a", "b"}, {"b", "a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLstConf history(3, "Glanoir");
    for (const std::string& path : c.added) history.Add(path);
    EXPECT_EQ(history.Entries(), c.expected);
  }
}

TEST(TLstConf, EightEntriesAndANinthPathDropsTheOldest) {
  TLstConf history(8, "Glanoir");
  for (int i = 1; i <= 9; ++i) history.Add("/h/" + std::to_string(i) + ".glane");
  // Fatal on purpose: front() and back() on an empty vector would be undefined.
  ASSERT_EQ(history.Entries().size(), 8u);
  EXPECT_EQ(history.Entries().front(), "/h/9.glane");
  // Paths 1 to 9 go into eight places, so 1 is gone and 2 is the oldest left.
  EXPECT_EQ(history.Entries().back(), "/h/2.glane");
}

TEST(TLstConf, SetTitleKeepsTheCaptionUpToItsFirstDash) {
  struct Case {
    const char* caption;
    const char* name;
    const char* expected;
  };
  // With a dash in the caption, the text before it is kept and "- " plus the name follows: "A-B-C"
  // gives "A" + "- n". Without one, the whole caption is kept and " - " is added, even when it is
  // empty. Dashes in the name play no part in that call.
  const Case cases[] = {
      {"Glanoir", "", "Glanoir - "},
      {"Glanoir", "Nouveau", "Glanoir - Nouveau"},
      {"Glanoir - /h/old.glane", "Nouveau", "Glanoir - Nouveau"},
      {"Glanoir - ", "/h/a-b.glane", "Glanoir - /h/a-b.glane"},
      {"A-B-C", "n", "A- n"},
      {"", "n", " - n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TLstConf history(8, c.caption);
    history.SetTitle(c.name);
    EXPECT_EQ(history.Caption(), c.expected);
  }
  // The window's sequence: the empty name at construction, "Nouveau" after File > New.
  TLstConf history(8, "Glanoir");
  history.SetTitle("");
  history.Add("/h/a-b.glane");
  EXPECT_EQ(history.Caption(), "Glanoir - /h/a-b.glane");
  // The caption now holds two dashes, one of them from a-b. Cutting at the first removes the whole
  // old path; cutting at the last would leave "/h/a" behind.
  history.SetTitle("Nouveau");
  EXPECT_EQ(history.Caption(), "Glanoir - Nouveau");
}

TEST(TLstConf, EveryChangeCallsTheWindowBack) {
  TLstConf history(8, "Glanoir");
  int calls = 0;
  history.SetOnChange([&] { ++calls; });
  history.Add("a");
  history.Add("");  // ignored: no change
  history.SetTitle("Nouveau");
  EXPECT_EQ(calls, 2);
}

class TLstConfRegistryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the key
  // being open.
  void SetUp() override { ASSERT_TRUE(registry_.OpenKey(kKey, true)); }
  // Writes the positions only, not the count; a test that needs TailleHistorique stores it itself.
  void Store(const Entries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_TRUE(registry_.WriteString("Emplacement" + std::to_string(i), entries[i]));
    }
  }

  // Must stay before registry_: the hive path is built from it, and the registry is destroyed
  // before the folder.
  testing::TempDir dir_;
  Registry registry_{dir_.File("user.reg")};
};

TEST_F(TLstConfRegistryTest, LoadingFollowsTheStoredCountWithinTheCapacity) {
  Store({"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"});
  struct Case {
    const char* name;
    std::optional<RegistryValue> count;
    Entries expected;
  };
  const Case cases[] = {
      {"no count", std::nullopt, {}},
      {"count as text", RegistryValue(std::string("3")), {}},
      {"count bounds the entries", RegistryValue(3), {"e0", "e1", "e2"}},
      {"count over the capacity",
       RegistryValue(10),
       {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7"}},
      {"negative count", RegistryValue(-4), {}},
  };
  // The rows share one open key, so each first deletes the count of the row before. The first row
  // has none to delete, hence the ignored result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)registry_.DeleteValue("TailleHistorique");
    if (c.count) {
      if (const auto* text = std::get_if<std::string>(&*c.count)) {
        ASSERT_TRUE(registry_.WriteString("TailleHistorique", *text));
      } else {
        ASSERT_TRUE(registry_.WriteInteger("TailleHistorique", std::get<int32_t>(*c.count)));
      }
    }
    TLstConf history(8, "Glanoir");
    int calls = 0;
    history.SetOnChange([&] { ++calls; });
    history.Load(registry_);
    EXPECT_EQ(history.Entries(), c.expected);
    // A load reports once however many entries it brings in, and not at all when it brings none.
    EXPECT_EQ(calls, c.expected.empty() ? 0 : 1);
  }
}

TEST_F(TLstConfRegistryTest, AMissingEntryIsSkippedAndAnEntryOfTheWrongTypeEndsTheLoading) {
  Store({"e0", "e1", "e2", "e3", "e4"});
  ASSERT_TRUE(registry_.WriteInteger("TailleHistorique", 5));
  ASSERT_TRUE(registry_.DeleteValue("Emplacement3"));
  ASSERT_TRUE(registry_.WriteInteger("Emplacement1", 7));
  TLstConf history(8, "Glanoir");
  history.Load(registry_);
  // Read from position 4 down: e4, (3 missing), e2, then position 1 stops it.
  EXPECT_EQ(history.Entries(), (Entries{"e2", "e4"}));
  // e2 was read last, so it is on top and names the caption. e0 is not reached.
  EXPECT_EQ(history.Caption(), "Glanoir - e2");
}

TEST_F(TLstConfRegistryTest, SavedEntriesLoadBackAndTheCountBoundsOlderValues) {
  // Five older positions; the save below overwrites 0 and 1 and leaves 2 to 4 in place.
  Store({"old0", "old1", "old2", "old3", "old4"});
  TLstConf history(8, "Glanoir");
  history.Add("/h/a.glane");
  history.Add("/h/b.glane");
  ASSERT_TRUE(history.Save(registry_));
  // The second object reads the file, so the changes have to be written out first.
  ASSERT_TRUE(registry_.CloseKey());

  Registry reader(dir_.File("user.reg"));
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadInteger("TailleHistorique"), 2);
  EXPECT_EQ(reader.ReadString("Emplacement0"), "/h/b.glane");
  EXPECT_EQ(reader.ReadString("Emplacement2"), "old2");  // left, and bounded by the count
  TLstConf again(8, "Glanoir");
  again.Load(reader);
  EXPECT_EQ(again.Entries(), history.Entries());
}

}  // namespace
}  // namespace glanoir
