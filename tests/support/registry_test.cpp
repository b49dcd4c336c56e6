/*
 * Exercises a file-backed store of keys and typed values, from the Registry object down to the
 * HiveData text parser and formatter, and the rules that choose the hive's folder from the
 * environment. A Registry takes the file's content when a key is opened, holds writes in memory,
 * and puts them in the file when the key is closed or the object is destroyed. Many tests
 * therefore write through one object and check through a fresh one or the file's text. A failed
 * save shows in the result of CloseKey and in a console message naming the hive.
 */
#include "support/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"
#include "tests/common/faultyio.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kKey = "Software\\Orvane\\Glanoir";

EnvironmentLookup TableEnvironment(std::map<std::string, std::string> table) {
  // The map moves into the returned function, so the lookup does not depend on the argument's
  // lifetime. An absent name gives nullopt and a present but empty one gives an empty string, two
  // cases the folder rules must treat alike.
  return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

// What MainConsole prints while the object lives.
using ConsoleCapture = testing::ConsoleCapture;

class RegistryTest : public ::testing::Test {
 protected:
  // Only a path: the file does not exist until a test writes it or a registry saves to it, which
  // lets tests check that nothing was created.
  std::string Hive() const { return dir_.File("user.reg"); }
  TempDir dir_;
};

// Built byte by byte because a literal taken as a C string would stop at the zero byte it starts
// with.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST_F(RegistryTest, TextsRoundTripExactlyThroughTheFile) {
  // Each text would break a careless format. The explicit length 11 (4 + 1 + 6) keeps the zero
  // byte and what follows it. The text with a bracket and line breaks would, if written raw, close
  // its own value and open a key named Software\Evil. A trailing backslash would swallow the
  // closing quote if it were not escaped.
  const std::string texts[] = {
      "",
      "c:\\temp\\",
      "say \"hi\"",
      "line\nnext\r\n\ttab",
      std::string("zero\0inside", 11),
      AllBytes(),
      "caf\xc3\xa9 \xff\xfe",
      "\"]\n[Software\\Evil]\n\"x\"=\"y",
      "; not a comment",
      "  spaces around  ",
      "ends with a backslash\\",
      std::string(200000, 'x'),
  };
  {
    Registry writer(Hive());
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    for (size_t i = 0; i < std::size(texts); ++i) {
      ASSERT_TRUE(writer.WriteString("Text" + std::to_string(i), texts[i]));
    }
    // Value names need the same escaping as texts, so the hardest string is used as a name too.
    ASSERT_TRUE(writer.WriteString(AllBytes(), "odd name"));
    ASSERT_TRUE(writer.CloseKey());
  }
  Registry reader(Hive());
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader.ReadString("Text" + std::to_string(i)), texts[i]);
  }
  EXPECT_EQ(reader.ReadString(AllBytes()), "odd name");
  // Nothing the texts held became a key of its own.
  EXPECT_FALSE(reader.KeyExists("Software\\Evil"));
}

TEST_F(RegistryTest, IntegersRoundTripThroughTheFile) {
  // The extremes need all 32 bits: -1 has to survive as a bit pattern of all ones and not be taken
  // for an overflow.
  const int32_t numbers[] = {0, 1, -1, 120, INT32_MIN, INT32_MAX};
  {
    Registry writer(Hive());
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    for (size_t i = 0; i < std::size(numbers); ++i) {
      ASSERT_TRUE(writer.WriteInteger("N" + std::to_string(i), numbers[i]));
    }
    ASSERT_TRUE(writer.WriteBool("Yes", true));
    ASSERT_TRUE(writer.WriteBool("No", false));
  }
  // The writer was not closed by hand; leaving its scope saved the values.
  Registry reader(Hive());
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  for (size_t i = 0; i < std::size(numbers); ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_EQ(reader.ReadInteger("N" + std::to_string(i)), numbers[i]);
  }
  EXPECT_EQ(reader.ReadBool("Yes"), true);
  EXPECT_EQ(reader.ReadBool("No"), false);
  // Booleans have no type of their own: true is stored as the integer 1.
  EXPECT_EQ(reader.ReadInteger("Yes"), 1);
  EXPECT_EQ(reader.ReadBool("N2"), true);  // any integer but 0 is true
}

