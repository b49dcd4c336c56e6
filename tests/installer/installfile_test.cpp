/*
 * Checks the readers and writers of the installer's text forms: the install file with its five
 * counted sections, the shortcut lines inside it, and the desktop entries made from shortcuts.
 * Parsers are fed tables of literal input, and an install file also goes through its formatter,
 * with and without a file on disk, and back. The last test hands a written entry to an outside
 * validator and is skipped where that program is absent.
 */
#include "installer/installfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/desktopentry.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// A section's line count as four bytes, lowest first: 1000 is 0x3E8, so the bytes are E8 03 00 00.
std::string Count(uint32_t n) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes;
}

using Sections = std::vector<std::vector<std::string>>;

Sections AsSections(const InstallFile& file) {
  return Sections(file.sections.begin(), file.sections.end());
}

TEST(InstallFileTest, SectionsAreReadAsTheirCountsSay) {
  const std::string long_line(400, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    Sections expected;
  };
  // Five sections are expected in each case, empty ones as {}. The 400 x's and their newline make
  // 401 bytes, read as 299 and 102; dropping the last byte of each leaves 298 and 101, so one x is
  // lost. Both parts count as lines, hence Count(2). The cut-off count is built with an explicit
  // length, since a C string would end at its zero byte.
  const Case cases[] = {
      {"five sections",
       Count(1) + "Bonjour\n" + Count(1) + "Hello\n" + Count(2) + "glanoir\ndata/help/fr.html\n" +
           Count(1) + "Glanoir=glanoir\n" + Count(0),
       {{"Bonjour"}, {"Hello"}, {"glanoir", "data/help/fr.html"}, {"Glanoir=glanoir"}, {}}},
      {"CR LF lines keep their CR",
       Count(1) + "Bonjour\r\n" + Count(0) + Count(1) + "glanoir\r\n" + Count(0) + Count(0),
       {{"Bonjour\r"}, {}, {"glanoir\r"}, {}, {}}},
      {"a line over 299 bytes is split, each part losing its last byte",
       Count(2) + long_line + "\n" + Count(0) + Count(0) + Count(0) + Count(0),
       {{std::string(298, 'x'), std::string(101, 'x')}, {}, {}, {}, {}}},
      {"a count that cannot be read empties its section and the following",
       Count(1) + "Bonjour\n" + std::string("\x01\x00", 2),
       {{"Bonjour"}, {}, {}, {}, {}}},
      {"a count past the end reads what is there",
       Count(1000) + "a\nb\n",
       {{"a", "b"}, {}, {}, {}, {}}},
      {"empty file", "", {{}, {}, {}, {}, {}}},
      {"empty lines are lines",
       Count(3) + "\n\nz\n" + Count(0) + Count(0) + Count(0) + Count(0),
       {{"", "", "z"}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsSections(ParseInstallFile(c.bytes)), c.expected);
  }
}

TEST(InstallFileTest, FormatReadsBackAndAMissingFileIsNone) {
  InstallFile file;
  file.sections[InstallFile::kFrenchWelcome] = {"Bienvenue", "dans Glanoir"};
  file.sections[InstallFile::kFiles] = {"glanoir", "", "data/pasImage.jpg"};
  file.sections[InstallFile::kMenuShortcuts] = {"Glanoir=glanoir -password x"};
  EXPECT_EQ(AsSections(ParseInstallFile(FormatInstallFile(file))), AsSections(file));

  const testing::TempDir dir;
  testing::WriteFile(dir.File("install.ini"), FormatInstallFile(file));
  const std::optional<InstallFile> read = ReadInstallFile(dir.File("install.ini"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(AsSections(*read), AsSections(file));
  // No value, rather than an empty InstallFile, tells a missing file from one without lines.
  EXPECT_FALSE(ReadInstallFile(dir.File("missing.ini")).has_value());
}

TEST(ShortcutLineTest, NameTargetAndArguments) {
  struct Case {
    std::string line;
    bool valid;
    std::string name, target, arguments;
  };
  // The name ends at the first equals sign and the target at the first space after it; the spaces
  // before the arguments go, those inside them stay. An empty name is accepted, a line without an
  // equals sign is not.
  const Case cases[] = {
      {"Glanoir=glanoir", true, "Glanoir", "glanoir", ""},
      {"Glanoir=glanoir -password  secret", true, "Glanoir", "glanoir", "-password  secret"},
      {"Glanoir=glanoir    ", true, "Glanoir", "glanoir", ""},
      {"Glanoir=glanoir   -x", true, "Glanoir", "glanoir", "-x"},
      {"a=b=c", true, "a", "b=c", ""},
      {"=glanoir", true, "", "glanoir", ""},
      {"no equals sign", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ShortcutLine> shortcut = ParseShortcutLine(c.line);
    ASSERT_EQ(shortcut.has_value(), c.valid);
    if (!shortcut) continue;
    EXPECT_EQ(shortcut->name, c.name);
    EXPECT_EQ(shortcut->target, c.target);
    EXPECT_EQ(shortcut->arguments, c.arguments);
  }
}

TEST(DesktopEntryTest, ExecArgumentsAreQuotedAsDesktopEntriesRequire) {
  struct Case {
    std::string argument;
    std::string exec;  // before the value's own escapes
  };
  // Plain text stays bare, and a percent sign is doubled without calling for quotes. Other special
  // characters put the argument in double quotes, where quote, dollar, backslash and backtick also
  // get a backslash. An empty argument needs its quotes, or it would vanish.
  const Case cases[] = {
      {"/home/u/.local/opt/Glanoir/glanoir", "/home/u/.local/opt/Glanoir/glanoir"},
      {"/home/u/My Programs/glanoir", "\"/home/u/My Programs/glanoir\""},
      {"100%", "100%%"},
      {"a\"b", "\"a\\\"b\""},
      {"$HOME", "\"\\$HOME\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"`cmd`", "\"\\`cmd\\`\""},
      {"semi;colon", "\"semi;colon\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteExecArgument(c.argument), c.exec);
  }
  EXPECT_EQ(SplitArguments("-password  \"two words\" x"),
            (std::vector<std::string>{"-password", "two words", "x"}));
}

// The entries we write pass the platform's own validator.
TEST(DesktopEntryTest, WrittenEntriesValidate) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps installs it)";
  }
  const testing::TempDir dir;
  DesktopShortcut shortcut;
  shortcut.name = "Glanoir 100% \"test\"";
  shortcut.target = "/home/u/My Programs/Glanoir/glanoir";
  shortcut.arguments = "-password \"a b\" $x";
  shortcut.working_folder = "/home/u/My Programs/Glanoir";
  shortcut.description = "Orvane";
  shortcut.category = "Glanoir";
  const std::string text = FormatDesktopEntry(shortcut);
  // Two layers of escaping: $x is first quoted as "\$x", then the value's own escape doubles the
  // backslash, so the file holds "\\$x".
  EXPECT_NE(text.find("Exec=\"/home/u/My Programs/Glanoir/glanoir\" -password \"a b\" "
                      "\"\\\\$x\"\n"),
            std::string::npos)
      << text;
  testing::WriteFile(dir.File("entry.desktop"), text);
  const std::string command =
      "desktop-file-validate " + dir.File("entry.desktop") + " >" + dir.File("out") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << testing::ReadFile(dir.File("out")) << text;
  // The output is searched too, so an error printed along with exit status 0 still fails.
  EXPECT_EQ(testing::ReadFile(dir.File("out")).find("error"), std::string::npos)
      << testing::ReadFile(dir.File("out"));
}

}  // namespace
}  // namespace glanoir
