// show and correlate on files they cannot use, and show's JSON lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/rawhunt.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::kEnglish;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// Splits at newlines. A final newline adds no empty last line, so "a\nb\n" gives two lines, while
// an empty line in the middle is kept. Empty text gives an empty vector, which is why the tests
// check sizes before they index.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // With no newline left, `end` is npos and `end - start` still exceeds what remains, so substr
    // stops at the end of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A gradient 16 pixels high whose first channel grows by 4 per column from `shade`. The cast wraps
// past 255: with shade 120 and width 40, column 34 reaches 256 and is stored as 0.
std::string Jpeg(int shade, int width = 24) {
  Bitmap24 picture = *Bitmap24::Create(width, 16);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < 16; ++y) {
      picture.SetPixel(x, y,
                       {static_cast<uint8_t>(shade + x * 4), static_cast<uint8_t>(y * 9), 90});
    }
  }
  const EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

// Low byte first, so 9 becomes 09 00 00 00. The parameter is unsigned so that 0xFFFFFFFF can be
// given for a version that reads back as -1.
std::string Int32Bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The numbers expected are the first four bytes read as a signed little-endian integer. A JPEG
// starts FF D8 FF E0, which is 0xE0FFD8FF or -520103681; "hell" is 68 65 6C 6C, which is
// 1819043176. Fewer than four bytes cannot hold a version and get a message that counts them
// instead.
TEST(ShowCli, RefusesWhatIsNotAHuntFileBeforePrintingAnything) {
  TempDir dir;
  struct Row {
    const char* name;
    std::string bytes;
    std::string why;
  };
  // The three-byte row gives its length explicitly, since a string built from the bare literal
  // would end at the first zero byte. Its leading 8 would be an accepted version if the fourth
  // byte were there.
  const Row rows[] = {
      {"a JPEG picture", Jpeg(1), "its version number would be -520103681 (0 to 8 expected)"},
      {"a text", "hello, world\n", "its version number would be 1819043176"},
      {"a version past the current one", Int32Bytes(9) + std::string(64, '\0'),
       "its version number would be 9 (0 to 8 expected)"},
      {"a negative version", Int32Bytes(0xFFFFFFFFu) + "rest",
       "its version number would be -1 (0 to 8 expected)"},
      {"an empty file", "", "it holds only 0 byte(s)"},
      {"three bytes", std::string("\x08\0\0", 3), "it holds only 3 byte(s)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File("file.glane");
    WriteFile(path, row.bytes);
    const auto shown = RunCli({"show", path}, "", kEnglish);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_TRUE(Holds(shown.err, "glanoir-cli show: " + path + " is not a hunt file: " + row.why))
        << shown.err;
    // The same file in JSON mode and in French: the refusal must not leave a partial JSON line on
    // the output, and its wording follows the language setting.
    const auto json = RunCli({"show", "--json", path}, "", {"GLANOIR_LANGUAGE=fr"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "");
    EXPECT_TRUE(Holds(json.err, path + " n'est pas un fichier de chasse")) << json.err;
  }
  // What can still be a hunt file is read as before: a version then damage.
  const std::string old = dir.File("old.glane");
  // Version 3 lies within 0 to 8, so the file passes the first check and the version line is
  // printed. The two bytes after it are too little for the rest, hence status 1 with some output.
  WriteFile(old, Int32Bytes(3) + "xy");
  const auto damaged = RunCli({"show", old}, "", kEnglish);
  EXPECT_EQ(damaged.status, 1);
  // Fatal on purpose: with no output, Lines returns an empty vector and the [0] below would read
  // past it.
  ASSERT_FALSE(damaged.out.empty());
  EXPECT_EQ(Lines(damaged.out)[0], "version\t3");
  EXPECT_FALSE(Holds(damaged.err, "not a hunt file")) << damaged.err;
}

TEST(ShowCli, JsonLinesHoldTheTextLinesFieldsUnderTheirColumnNames) {
  TempDir dir;
  const std::string file = dir.File("gallery.glane");
  const std::string thumbnail = Jpeg(3);
  // A tab and a quote to escape, and a byte that is not UTF-8.
  const std::string odd_url = "http://a.test/t/2\t\"q\".jpg";
  const std::string raw_url = "http://a.test/t/\xff.jpg";
  ASSERT_TRUE(testing::WriteRawGalleryHunt(
      file, dir.Path(), "http://a.test/g.html",
      {{"http://a.test/1.jpg", odd_url, thumbnail}, {"http://a.test/2.jpg", raw_url, ""}}));
  // Here --json follows the file name, while the refusal test puts it before; both orders must
  // work.
  const auto text = RunCli({"show", file});
  const auto json = RunCli({"show", file, "--json"});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<std::string> text_lines = Lines(text.out);
  const std::vector<std::string> json_lines = Lines(json.out);
  // The loop below indexes both vectors with one counter, so unequal sizes have to end the test
  // here.
  ASSERT_EQ(json_lines.size(), text_lines.size()) << json.out;
  // Each object's type is the first field of its text line.
  for (size_t i = 0; i < text_lines.size(); ++i) {
    SCOPED_TRACE(text_lines[i]);
    const std::string type = text_lines[i].substr(0, text_lines[i].find('\t'));
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(json_lines[i].rfind("{\"type\":\"" + type + "\",", 0), 0u) << json_lines[i];
  }
  // Seven lines about the file come first, then one line for the page and one for each of its two
  // images. The fixed indexes up to 9 used below rely on this count.
  ASSERT_EQ(text_lines.size(), 10u) << text.out;
  EXPECT_EQ(text_lines[7], "node\t1\tpage\t0000000F\t0\t\thttp://a.test/g.html\t\t\t0\t0");
  struct Row {
    size_t line;
    std::string expected;
  };
  const std::string size = std::to_string(thumbnail.size());
  const Row rows[] = {
      {0, R"({"type":"version","value":8})"},
      {1, R"({"type":"indirect","value":0})"},
      {2, R"({"type":"password","value":"none"})"},
      {3, R"({"type":"destination","value":")" + dir.Path() + R"("})"},
      {6, R"({"type":"interval","value":""})"},
      {7, R"({"type":"node","depth":1,"kind":"page","colour":"0000000F","folder":0,"prefix":"",)"
          R"("url":"http://a.test/g.html","thumbnail_url":"","link_text":"","thumbnail_bytes":0,)"
          R"("page_text_bytes":0})"},
      {8, R"({"type":"node","depth":2,"kind":"image","colour":"0000000F","folder":0,"prefix":"",)"
          R"("url":"http://a.test/1.jpg","thumbnail_url":"http://a.test/t/2\t\"q\".jpg",)"
          R"("link_text":"","thumbnail_bytes":)" +
              size + R"(,"page_text_bytes":0})"},
      {9, R"({"type":"node","depth":2,"kind":"image","colour":"0000000F","folder":0,"prefix":"",)"
          R"("url":"http://a.test/2.jpg","thumbnail_url":"http://a.test/t/\u00ff.jpg",)"
          R"("link_text":"","thumbnail_bytes":0,"page_text_bytes":0,"raw_bytes":true})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(text_lines[row.line]);
    EXPECT_EQ(json_lines[row.line], row.expected);
  }
}

TEST(CorrelateCli, NamesTheFilesItCannotReadAndPrintsNoScore) {
  TempDir dir;
  const std::string good = dir.File("good.jpg"), twin = dir.File("twin.jpg"),
                    other = dir.File("other.jpg"), absent = dir.File("absent.jpg"),
                    broken = dir.File("broken.jpg"), png = dir.File("named.png");
  WriteFile(good, Jpeg(1));
  WriteFile(twin, Jpeg(1));
  WriteFile(other, Jpeg(120, 40));
  WriteFile(broken, "this is not a picture");
  // JPEG bytes under a .png name: the content could be decoded, so a refusal can only come from
  // the name.
  WriteFile(png, Jpeg(1));
  struct Row {
    const char* name;
    std::string a, b;
    std::vector<std::string> named;  // in the messages, in this order
    const char* why;
  };
  // Each row pairs two paths with the ones the messages must name. A usable file beside a bad one
  // is not listed, and a folder is reported like a missing file.
  const Row rows[] = {
      {"second missing", good, absent, {absent}, "no such file"},
      {"first missing", absent, good, {absent}, "no such file"},
      {"both missing",
       absent,
       dir.File("gone.gif"),
       {absent, dir.File("gone.gif")},
       "no such file"},
      {"a folder", dir.Path(), good, {dir.Path()}, "no such file"},
      {"undecodable", good, broken, {broken}, "cannot decode"},
      {"both undecodable", broken, broken, {broken, broken}, "cannot decode"},
      {"no decoder for the name", png, good, {png}, "its name is not that of a JPEG, GIF or BMP"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = RunCli({"correlate", row.a, row.b}, "", kEnglish);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "") << "no score for a file that could not be read";
    // The search resumes after the previous hit, so the names must appear in order and a path
    // listed twice must be printed twice. For the row with `broken` on both sides, one message
    // naming it once would fail.
    size_t at = 0;
    for (const std::string& path : row.named) {
      at = result.err.find(path, at);
      // Stops before the addition below, which would wrap npos round to a small offset and let the
      // next search start from a wrong place.
      ASSERT_NE(at, std::string::npos) << result.err;
      at += path.size();
    }
    EXPECT_TRUE(Holds(result.err, row.why)) << result.err;
  }
  // Readable files keep their score text.
  const auto same = RunCli({"correlate", good, twin});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "  1.00=  1.00+  1.00+  1.00\n");
  const auto apart = RunCli({"correlate", good, other});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(Lines(apart.out).size(), 1u);
  // Only a difference is asked for, as the exact scores of two unlike pictures depend on the
  // encoder and decoder.
  EXPECT_NE(apart.out, same.out);
}

}  // namespace
}  // namespace glanoir
