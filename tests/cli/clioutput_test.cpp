/*
 * Checks the tool's output helpers: records as JSON or tab-separated text, the decision on colour,
 * the progress line, and the console view that shares a terminal with it. What is written goes to
 * a temporary file that is rewound and read back, so control sequences are compared byte for byte.
 * The language flag and the environment variables belong to the whole process, so the tests that
 * change them put them back.
 */
#include "app/glanoir-cli/clioutput.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/console.h"

namespace glanoir::cli {
namespace {

TEST(JsonRecordTest, WritesTextAsJsonAndMarksInvalidUtf8) {
  struct Case {
    std::string text;
    std::string json;  // the string literal expected
    bool raw;
  };
  const Case cases[] = {
      {"plain", "\"plain\"", false},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", false},
      {"tab\there\nline\r", "\"tab\\there\\nline\\r\"", false},
      {std::string("nul\0x", 5), "\"nul\\u0000x\"", false},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"", false},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
       false},
      {"caf\xe9", "\"caf\\u00e9\"", true},                             // Windows-1252 é
      {"\xc3", "\"\\u00c3\"", true},                                   // cut sequence
      {"\xc0\x80", "\"\\u00c0\\u0080\"", true},                        // overlong NUL
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", true},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", true},  // past U+10FFFF
      {"\xe2\x82", "\"\\u00e2\\u0082\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Reset for each case, so that a true can only come from this call.
    bool raw = false;
    EXPECT_EQ(JsonString(c.text, raw), c.json);
    EXPECT_EQ(raw, c.raw);
  }
}

TEST(JsonRecordTest, NumbersAreBareAndRawBytesIsSaidOnce) {
  // The third value of a field marks it as a number to be written without quotes; left out, the
  // field is text.
  EXPECT_EQ(JsonRecord("pair", {{"score", "0.93", true}, {"first", "a.jpg"}}),
            "{\"type\":\"pair\",\"score\":0.93,\"first\":\"a.jpg\"}");
  // Both fields hold invalid bytes, yet the mark appears a single time, after the last field.
  EXPECT_EQ(JsonRecord("node", {{"url", "\xe9"}, {"title", "\xe8"}}),
            "{\"type\":\"node\",\"url\":\"\\u00e9\",\"title\":\"\\u00e8\",\"raw_bytes\":true}");
  // An empty number is no valid JSON number: it stays a string.
  EXPECT_EQ(JsonRecord("x", {{"n", "", true}}), "{\"type\":\"x\",\"n\":\"\"}");
}

TEST(RecordWriterTest, TextFormEscapesFieldsOnOneLine) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // The text form writes the record type and the values but not the field names, so the order of
  // the fields is what a reader of it depends on.
  RecordWriter(false, out).Write("item", {{"path", "a\tb"}, {"size", "12", true}});
  RecordWriter(true, out).Write("item", {{"path", "a\tb"}, {"size", "12", true}});
  // C requires a repositioning between writing to a stream and reading from it.
  std::rewind(out);
  char buffer[256] = {};
  const size_t read = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, read),
            "item\ta\\tb\t12\n{\"type\":\"item\",\"path\":\"a\\tb\",\"size\":12}\n");
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // No value means unset, which differs from an empty string. The old value is copied first, as
  // setenv and unsetenv may invalidate what getenv returned.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied, and used again by the destructor: the name must outlive the object, as a string
  // literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ColourTest, NeverOffATerminalNorWithNoColourOrADumbTerminal) {
  struct Case {
    std::optional<std::string> no_color, term;
    bool terminal, colour;
  };
  const Case cases[] = {
      {std::nullopt, "xterm", true, true},
      {std::nullopt, std::nullopt, true, true},
      {std::nullopt, "xterm", false, false},
      {"1", "xterm", true, false},
      {"", "xterm", true, false},
      {std::nullopt, "dumb", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.no_color.value_or("(unset)") << " "
                                    << c.term.value_or("(unset)") << " " << c.terminal);
    // Both objects end with the loop's turn, so the next case starts from the process's own
    // environment.
    const ScopedEnv no_color("NO_COLOR", c.no_color);
    const ScopedEnv term("TERM", c.term);
    EXPECT_EQ(ColourAllowed(c.terminal), c.colour);
  }
}

