// The clipboard's HTML as the window reads it, the Source tab's view, and the requests
// of the outside tools.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shellopen.h"
#include "tests/window/recordingports.h"
#include "window/clipboardhtml.h"
#include "window/externaltools.h"

namespace glanoir {
namespace {

// Checks how clipboard bytes become a page address and its HTML, how text is cut for listings and
// views, and how addresses and processes are handed outside the program. HtmlFormatData picks or
// composes one block from the flavours, ParseHtmlFormat splits it into address and text, and
// PageFromClipboard gives the result of the two in a row. Utf16Le widens ASCII to two bytes a
// character for a flavour that carries UTF-16. The last tests change the process environment and
// start a shell in a temporary folder, which they remove at the end.
std::string Utf16Le(std::string_view ascii, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    // Low byte first, then a zero high byte, so "h" becomes 68 00. That is right for ASCII only,
    // since a character above 0xFF needs a high byte of its own.
    out += c;
    out += '\0';
  }
  return out;
}

// The address runs from just after "SourceURL:" to the carriage return, and the text starts at
// that same point, so the address is also the text's first line. Without the header the whole data
// is the text and the address is a fixed label.
TEST(HtmlFormatTest, AddressAndTextFollowTheSourceUrlLine) {
  struct Case {
    const char* name;
    std::string data;
    std::string address;
    std::string text;
  };
  // The offsets in this header point past the end of the data: the first case is 51 + 35 + 8 = 94
  // bytes long, below 97. The expected results therefore cannot depend on StartHTML or EndHTML.
  const std::string header = "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000170\r\n";
  // Cases with a NUL pass an explicit length, because the constructor from a plain literal would
  // stop at the NUL and hide what is tested. A NUL ends the data before the header is looked for,
  // so a SourceURL behind it counts as absent. A missing carriage return empties the address but
  // still moves the start of the text.
  const Case cases[] = {
      {"address and carriage return", header + "SourceURL:http://site.test/a.html\r\n<b>x</b>",
       "http://site.test/a.html", "http://site.test/a.html\r\n<b>x</b>"},
      {"no SourceURL", header + "<b>x</b>", "collé html", header + "<b>x</b>"},
      {"no carriage return after it", "SourceURL:http://site.test/\n<i>y</i>", "",
       "http://site.test/\n<i>y</i>"},
      {"read up to the first NUL",
       std::string("SourceURL:http://a.test/\r\n<p>", 29) + std::string("\0after", 6),
       "http://a.test/", "http://a.test/\r\n<p>"},
      {"NUL before the header", std::string("<p>\0SourceURL:http://a.test/\r\n", 30), "collé html",
       "<p>"},
      {"empty address", "SourceURL:\r\n<p>", "", "\r\n<p>"},
      {"only the first header counts",
       "SourceURL:http://one.test/\r\nSourceURL:http://two.test/\r\n", "http://one.test/",
       "http://one.test/\r\nSourceURL:http://two.test/\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PastedPage page = ParseHtmlFormat(c.data);
    EXPECT_EQ(page.address, c.address);
    EXPECT_EQ(page.text, c.text);
  }
}

// Data in the registered format is given back unchanged. Otherwise text/html is used, with a
// "SourceURL:" line put before it when a browser published an address, so that both roads lead to
// the same parser. No HTML flavour at all gives nullopt, not an empty string.
TEST(HtmlFormatTest, ClipboardFlavoursGiveTheHtmlFormatData) {
  struct Case {
    const char* name;
    ClipboardContents contents;
    std::optional<std::string> data;
  };
  // Published addresses are trimmed of blanks and line breaks, and one that is empty after that
  // adds no line. The order of preference does not follow the order of the flavours:
  // text/x-moz-url-priv wins although it is listed second. The UTF-16 case is a 2-byte mark plus 8
  // characters of 2 bytes, 18 in all, and its E9 00 comes out as C3 A9.
  const Case cases[] = {
      {"registered format first",
       {{"text/html", "<i>other</i>"}, {"HTML Format", "SourceURL:http://r.test/\r\n<b>"}},
       "SourceURL:http://r.test/\r\n<b>"},
      {"registered format as Qt names it",
       {{"application/x-qt-windows-mime;value=\"HTML Format\"", "SourceURL:http://q.test/\r\n"}},
       "SourceURL:http://q.test/\r\n"},
      {"text/html with the address of one browser",
       {{"text/html", "<a href=x>x</a>"},
        {"text/x-moz-url-priv", Utf16Le("http://moz.test/page\n", false)}},
       "SourceURL:http://moz.test/page\r\n<a href=x>x</a>"},
      {"text/html with the address of the other",
       {{"chromium/x-source-url", "  http://cr.test/p  \n"}, {"text/html", "<p>"}},
       "SourceURL:http://cr.test/p\r\n<p>"},
      {"first publisher wins",
       {{"chromium/x-source-url", "http://second.test/"},
        {"text/x-moz-url-priv", "http://first.test/"},
        {"text/html", "<p>"}},
       "SourceURL:http://first.test/\r\n<p>"},
      {"empty published address is none",
       {{"text/x-moz-url-priv", "\n"}, {"text/html", "<p>"}},
       "<p>"},
      {"UTF-16 html with a byte order mark",
       {{"text/html", std::string("\xFF\xFE<\0b\0>\0\xE9\0<\0/\0b\0>\0", 18)}},
       "<b>\xC3\xA9</b>"},
      {"no HTML", {{"text/plain", "hello"}}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlFormatData(c.contents), c.data);
  }
}

TEST(HtmlFormatTest, PageFromClipboardWithAndWithoutAnAddress) {
  const auto with = PageFromClipboard(
      {{"text/html", "<a href=a.html>a</a>"}, {"chromium/x-source-url", "http://s.test/l"}});
  // An assertion, since the next lines dereference the optional.
  ASSERT_TRUE(with);
  EXPECT_EQ(with->address, "http://s.test/l");
  EXPECT_EQ(with->text, "http://s.test/l\r\n<a href=a.html>a</a>");
  const auto without = PageFromClipboard({{"text/html", "<a href=a.html>a</a>"}});
  ASSERT_TRUE(without);
  EXPECT_EQ(without->address, "collé html");
  EXPECT_EQ(without->text, "<a href=a.html>a</a>");
  // Markup inside text/plain is not taken for HTML: the flavour's name decides, not its content.
  EXPECT_FALSE(PageFromClipboard({{"text/plain", "<a href=a.html>a</a>"}}));
}

TEST(ClipboardTextTest, Utf16IsConvertedOtherBytesKept) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  };
  // A mark chooses the byte order; without one, text with zero high bytes is still read as
  // little-endian. The pair D83D DE00 joins into U+1F600, four bytes in UTF-8, while half a pair
  // becomes U+FFFD, EF BF BD. Bytes that are not UTF-16 pass unchanged even when they are not
  // valid UTF-8, as the Latin-1 E9 shows.
  const Case cases[] = {
      {"little-endian mark", std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {"big-endian mark", std::string("\xFE\xFF\0h\0i", 6), "hi"},
      {"little-endian without mark", std::string("h\0\xE9\0", 4), "h\xC3\xA9"},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"lone surrogate", std::string("\xFF\xFE\x3D\xD8", 4), "\xEF\xBF\xBD"},
      {"odd trailing byte dropped", std::string("\xFF\xFEh\0i", 5), "h"},
      {"UTF-8 kept", "d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},
      {"Latin-1 kept", "caf\xE9", "caf\xE9"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClipboardTextToUtf8(c.bytes), c.utf8);
  }
}

TEST(ClipboardTextTest, PlainTextPrefersUtf8Flavour) {
  // The flavour that names its charset wins although it comes second in the contents.
  EXPECT_EQ(PlainText({{"text/plain", "a"}, {"text/plain;charset=utf-8", "b"}}), "b");
  EXPECT_EQ(PlainText({{"text/html", "<p>"}, {"text/plain", "a"}}), "a");
  EXPECT_FALSE(PlainText({{"text/html", "<p>"}}));
}

TEST(ClipboardListingTest, ThreeLinesPerFlavourInOrder) {
  const std::string long_name(150, 'n');
  const std::string long_data = std::string(1200, 'd');
  const ClipboardContents contents = {
      {"text/plain", "hello"}, {long_name, long_data}, {"x/nul", std::string("ab\0cd", 5)}};
  // Flavours are numbered from 1. A name is cut to 99 bytes (150 given), data to 1000 (1200
  // given), and data also ends at its first NUL, so the five bytes of "ab", NUL, "cd" show as
  // "ab".
  const std::vector<std::string> expected = {"format 1 oui",
                                             "nom format 1=text/plain",
                                             "hello",
                                             "format 2 oui",
                                             "nom format 2=" + std::string(99, 'n'),
                                             std::string(1000, 'd'),
                                             "format 3 oui",
                                             "nom format 3=x/nul",
                                             "ab"};
  EXPECT_EQ(ClipboardListing(contents), expected);
  EXPECT_TRUE(ClipboardListing({}).empty());
}

// The first line is shown whole, with its line break, however long it is; the limit of 100000
// bytes applies to what follows. With 80 letters and a break, 81 + 100000 bytes of the 300000 are
// shown. Text without any break is all first line, so nothing is cut.
TEST(SourceViewTest, FirstLineThenAtMostTheNextHundredThousandBytes) {
  struct Case {
    const char* name;
    std::string text;
    size_t shown;
  };
  const Case cases[] = {
      {"long text, early line break", std::string(80, 'a') + "\n" + std::string(299919, 'b'),
       81 + 100000},
      {"short text", "one\ntwo\nthree", 13},
      {"no line break, shown whole", std::string(250000, 'c'), 250000},
      {"long first line", std::string(150000, 'e') + "\n" + std::string(150000, 'f'),
       150001 + 100000},
      {"ends with its line break", "only\n", 5},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string view = SourceView(c.text);
    EXPECT_EQ(view.size(), c.shown);
    // The size alone would accept the right number of wrong bytes; this requires the view to be an
    // unchanged prefix of the text.
    EXPECT_EQ(view, c.text.substr(0, c.shown));
  }
}

TEST(AnonymiserTest, PrefixesAndTheThirdServiceWithoutScheme) {
  ExternalToolSettings tools;
  tools.anonymiser_a = "https://a.test/?u=";
  tools.anonymiser_b = "https://b.test/go/";
  tools.anonymiser_c = "https://c.test/";
  // 7 + 2500 + 500 = 3007 bytes. Dropping 7 and keeping 2000 leaves only the letter x, so the cut
  // falls well before the first y.
  const std::string long_address = "http://" + std::string(2500, 'x') + std::string(500, 'y');
  struct Case {
    const char* name;
    Anonymiser which;
    std::string address;
    std::string expected;
  };
  const Case cases[] = {
      {"A", Anonymiser::kA, "http://site.test/p", "https://a.test/?u=http://site.test/p"},
      {"B", Anonymiser::kB, "https://site.test/p", "https://b.test/go/https://site.test/p"},
      {"C http", Anonymiser::kC, "http://site.test/p", "https://c.test/site.test/p"},
      {"C https drops eight", Anonymiser::kC, "https://site.test/p", "https://c.test/site.test/p"},
      {"C scheme in capitals", Anonymiser::kC, "HTTPS://site.test/", "https://c.test/site.test/"},
      {"C without scheme kept whole", Anonymiser::kC, "site.test/p", "https://c.test/site.test/p"},
      {"C keeps 2000 bytes (8 to 2007)", Anonymiser::kC, long_address,
       "https://c.test/" + long_address.substr(7, 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnonymisedAddress(tools, c.which, c.address), c.expected);
  }
}

using RecordingPort = testing::RecordingExternalPort;

TEST(ExternalToolsTest, ChosenBrowserOnlyWhenTickedAndChosen) {
  struct Case {
    const char* name;
    bool ticked;
    std::string program;
    std::string address;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"ticked with a program",
       true,
       "/usr/bin/firefox",
       "http://a.test/",
       {"/usr/bin/firefox http://a.test/"}},
      {"ticked without a program", true, "", "http://a.test/", {"handler http://a.test/"}},
      {"not ticked", false, "/usr/bin/firefox", "http://a.test/", {"handler http://a.test/"}},
      {"empty address", true, "/usr/bin/firefox", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new port for each case, so that its recorded calls hold this case alone.
    RecordingPort port;
    ExternalToolSettings tools;
    tools.browser_program = c.program;
    OpenAddressOutside(port, tools, c.ticked, c.address);
    EXPECT_EQ(port.calls, c.calls);
  }
}

// The program to run is the running executable, by its /proc link, while the first argument keeps
// the name it was started under. The password travels in the environment because a process's
// arguments can be read in process listings.
TEST(ExternalToolsTest, CloneRequestStartsTheRunningProgramWithThePasswordInItsEnvironment) {
  const LaunchRequest with = CloneRequest("/opt/glanoir/glanoir", "/home/u/hunts", "s3cret");
  EXPECT_EQ(with.program, "/proc/self/exe");
  EXPECT_EQ(with.arguments, std::vector<std::string>{"/opt/glanoir/glanoir"});
  ASSERT_EQ(with.environment.size(), 1u);
  EXPECT_EQ(with.environment[0].first, "GLANOIR_CLONE_PASSWORD");
  EXPECT_EQ(with.environment[0].second, std::optional<std::string>("s3cret"));
  EXPECT_EQ(with.working_directory, "/home/u/hunts");
  for (const std::string& argument : with.arguments) {
    EXPECT_EQ(argument.find("s3cret"), std::string::npos);
  }
  // No password: an inherited variable is removed, none is set.
  const LaunchRequest without = CloneRequest("glanoir", "/tmp", "");
  // The entry is still there without a password: a name paired with nullopt asks for removal. With
  // no entry the child would inherit whatever value this process has.
  ASSERT_EQ(without.environment.size(), 1u);
  EXPECT_EQ(without.environment[0].second, std::nullopt);
  // An empty program name falls back to the /proc link as the first argument.
  EXPECT_EQ(CloneRequest("", "/tmp", "").arguments, std::vector<std::string>{"/proc/self/exe"});
}

// Reading the variable also removes it, so processes started later do not inherit the password. An
// empty value counts as no password, just like an unset one.
TEST(ExternalToolsTest, TakeClonePasswordReadsAndUnsetsTheVariable) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: not set
    std::optional<std::string> password;
  };
  const Case cases[] = {
      {"set", "pa ss", "pa ss"},
      {"empty", "", std::nullopt},
      {"not set", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value != nullptr) {
      ASSERT_EQ(setenv(kClonePasswordVariable, c.value, 1), 0);
    } else {
      // Makes the case independent of the environment the tests were started in.
      ASSERT_EQ(unsetenv(kClonePasswordVariable), 0);
    }
    EXPECT_EQ(TakeClonePassword(), c.password);
    EXPECT_EQ(getenv(kClonePasswordVariable), nullptr);
  }
}

