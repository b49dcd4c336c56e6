/*
 * Checks the string helpers for paths, URLs and HTML attribute values, mostly by tables of inputs
 * and expected results. Positions count from one, and a reader returns the position where the next
 * read goes on. The tables concentrate on the edges: empty text, a separator or quote in first or
 * last place, and both kinds of slash. The collapsing of parent segments is also compared with a
 * slow, literal version of the rule on random strings.
 */
#include "support/ansiext.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace glanoir {
namespace {

// Tail is lenient where CharAt is strict. Position 0 gives Tail the whole text, just as position 1
// does, and one past the end gives an empty tail, while CharAt throws for both.
TEST(AnsiextTest, TailAndCharAtUseOneBasedPositions) {
  struct Case {
    std::string_view text;
    size_t position;
    std::string_view tail;
  };
  const Case cases[] = {
      {"abc", 1, "abc"}, {"abc", 3, "c"}, {"abc", 4, ""}, {"", 1, ""}, {"abc", 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" at " << c.position);
    EXPECT_EQ(Tail(c.text, c.position), c.tail);
  }
  EXPECT_EQ(CharAt("abc", 1), 'a');
  EXPECT_EQ(CharAt("abc", 3), 'c');
  EXPECT_THROW((void)CharAt("abc", 0), std::out_of_range);
  EXPECT_THROW((void)CharAt("abc", 4), std::out_of_range);
  EXPECT_THROW((void)CharAt("", 1), std::out_of_range);
}

// The separator stays with the folder, so folder and name joined give the path again. Without a
// separator the folder is empty, and with one in last place the name is.
TEST(AnsiextTest, SplitPathCutsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    std::string_view path, folder, name;
  };
  const Case cases[] = {
      {"dir/sub\\file.jpg", "dir/sub\\", "file.jpg"},
      {"c:\\a/b", "c:\\a/", "b"},
      {"file", "", "file"},
      {"dir/", "dir/", ""},
      {"/x", "/", "x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

// In "x/y" the middle character is the sole one examined, and its separator leaves "y". In "a/" no
// character is left to examine, so the whole path comes back.
TEST(AnsiextTest, LastPathSegmentNeverExaminesTheFirstAndLastCharacter) {
  struct Case {
    std::string_view path, segment;
  };
  const Case cases[] = {
      {"http://h.com/d/img.jpg", "img.jpg"},
      {"a\\b\\c.gif", "c.gif"},
      {"http://h.com/d/", "d/"},  // the final separator is not examined
      {"/abc", "/abc"},           // nor is the first character
      {"a/", "a/"},
      {"x/y", "y"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LastPathSegment(c.path), c.segment);
  }
}

// The extension is looked up in lower case with a comma after it: "photo.JPG#frag" gives ".jpg,",
// which occurs in ".jpeg,.jpg,". The leading dot and the comma keep a part of a listed extension
// from matching. An empty list accepts any name, even one without an extension.
TEST(AnsiextTest, ExtensionInListTakesTheExtensionWithItsDot) {
  struct Case {
    std::string_view name, list;
    bool accepted;
  };
  const Case cases[] = {
      {"photo.JPG#frag", ".jpeg,.jpg,", true},
      {"http://h/a.jpeg", ".jpeg,.jpg,", true},
      {"path\\img.jpg", ".jpeg,.jpg,", true},
      {"dir.jpg/file", ".jpeg,.jpg,", false},  // the only dot is in a folder name
      {"dir.jpg\\file", ".jpeg,.jpg,", false},
      {"x.peg", ".jpeg,.jpg,", false},  // ".peg," does not occur even though "peg," does
      {"x.jp", ".jpeg,.jpg,", false},
      {"x.jpg?size=2", ".jpeg,.jpg,", false},  // a query is part of the extension
      {"a.jpg#x.gif", ".gif,", false},         // everything from "#" on is ignored
      {"noext", ".jpeg,.jpg,", false},
      {"x.", ".jpeg,.jpg,", false},
      {"x.jpg", ".jpg", false},   // each listed extension needs its comma
      {"x.JPG", ".JPG,", false},  // the list is not lower-cased
      {"a.GIF", ".jpg,.gif,", true},
      {"anything", "", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " in " << c.list);
    EXPECT_EQ(ExtensionInList(c.name, c.list), c.accepted);
  }
}

// A dot in the last segment decides. "p.html" counts as a page and is dropped, while "d" counts as
// a folder and gains a slash. A lone page name has no folder, so the result is empty.
TEST(AnsiextTest, UrlFolderEndsInTheFolderOfThePage) {
  struct Case {
    std::string_view address, folder;
  };
  const Case cases[] = {
      {"http://h.com/d/p.html", "http://h.com/d/"},
      {"http://h.com/d", "http://h.com/d/"},
      {"http://h.com/d/", "http://h.com/d/"},
      {"http://h.com/a.b/c", "http://h.com/a.b/c/"},  // a dot before the separator counts not
      {"http://h/a//b.html", "http://h/a//"},
      {"d\\p.html", "d\\"},
      // A host name is a folder, not a file: its dots do not make the address a file.
      {"http://h.com", "http://h.com/"},
      {"http://h", "http://h/"},
      {"//cdn.h.com", "//cdn.h.com/"},
      {"page.html", ""},
      {"/p.html", ""},  // the first character is never examined
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(UrlFolder(c.address), c.folder);
  }
}

TEST(AnsiextTest, SiteRootStopsAtTheFirstSlashOutsideAPair) {
  struct Case {
    std::string_view address, root;
  };
  const Case cases[] = {
      {"http://h.com/d/", "http://h.com"},
      {"http://h.com", "http://h.com"},
      {"h/d", "h"},
      {"a//b/c", "a//b"},
      {"http:///x", "http://"},
      {"/d/x", "/d/x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(SiteRoot(c.address), c.root);
  }
}

// The result is the position of the first character that is not a blank, but at most that of the
// last one: two blanks read from position 1 give 2, though a blank stands there too.
TEST(AnsiextTest, SkipBlanksNeverSkipsTheLastCharacter) {
  struct Case {
    std::string_view text;
    size_t position, result;
  };
  const Case cases[] = {
      {" \t\r\nx", 1, 5}, {"  ", 1, 2}, {"x  ", 1, 1}, {"ab  ", 3, 4}, {"", 1, 1}, {"a b", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" at " << c.position);
    EXPECT_EQ(SkipBlanks(c.text, c.position), c.result);
  }
}

// Text before the opening quote is passed over. In a="v" b the quotes stand at positions 3 and 5,
// so the value is "v" and reading goes on at 6. A line break ends the value as the closing quote
// would, and the other kind of quote is ordinary text. Without an opening quote the value is empty
// and the next position is one past the end.
TEST(AnsiextTest, ReadQuotedEndsAtTheSameQuoteOrALineBreak) {
  struct Case {
    std::string_view text;
    size_t position;
    std::string_view value;
    size_t next;
  };
  const Case cases[] = {
      {"a=\"v\" b", 1, "v", 6},    {"'it''s'", 1, "it", 5},
      {"\"a'b\" x", 1, "a'b", 6},  {"\"abc\r\ndef\"", 1, "abc", 6},
      {"'abc\ndef'", 1, "abc", 6}, {"\"abc\"", 1, "abc", 6},
      {"\"abc", 1, "ab", 5},  // unclosed: the last character ends the run, unread
      {"abc\"", 1, "", 5},    // a quote in last place is never examined
      {"abc", 1, "", 4},           {"x\"\"y", 1, "", 4},
      {"\"a\" \"b\" ", 4, "b", 8}, {"", 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '[' << c.text << "] at " << c.position);
    const TextRun run = ReadQuoted(c.text, c.position);
    EXPECT_EQ(run.value, c.value);
    EXPECT_EQ(run.next, c.next);
    // SkipQuoted has to stop where ReadQuoted does, or a caller that skips a value would go on
    // from a different place than one that reads it.
    EXPECT_EQ(SkipQuoted(c.text, c.position), c.next);
  }
}

TEST(AnsiextTest, ReadUrlAttributeResolvesAgainstTheBase) {
  struct Case {
    std::string_view base, text;
    size_t position;
    std::string_view value;
  };
  const std::string_view b = "http://h.com/d/";
  const Case cases[] = {
      {b, "\"page2.html\">", 1, "http://h.com/d/page2.html"},
      {b, " \t'x.jpg'>", 1, "http://h.com/d/x.jpg"},
      {b, "x.jpg width=3>", 1, "http://h.com/d/x.jpg"},
      {b, "x.jpg>", 1, "http://h.com/d/x.jpg"},
      {b, "/img/a.jpg>", 1, "http://h.com/img/a.jpg"},
      {b, "../up.html>", 1, "http://h.com/up.html"},
      {b, "a/b/../c.jpg", 1, "http://h.com/d/a/c.jpg"},
      {b, "a/./b.jpg", 1, "http://h.com/d/a/./b.jpg"},
      {b, "a\\../b.jpg", 1, "http://h.com/d/b.jpg"},
      {b, "a/..\\b.jpg", 1, "http://h.com/d/a/..\\b.jpg"},
      {b, "mailto:x@y.com>", 1, "mailto:x@y.com"},
      {b, "javascript:go('a/../b')", 1, "javascript:go('a/../b')"},
      {b, "//cdn.h.com/x.jpg", 1, "//cdn.h.com/x.jpg"},
      {b, "http://o.com/a/../b.html", 1, "http://o.com/b.html"},
      // Climbing above the site root keeps the host.
      {b, "../../x.html", 1, "http://h.com/x.html"},
      {b, "http://o.com/../x.html", 1, "http://o.com/x.html"},
      {b, "\"\">", 1, ""},
      {b, "x", 5, ""},
      {"", "p.html", 1, "p.html"},
      {"", "/p.html", 1, "/p.html"},
      {"http://h.com/", "p.html", 1, "http://h.com/p.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '[' << c.text << "] against " << c.base);
    EXPECT_EQ(ReadUrlAttribute(c.base, c.text, c.position).value, c.value);
  }
  // The closing quote stands at position 5, so reading goes on at 6. An unquoted value ends at the
  // blank, and the position returned is that of the blank itself.
  EXPECT_EQ(ReadUrlAttribute(b, "  \"a\" b", 1).next, 6u);
  EXPECT_EQ(ReadUrlAttribute(b, "abc def", 1).next, 4u);
}

// The rule as written: rewrite the leftmost "/../" or "\../" with the segment before
// it until none is left or no separator precedes it; the host is never dropped.
std::string CollapseByRewriting(std::string s) {
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  size_t first = 0;
  while (first < s.size() && !is_sep(s[first])) ++first;
  const bool has_host = first + 1 < s.size() && is_sep(s[first + 1]);
  for (;;) {
    size_t at = std::string::npos;
    // Adding to k instead of subtracting from the size keeps strings shorter than four characters
    // from wrapping the unsigned bound.
    for (size_t k = 0; k + 4 <= s.size(); ++k) {
      if (is_sep(s[k]) && s.compare(k + 1, 3, "../") == 0) {
        at = k;
        break;
      }
    }
    if (at == std::string::npos) return s;
    size_t before = at;
    while (before > 0 && !is_sep(s[before - 1])) --before;
    // No separator precedes the segment, so "b/../x" stays as it is, and so does everything after
    // it.
    if (before == 0) return s;
    const size_t j = before - 1;
    if (has_host && j <= first + 1) {
      s.erase(at + 1, 3);
    } else {
      // The segment goes together with its "/../": in "a/b/../c" at is 3 and j is 1, which leaves
      // "a/" and "c". Both branches shorten the string, so the loop ends.
      s = s.substr(0, j + 1) + s.substr(at + 4);
    }
  }
}

TEST(AnsiextTest, ParentSegmentsCollapseAsRepeatedRewritingDoes) {
  std::mt19937 random(12345);
  // The dot is listed three times so that "../" turns up often in strings of at most 14
  // characters. The fixed seed repeats the same strings on each run.
  const char alphabet[] = {'a', 'b', '/', '\\', '.', '.', '.'};
  std::uniform_int_distribution<size_t> length(1, 14);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    for (size_t k = length(random); k > 0; --k) value.push_back(alphabet[pick(random)]);
    SCOPED_TRACE(value);
    // With an empty base the value is kept as read, so only the collapsing acts.
    ASSERT_EQ(ReadUrlAttribute("", "\"" + value + "\"", 1).value, CollapseByRewriting(value));
  }
}

}  // namespace
}  // namespace glanoir