TEST(ProgressLineTest, TextGivesDoneTotalRateAndTimeLeft) {
  // Restored on the last line of the test. The checks between are EXPECTs, which carry on after a
  // failure, so the restore is reached.
  const bool french = LanguageFrench;
  LanguageFrench = false;
  struct Case {
    std::uint64_t done, total, bytes;
    double seconds;
    std::string text;
  };
  // In the third row 43,000,000 bytes in 10 s are 4.3 million a second, or 4.1 when divided by
  // 1024 twice. The time left goes by the count: 1688 remain at 31.2 a second, which is 54 s.
  // Without bytes the rate is in items. A finished or unknown total leaves no time to give.
  const Case cases[] = {
      {0, 2000, 0, 0.0, "Storing 0 / 2000"},
      {312, 2000, 0, 0.2, "Storing 312 / 2000"},  // too early for a rate
      {312, 2000, 4300000ull * 10, 10.0, "Storing 312 / 2000 — 4.1 MB/s — 0:54 left"},
      {500, 1000, 0, 2.0, "Storing 500 / 1000 — 250.0/s — 0:02 left"},
      {1, 10000, 0, 1.0, "Storing 1 / 10000 — 1.0/s — 2:46:39 left"},
      {1000, 1000, 0, 4.0, "Storing 1000 / 1000 — 250.0/s"},
      {7, 0, 0, 1.0, "Storing 7 — 7.0/s"},  // total unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressLine::Text("Storing", c.done, c.total, c.bytes, c.seconds), c.text);
  }
  LanguageFrench = true;
  EXPECT_EQ(ProgressLine::Text("Enregistrement", 312, 2000, 4300000ull * 10, 10.0),
            "Enregistrement 312 / 2000 — 4.1 Mo/s — reste 0:54");
  LanguageFrench = french;
}

std::string RunProgress(bool terminal, const Verbosity& verbosity) {
  std::FILE* out = std::tmpfile();
  {
    // The inner block ends the line's life before the file is rewound, so that what it writes at
    // its end is read back too.
    ProgressLine line("Pairs", 3, verbosity, out, terminal);
    line.Update(1);
    line.Update(2);  // within the interval: not shown
    line.Update(3);
  }
  std::rewind(out);
  char buffer[512] = {};
  const size_t read = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  return std::string(buffer, read);
}

TEST(ProgressLineTest, WritesOnATerminalOrWhenAskedAndNeverWhenQuiet) {
  // On a terminal a state is preceded by a return to the first column and an erase to the end of
  // the line, and one newline closes the last. Elsewhere each state shown is a line of its own,
  // and quiet wins over progress.
  EXPECT_EQ(RunProgress(true, {}), "\r\x1b[KPairs 1 / 3\r\x1b[KPairs 3 / 3\n");
  EXPECT_EQ(RunProgress(false, {}), "");
  EXPECT_EQ(RunProgress(false, {.progress = true}), "Pairs 1 / 3\nPairs 3 / 3\n");
  EXPECT_EQ(RunProgress(true, {.quiet = true}), "");
  EXPECT_EQ(RunProgress(false, {.quiet = true, .progress = true}), "");
}

TEST(ProgressLineTest, TheLastStateIsWrittenOnce) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    std::FILE* out = std::tmpfile();
    {
      // The first update is already the final state, so ending the line must add no second copy of
      // it.
      ProgressLine line("Pairs", 2, {.progress = true}, out, terminal);
      line.Update(2);  // shown at once: the first update
    }
    std::rewind(out);
    char buffer[256] = {};
    const size_t read = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, read), terminal ? "\r\x1b[KPairs 2 / 2\n" : "Pairs 2 / 2\n");
  }
}

}  // namespace
}  // namespace glanoir::cli

namespace glanoir::cli {
namespace {

TEST(ProgressAwareConsoleViewTest, AMessageClearsAProgressLineOnTheTerminalFirst) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // The view is given the stream but not the line, so the two must learn of each other through
    // state they share elsewhere.
    ProgressAwareConsoleView view(out);
    ProgressLine line("Pairs", 3, {}, out, true);
    line.Update(1);
    view.InsertText("- a.jpg");
    // Continues the message begun above. Clearing again here would erase the "- a.jpg" just
    // written.
    view.InsertText(" deleted\n");
    view.InsertText("again\n");  // no progress line since: nothing to clear
    line.Finish();               // cleared by a message: shown again, ended
  }
  std::rewind(out);
  char buffer[512] = {};
  const size_t read = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, read),
            "\r\x1b[KPairs 1 / 3\r\x1b[K- a.jpg deleted\nagain\n\r\x1b[KPairs 1 / 3\n");
}

}  // namespace
}  // namespace glanoir::cli