TEST(ExternalToolsTest, TutorialPageInEachLanguageExists) {
  for (bool french : {true, false}) {
    SCOPED_TRACE(french ? "fr" : "en");
    // Looks in the source tree's own data folder, so a renamed or missing tutorial page fails
    // here.
    const std::string page = TutorialPage(std::string(GLANOIR_SOURCE_DIR) + "/data", french);
    EXPECT_NE(page.find(french ? "tutorial-fr.html" : "tutorial-en.html"), std::string::npos);
    EXPECT_EQ(access(page.c_str(), R_OK), 0) << page;
  }
}

TEST(ExternalToolsTest, StartedProcessGetsItsArgumentsEnvironmentAndFolder) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char folder_template[] = "/tmp/glanoir-launch-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  // Set in this process so that its absence in the child proves a removal and not merely a
  // variable that was never there.
  ASSERT_EQ(setenv("GLANOIR_LAUNCH_GONE", "inherited", 1), 0);
  ProcessLaunch launch;
  launch.program = "/bin/sh";
  // The first argument is the child's argv[0], and "zero", after the script, becomes $0 inside it.
  // ${NAME-unset} prints "unset" only for a variable that does not exist; one set to empty would
  // print nothing. The relative file name "out" lands in the working directory.
  launch.arguments = {"sh", "-c",
                      "printf '%s|%s|%s|' \"$0\" \"$GLANOIR_CLONE_PASSWORD\" "
                      "\"${GLANOIR_LAUNCH_GONE-unset}\" > out; pwd >> out",
                      "zero"};
  launch.environment = {{kClonePasswordVariable, "pw d"}, {"GLANOIR_LAUNCH_GONE", std::nullopt}};
  launch.working_directory = folder;
  std::promise<int> ended;
  const ShellResult result = StartProcess(launch, [&ended](int code) { ended.set_value(code); });
  ASSERT_TRUE(result.Started());
  auto done = ended.get_future();
  // A bounded wait: a child that never ends fails the test instead of hanging it.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  std::ifstream out(folder + "/out");
  std::string line;
  std::getline(out, line);
  // printf writes no line break and pwd adds the folder with one, so a single getline reads all
  // four values.
  EXPECT_EQ(line, "zero|pw d|unset|" + folder);
  std::filesystem::remove_all(folder);
  (void)unsetenv("GLANOIR_LAUNCH_GONE");

  struct Refused {
    const char* name;
    ProcessLaunch launch;
  };
  // A bare "sh" is refused: no search of PATH takes place. A NUL would cut the argument short
  // where it is passed as a C string, and "=" in a name would move the border between name and
  // value in the environment.
  const Refused refused[] = {
      {"relative program", {"sh", {}, {}, ""}},
      {"NUL in an argument", {"/bin/true", {"true", std::string("a\0b", 3)}, {}, ""}},
      {"name with =", {"/bin/true", {}, {{"A=B", "c"}}, ""}},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(StartProcess(r.launch).outcome, ShellOutcome::kRefused);
  }
}

}  // namespace
}  // namespace glanoir
