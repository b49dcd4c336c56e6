// The uri-list of a drop from a file manager: which lines give local files, decoded.
#include "window/filesdropuris.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/consolecapture.h"

namespace glanoir {
namespace {

using Names = std::vector<std::string>;

// Refusals and results share one field: an empty path can only mean refusal here, because a row
// that expects a file gives an absolute path.
struct UriCase {
  const char* what;
  std::string uri;
  std::string path;  // empty: refused
};

TEST(FilesDropUri, LocalFileOfOneAddress) {
  // The cut at '#' or '?' and the decoding of escapes must not be confused: a literal '#' ends the
  // name, while %23 puts one into it. Decoding happens once, so 100%25%23.jpg gives 100%#.jpg.
  const std::vector<UriCase> cases = {
      {"plain", "file:///home/u/a.jpg", "/home/u/a.jpg"},
      {"scheme in capitals", "FILE:///tmp/b.jpg", "/tmp/b.jpg"},
      {"one slash, no host", "file:/tmp/c.jpg", "/tmp/c.jpg"},
      {"localhost", "file://localhost/tmp/d.jpg", "/tmp/d.jpg"},
      {"localhost in capitals", "file://LocalHost/tmp/d.jpg", "/tmp/d.jpg"},
      {"this machine by name", "file://atelier/tmp/e.jpg", "/tmp/e.jpg"},
      {"another machine", "file://serveur/tmp/e.jpg", ""},
      {"space escaped", "file:///tmp/my%20photo.jpg", "/tmp/my photo.jpg"},
      {"escapes in both cases", "file:///tmp/%c3%A9t%C3%a9.jpg", "/tmp/\xc3\xa9t\xc3\xa9.jpg"},
      {"escaped percent and hash", "file:///tmp/100%25%23.jpg", "/tmp/100%#.jpg"},
      {"fragment is no part of the name", "file:///tmp/f.jpg#top", "/tmp/f.jpg"},
      {"query is no part of the name", "file:///tmp/f.jpg?x=1", "/tmp/f.jpg"},
      {"escape cut short", "file:///tmp/g%2", ""},
      {"escape not hexadecimal", "file:///tmp/g%zz.jpg", ""},
      {"escaped NUL", "file:///tmp/g%00.jpg", ""},
      {"raw NUL", std::string("file:///tmp/g\0h.jpg", 19), ""},
      {"no path after the host", "file://localhost", ""},
      {"relative path", "file:tmp/h.jpg", ""},
      {"web address", "http://example.org/a.jpg", ""},
      {"secure web address", "https://example.org/a.jpg", ""},
      {"other scheme", "smb://serveur/partage/a.jpg", ""},
      {"plain path without scheme", "/tmp/a.jpg", ""},
      {"scheme alone", "file:", ""},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LocalFileOfUri(c.uri, "atelier"), c.path);
  }
}

TEST(FilesDropUri, WithoutHostNameOnlyEmptyHostAndLocalhostAreLocal) {
  // The same address is accepted in the table above. An empty machine name must match no named
  // host, whereas localhost needs no name to compare with.
  EXPECT_EQ(LocalFileOfUri("file://atelier/tmp/e.jpg", ""), "");
  EXPECT_EQ(LocalFileOfUri("file://localhost/tmp/e.jpg", ""), "/tmp/e.jpg");
}

struct ListCase {
  const char* what;
  std::string text;
  Names files;
  // Holds the whole address, scheme and host included, where files holds decoded paths. Comment
  // lines and blank lines go in neither list.
  Names refused;
};

TEST(FilesDropUri, ListLines) {
  const std::vector<ListCase> cases = {
      {"CR LF between lines, order kept",
       "file:///a/1.jpg\r\nfile:///a/3.jpg\r\nfile:///a/2.jpg\r\n",
       {"/a/1.jpg", "/a/3.jpg", "/a/2.jpg"},
       {}},
      {"last line without end", "file:///a/1.jpg\r\nfile:///a/2.jpg", {"/a/1.jpg", "/a/2.jpg"}, {}},
      {"lone LF", "file:///a/1.jpg\nfile:///a/2.jpg\n", {"/a/1.jpg", "/a/2.jpg"}, {}},
      {"comments and blank lines",
       "# from the file manager\r\n\r\nfile:///a/1.jpg\r\n#file:///x\r\n",
       {"/a/1.jpg"},
       {}},
      {"other schemes refused as written",
       "http://example.org/p.jpg\r\nfile:///a/1.jpg\r\nfile://serveur/a/2.jpg\r\n",
       {"/a/1.jpg"},
       {"http://example.org/p.jpg", "file://serveur/a/2.jpg"}},
      {"spaces around a line", "  file:///a/1.jpg \r\n", {"/a/1.jpg"}, {}},
      {"empty list", "", {}, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DroppedUris dropped = DecodeUriList(c.text, "atelier");
    // Comparing whole vectors checks order and number too: 1, 3, 2 must not come back sorted.
    EXPECT_EQ(dropped.files, c.files);
    EXPECT_EQ(dropped.refused, c.refused);
  }
}

TEST(FilesDropUri, LongNameDeliveredWhole) {
  // With .jpg the name has 304 bytes, more than the 255 that common file systems allow, so the
  // decoding must work from the text without finding such a file.
  const std::string name(300, 'n');
  const DroppedUris dropped = DecodeUriList("file:///tmp/" + name + ".jpg\r\n", "");
  // Stops the test here if the list is empty, since the next line reads its first element.
  ASSERT_EQ(dropped.files.size(), 1u);
  EXPECT_EQ(dropped.files[0], "/tmp/" + name + ".jpg");
}

TEST(FilesDropUri, RefusedAddressesAreToldInTheRunsLanguage) {
  struct Row {
    testing::ConsoleCapture::Language language;
    const char* text;
  };
  const std::vector<Row> rows = {
      {testing::ConsoleCapture::Language::kFrench,
       "http://h/p.jpg ignoré : seuls les fichiers locaux sont acceptés\n"},
      {testing::ConsoleCapture::Language::kEnglish,
       "http://h/p.jpg ignored: only local files are accepted\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A new capture for each row sets that row's language and keeps the previous row's message out
    // of the comparison.
    testing::ConsoleCapture console(row.language);
    ReportRefusedUris({"http://h/p.jpg"});
    EXPECT_EQ(console.Text(), row.text);
  }
}

}  // namespace
}  // namespace glanoir