TEST_F(RegistryTest, NamesCompareWithoutRegardToAsciiCaseAndKeepTheirFirstSpelling) {
  {
    Registry writer(Hive());
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    ASSERT_TRUE(writer.WriteString("RepertoireDestination", "first"));
    // Lands on the value just written: the data is replaced but the first spelling of the name
    // stays, as the file text checked below shows.
    ASSERT_TRUE(writer.WriteString("REPERTOIREDESTINATION", "second"));
    ASSERT_TRUE(writer.WriteString("\xc3\xa9t\xc3\xa9", "lower e acute"));
    ASSERT_TRUE(writer.WriteString("\xc3\x89t\xc3\x89", "upper e acute"));
  }
  Registry reader(Hive());
  // Key names fold like value names, so this opens the key created as kKey.
  ASSERT_TRUE(reader.OpenKey("SOFTWARE\\orvane\\GlAnOiR", false));
  const std::pair<const char*, const char*> cases[] = {
      {"RepertoireDestination", "second"},
      {"repertoiredestination", "second"},
      {"RePeRtOiReDeStInAtIoN", "second"},
      // Only ASCII letters fold: these are two names.
      {"\xc3\xa9t\xc3\xa9", "lower e acute"},
      {"\xc3\x89t\xc3\x89", "upper e acute"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(reader.ValueExists(name));
    EXPECT_EQ(reader.ReadString(name), expected);
  }
  const std::string text = ReadFile(Hive());
  EXPECT_NE(text.find("[Software\\Orvane\\Glanoir]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"RepertoireDestination\"=\"second\""), std::string::npos) << text;
  EXPECT_EQ(text.find("REPERTOIREDESTINATION"), std::string::npos) << text;
}

TEST_F(RegistryTest, ReadsFailForMissingValuesAndForTheOtherType) {
  Registry registry(Hive());
  ASSERT_TRUE(registry.OpenKey(kKey, true));
  ASSERT_TRUE(registry.WriteString("Text", "12"));
  ASSERT_TRUE(registry.WriteInteger("Number", 12));
  struct Case {
    const char* name;
    bool exists;
    bool string_read;
    bool integer_read;
  };
  // "Text" holds digits on purpose: a text is not converted to a number, nor a number to a text.
  // ReadBool succeeds exactly where ReadInteger does.
  const Case cases[] = {
      {"Text", true, true, false},
      {"Number", true, false, true},
      {"Missing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registry.ValueExists(c.name), c.exists);
    EXPECT_EQ(registry.ReadString(c.name).has_value(), c.string_read);
    EXPECT_EQ(registry.ReadInteger(c.name).has_value(), c.integer_read);
    EXPECT_EQ(registry.ReadBool(c.name).has_value(), c.integer_read);
  }
  ASSERT_TRUE(registry.CloseKey());
  // Without an open key everything fails.
  EXPECT_FALSE(registry.ReadInteger("Number"));
  // The value is still in the file; it is out of reach only because lookups go through the open
  // key.
  EXPECT_FALSE(registry.ValueExists("Number"));
  EXPECT_FALSE(registry.WriteInteger("Number", 1));
}

TEST_F(RegistryTest, KeysOpenOnlyWhenTheyExistOrMayBeCreated) {
  Registry registry(Hive());
  EXPECT_FALSE(registry.OpenKey(kKey, false));
  EXPECT_FALSE(registry.HasOpenKey());
  EXPECT_FALSE(std::filesystem::exists(Hive()));  // a failed open writes nothing

  ASSERT_TRUE(registry.OpenKey(kKey, true));
  ASSERT_TRUE(registry.CloseKey());
  EXPECT_TRUE(registry.KeyExists(kKey));
  EXPECT_TRUE(registry.KeyExists("Software\\Orvane"));        // ancestors come with it
  EXPECT_TRUE(registry.KeyExists("\\Software\\\\Orvane\\"));  // empty names are dropped
  EXPECT_FALSE(registry.KeyExists("Software\\Orvane\\Glanoir\\Sub"));

  // The first three hold no name once empty parts are dropped. The others contain a control
  // character, a line break or 0x7f, which a key name may not have. Permission to create does not
  // help either kind.
  for (const char* bad : {"", "\\", "\\\\", "Soft\nware", "Soft\x7fware"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(registry.OpenKey(bad, true));
  }
  // One byte over the limit for a single name.
  EXPECT_FALSE(registry.OpenKey(std::string(HiveData::kMaxKeyNameBytes + 1, 'k'), true));
}

TEST_F(RegistryTest, TwoObjectsSeeEachOthersClosedChangesAndMergeThem) {
  Registry window(Hive());
  Registry history(Hive());
  ASSERT_TRUE(window.OpenKey(kKey, true));
  ASSERT_TRUE(window.WriteString("Extensions", ".gif,"));
  // Opened while the window's own write is still unsaved, so the two objects hold different views
  // of the same hive.
  ASSERT_TRUE(history.OpenKey(kKey, true));
  ASSERT_TRUE(history.WriteInteger("TailleHistorique", 2));
  ASSERT_TRUE(history.CloseKey());
  ASSERT_TRUE(window.CloseKey());  // written over the file that holds the history's value

  Registry reader(Hive());
  // Both values survive although the window opened the key before the history saved. Saving its
  // early view whole would have lost TailleHistorique; a close has to apply just its own changes
  // to the current file.
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadString("Extensions"), ".gif,");
  EXPECT_EQ(reader.ReadInteger("TailleHistorique"), 2);
  ASSERT_TRUE(reader.DeleteValue("Extensions"));
  // The second deletion finds nothing and says so, even before the first is saved.
  EXPECT_FALSE(reader.DeleteValue("Extensions"));
  ASSERT_TRUE(reader.CloseKey());
  // Reopening brings in the deletion made by the other object; the window's earlier write of
  // Extensions is not replayed.
  ASSERT_TRUE(window.OpenKey(kKey, false));
  EXPECT_FALSE(window.ValueExists("Extensions"));
  EXPECT_TRUE(window.ValueExists("TailleHistorique"));
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubKeysAndNothingElse) {
  Registry registry(Hive());
  // Glanoir2 starts with the same letters as Glanoir but is its sibling. Matching sub-keys by bare
  // text prefix, without the separator, would delete it too. The key to be deleted comes last so
  // that it is the open one.
  for (const char* path : {"Software\\Orvane\\Glanoir\\Sub", "Software\\Orvane\\Glanoir2",
                           "Software\\Orvane\\Glanoir"}) {
    ASSERT_TRUE(registry.OpenKey(path, true));
    ASSERT_TRUE(registry.WriteInteger("v", 1));
  }
  ASSERT_TRUE(registry.DeleteKey("software\\orvane\\glanoir"));
  // The open key was the one deleted, so no key stays open to receive writes.
  EXPECT_FALSE(registry.HasOpenKey());
  EXPECT_FALSE(registry.KeyExists(kKey));
  EXPECT_FALSE(registry.KeyExists("Software\\Orvane\\Glanoir\\Sub"));
  EXPECT_TRUE(registry.KeyExists("Software\\Orvane\\Glanoir2"));
  EXPECT_FALSE(registry.DeleteKey(kKey));
}

TEST_F(RegistryTest, WritesReplaceTheFileWholeAndLeaveNoTemporaryFile) {
  Registry registry(Hive());
  ASSERT_TRUE(registry.OpenKey(kKey, true));
  ASSERT_TRUE(registry.WriteString("a", "b"));
  ASSERT_TRUE(registry.CloseKey());
  // The folder holds the hive and nothing else, so any helper file used for the replacement is
  // gone.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"user.reg"});
  // Exactly read and write for the owner: any group or other bit would make the comparison fail.
  EXPECT_EQ(std::filesystem::status(Hive()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RegistryTest, AFailedWriteSaysSoAndKeepsTheOldFile) {
  // The hive's folder is a plain file: no folder can be made there, whoever runs the test.
  WriteFile(dir_.File("blocker"), "x");
  Registry blocked(dir_.File("blocker") + "/user.reg");
  // Opening and writing succeed because only memory is touched; the unusable path matters when the
  // key is closed.
  ASSERT_TRUE(blocked.OpenKey(kKey, true));
  ASSERT_TRUE(blocked.WriteString("a", "b"));
  {
    ConsoleCapture console;
    EXPECT_FALSE(blocked.CloseKey());
    EXPECT_NE(console.Text().find("user.reg"), std::string::npos) << console.Text();
  }
  EXPECT_EQ(ReadFile(dir_.File("blocker")), "x");
}

TEST_F(RegistryTest, AFailedReplacementKeepsTheOldHiveWhole) {
  const std::string old = "[K]\n\"old\"=\"v\"\n";
  for (const testing::FailingCall& failure : testing::FatalFailingCalls()) {
    SCOPED_TRACE(testing::FaultyIo::Name(failure.call));
    // Restored for each round, so every failing call starts from the same old hive.
    WriteFile(Hive(), old);
    Registry registry(Hive());
    ASSERT_TRUE(registry.OpenKey("K", false));
    ASSERT_TRUE(registry.WriteString("new", std::string(100 * 1024, 'n')));
    testing::FaultyIo io;
    io.FailAt(failure.call, 1, failure.error);
    {
      // The fault is installed for the close alone and removed at the end of this block.
      const ScopedFileIo scoped(io);
      ConsoleCapture console;
      EXPECT_FALSE(registry.CloseKey());
      EXPECT_NE(console.Text().find("user.reg"), std::string::npos) << console.Text();
    }
    // Proves that the chosen call was reached. Without it, a close that failed for another reason
    // would pass as a test of this fault.
    EXPECT_TRUE(io.Failed());
    EXPECT_EQ(ReadFile(Hive()), old);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"user.reg"});
  }
}

TEST_F(RegistryTest, AHiveTooLargeToReadBackIsNotWritten) {
  WriteFile(Hive(), "[K]\n\"old\"=\"v\"\n");
  Registry registry(Hive());
  ASSERT_TRUE(registry.OpenKey("K", false));
  // A single text over its own limit is refused at once, by the write and not by the close.
  EXPECT_FALSE(registry.WriteString("over", std::string(HiveData::kMaxStringBytes + 1, 'x')));
  const std::string largest(HiveData::kMaxStringBytes, 'x');
  // Each text is within its limit, but together they pass the file's. The loop runs while the
  // bytes already written do not exceed kMaxFileBytes, so the last text takes the total over it.
  // The running total also makes every name different.
  for (size_t written = 0; written <= HiveData::kMaxFileBytes; written += largest.size()) {
    ASSERT_TRUE(registry.WriteString("v" + std::to_string(written), largest));
  }
  ConsoleCapture console;
  // Parsing stops at the size limit, so saving this hive would lose values at the next read. The
  // close refuses and the old file stays.
  EXPECT_FALSE(registry.CloseKey());
  EXPECT_NE(console.Text().find("user.reg"), std::string::npos) << console.Text();
  EXPECT_EQ(ReadFile(Hive()), "[K]\n\"old\"=\"v\"\n");
}

TEST_F(RegistryTest, AHiveThatIsALinkStaysALink) {
  const std::string real = dir_.File("real.reg");
  WriteFile(real, "[K]\n\"old\"=\"v\"\n");
  std::filesystem::create_symlink(real, Hive());
  Registry registry(Hive());
  ASSERT_TRUE(registry.OpenKey("K", false));
  ASSERT_TRUE(registry.WriteString("new", "w"));
  ASSERT_TRUE(registry.CloseKey());
  // The new content has to go to the link's target. Renaming a new file over the link itself would
  // turn it into a plain file and leave real.reg outdated.
  EXPECT_TRUE(std::filesystem::is_symlink(Hive()));
  EXPECT_NE(ReadFile(real).find("\"new\"=\"w\""), std::string::npos);
  EXPECT_NE(ReadFile(real).find("\"old\"=\"v\""), std::string::npos);
}

TEST(HiveData, DamagedTextsGiveWhatCanBeReadAndCountTheRest) {
  struct Case {
    const char* name;
    std::string text;
    size_t bad_lines;
    std::vector<std::pair<std::string, RegistryValue>> readable;  // "key|value name"
  };
  // A bad line costs only itself, except a bad key line: "[K" leaves no current key, so the value
  // under it counts too, giving 2, until [L] starts afresh. A repeated name is not damage: the
  // later value wins, even with another letter case and type. Numbers take one to eight hex
  // digits, so ffffffff reads as -1 and nine digits are rejected. The length 15 in the zero-byte
  // row is 4 + 3 + 8, needed to carry the text past its zeros.
  const Case cases[] = {
      {"clean",
       "; c\n\n[K]\n\"s\"=\"v\"\n\"n\"=dword:0000000a\n",
       0,
       {{"K|s", std::string("v")}, {"K|n", 10}}},
      {"crlf and indent", "[K]\r\n  \"s\"=\"v\"\r\n", 0, {{"K|s", std::string("v")}}},
      {"value before any key", "\"s\"=\"v\"\n[K]\n\"t\"=\"w\"\n", 1, {{"K|t", std::string("w")}}},
      {"unterminated key", "[K\n\"s\"=\"v\"\n[L]\n\"t\"=\"w\"\n", 2, {{"L|t", std::string("w")}}},
      {"empty key", "[]\n\"s\"=\"v\"\n", 2, {}},
      {"unterminated text", "[K]\n\"s\"=\"v\n\"t\"=\"w\"\n", 1, {{"K|t", std::string("w")}}},
      {"text then garbage", "[K]\n\"s\"=\"v\" x\n", 1, {}},
      {"unknown escape", "[K]\n\"s\"=\"\\q\"\n", 1, {}},
      {"short hex escape", "[K]\n\"s\"=\"\\x4\"\n", 1, {}},
      {"escape at the end", "[K]\n\"s\"=\"\\", 1, {}},
      {"nine hex digits", "[K]\n\"n\"=dword:123456789\n", 1, {}},
      {"no digits", "[K]\n\"n\"=dword:\n", 1, {}},
      {"other type", "[K]\n\"n\"=qword:1\n", 1, {}},
      {"no equals sign", "[K]\n\"n\" dword:1\n", 1, {}},
      {"bare words", "[K]\nhello\n\"n\"=dword:ffffffff\n", 1, {{"K|n", -1}}},
      {"duplicate value",
       "[K]\n\"n\"=dword:1\n\"N\"=\"later\"\n",
       0,
       {{"K|n", std::string("later")}}},
      {"zero bytes", std::string("[K]\n\0\0\n\"s\"=\"a\"\n", 15), 1, {{"K|s", std::string("a")}}},
      {"truncated value line", "[K]\n\"s\"=", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t bad = 0;
    const HiveData hive = HiveData::Parse(c.text, bad);
    EXPECT_EQ(bad, c.bad_lines);
    for (const auto& [where, value] : c.readable) {
      // "K|s" splits at 1 into key "K" and value "s"; the names in the table hold no bar of their
      // own.
      const size_t bar = where.find('|');
      const RegistryValue* found = hive.FindValue(where.substr(0, bar), where.substr(bar + 1));
      ASSERT_NE(found, nullptr) << where;
      EXPECT_EQ(*found, value) << where;
    }
    size_t again = 0;
    // What was salvaged must format to text that parses with no bad line and formats the same
    // again, so damage does not outlive one save.
    EXPECT_EQ(HiveData::Parse(hive.Format(), again).Format(), hive.Format());
    EXPECT_EQ(again, 0u);
  }
}

TEST(HiveData, ATextBeyondTheCapIsCutAtALineAndTheCutLineIsDropped) {
  std::string text = "[K]\n\"first\"=dword:00000001\n";
  // A comment line that puts the cap right after the first digit of "cut": read, the cut
  // line would give 0x1 instead of 0x12345678.
  const std::string cut = "\"cut\"=dword:12345678\n";
  // Where the cut line has to start: 13 bytes before the cap, the length of the part up to its
  // first digit.
  const size_t room = HiveData::kMaxFileBytes - std::string_view("\"cut\"=dword:1").size();
  // The 3 stands for "; " and the line break around the filler, so the text is exactly room bytes
  // long afterwards.
  text += "; " + std::string(room - text.size() - 3, 'f') + "\n";
  text += cut + "\"after\"=dword:2\n";
  ASSERT_GT(text.size(), HiveData::kMaxFileBytes);
  size_t bad = 0;
  const HiveData hive = HiveData::Parse(text, bad);
  // Only the line the cap runs through is counted; "after" lies wholly beyond it and is neither
  // read nor counted.
  EXPECT_EQ(bad, 1u);
  EXPECT_NE(hive.FindValue("K", "first"), nullptr);
  EXPECT_EQ(hive.FindValue("K", "cut"), nullptr);
  EXPECT_EQ(hive.FindValue("K", "after"), nullptr);
}

TEST_F(RegistryTest, ADamagedFileOpensWithWhatCanBeReadAndSaysSo) {
  WriteFile(Hive(), "[Software\\Orvane\\Glanoir]\n\"Extensions\"=\".gif,\"\n\"bad\"=\"\n");
  // Set up before the key is opened, since that is when the damage is reported.
  ConsoleCapture console;
  Registry registry(Hive());
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_EQ(registry.ReadString("Extensions"), ".gif,");
  // Looks for the count of bad lines and just the first letter of the word after it: here only the
  // unterminated "bad" line.
  EXPECT_NE(console.Text().find(": 1 l"), std::string::npos) << console.Text();
  // The next write keeps what was readable, in a clean file.
  ASSERT_TRUE(registry.WriteInteger("Multi", 1));
  ASSERT_TRUE(registry.CloseKey());
  size_t bad = 0;
  const HiveData hive = HiveData::Parse(ReadFile(Hive()), bad);
  EXPECT_EQ(bad, 0u);
  EXPECT_NE(hive.FindValue(kKey, "Extensions"), nullptr);
}

TEST_F(RegistryTest, AnUnreadableHiveOpensNoKeyAndIsNotOverwritten) {
  std::filesystem::create_directory(Hive());  // a folder where the file should be
  ConsoleCapture console;
  Registry registry(Hive());
  // Creation is allowed, yet the open fails: a hive that cannot be read is not treated as an
  // absent one, which would start empty.
  EXPECT_FALSE(registry.OpenKey(kKey, true));
  EXPECT_TRUE(std::filesystem::is_directory(Hive()));
  EXPECT_NE(console.Text().find("user.reg"), std::string::npos) << console.Text();
}

TEST(RegistryFolder, FollowsTheOverrideThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string folder;
  };
  // The override is taken as it is, while the other two get a sub-folder added. Empty variables
  // count as unset, and a relative XDG_CONFIG_HOME is passed over for HOME. With nothing usable
  // the folder is empty.
  const Case cases[] = {
      {{{"GLANOIR_REGISTRY_DIR", "/r"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/r"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/Orvane"},
      {{{"GLANOIR_REGISTRY_DIR", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
       "/h/.config/Orvane"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/Orvane"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const EnvironmentLookup env = TableEnvironment(c.env);
    EXPECT_EQ(RegistryFolder(env), c.folder);
    // An empty folder has to give an empty path; joining it blindly would give "/user.reg" at the
    // root of the file system.
    EXPECT_EQ(HivePath(RegistryRoot::kCurrentUser, env),
              c.folder.empty() ? "" : c.folder + "/user.reg");
    EXPECT_EQ(HivePath(RegistryRoot::kLocalMachine, env),
              c.folder.empty() ? "" : c.folder + "/machine.reg");
  }
}

TEST_F(RegistryTest, TheRootConstructorUsesTheOverrideFolder) {
  const char* old = getenv("GLANOIR_REGISTRY_DIR");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = old == nullptr ? "" : old;
  setenv("GLANOIR_REGISTRY_DIR", dir_.Path().c_str(), 1);
  {
    Registry machine(RegistryRoot::kLocalMachine);
    EXPECT_EQ(machine.HiveFile(), dir_.File("machine.reg"));
    // The key gets no value and no explicit close; leaving the scope still creates machine.reg.
    ASSERT_TRUE(machine.OpenKey(kKey, true));
  }
  // Tests after this one share the process environment. The pointer, not the copy, tells unset
  // from set but empty.
  if (old == nullptr) {
    unsetenv("GLANOIR_REGISTRY_DIR");
  } else {
    setenv("GLANOIR_REGISTRY_DIR", saved.c_str(), 1);
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"machine.reg"});
}

}  // namespace
}  // namespace glanoir
