// glanoir-cli signature, correlate and collection, run as a script would, on picture
// files made in a temporary folder.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::Fields;
using testing::kEnglish;
using testing::Lines;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// Channel values of a 64 x 48 picture as functions of the pixel position. `flip_blue`
// mirrors the blue gradient, which makes blue anti-correlated with the plain picture;
// `spot` paints a small bright square, which leaves the picture similar but not equal.
struct Look {
  // Changes the slopes of the red pattern, so that different seeds give different pictures while
  // green stays the same.
  int seed = 0;
  bool flip_blue = false;
  bool spot = false;
};

// Draws the look pixel by pixel and encodes it as JPEG. Tests call it again with the same look
// when they need an identical file, so it must depend on nothing but `look`.
std::string JpegBytes(const Look& look) {
  auto picture = Bitmap24::Create(64, 48);
  EXPECT_TRUE(picture.has_value());
  if (!picture) return {};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // For seed 1 the pixel (10, 5) gets 10 * 4 + 5 * 2 * 2 = 60. The remainder keeps the value
      // below 200, so the cast to a byte loses nothing.
      const int wave = (x * (look.seed + 3) + y * (look.seed + 1) * 2) % 200;
      // x * 4 runs from 0 to 252 and the flipped value from 255 to 3. The two add up to 255 at
      // each pixel, which is why their correlation is close to -1.
      const int blue = look.flip_blue ? 255 - x * 4 : x * 4;
      Bgr colour{static_cast<uint8_t>(blue), static_cast<uint8_t>(y * 5),
                 static_cast<uint8_t>(wave)};
      // The square covers 6 x 6 = 36 of the 3072 pixels, enough to lower the score a little
      // without making the picture a different one.
      if (look.spot && x >= 40 && x < 46 && y >= 8 && y < 14) colour = {255, 255, 255};
      picture->SetPixel(x, y, colour);
    }
  }
  const EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, *picture);
  EXPECT_TRUE(encoded) << encoded.error;
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

void WriteJpeg(const std::string& path, const Look& look) {
  // Creates the missing parent folders first, so a test can write "sub/b7.jpg" without making
  // "sub" itself.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFile(path, JpegBytes(look));
}

// The reference digest, computed here with OpenSSL and not by the tool, so the item lines are
// checked against an independent value.
std::string Sha1Hex(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  char hex[2 * SHA_DIGEST_LENGTH + 1];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The last one lands at index 40, which is why the buffer has 41 characters.
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The signature hex the signature command prints for one file.
std::string SignatureOf(const std::string& path) {
  // A failed run is reported by EXPECT, which does not stop the helper. With no output it returns
  // an empty string, so the caller's comparison fails as well instead of reading a missing line.
  const auto result = RunCli({"signature", path});
  EXPECT_EQ(result.status, 0) << result.err;
  const auto lines = Lines(result.out);
  return lines.empty() ? "" : Fields(lines[0])[0];
}

// True when the 600 digits are one group of six repeated 100 times. The tests expect this form for
// a file that is missing or cannot be decoded.
bool IsUniformHex(const std::string& hex) {
  if (hex.size() != 600) return false;
  for (size_t i = 6; i < hex.size(); i += 6) {
    if (hex.compare(i, 6, hex, 0, 6) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------- signature, correlate

TEST(SignatureCli, PrintsHexAndEscapedPathOnePerFileTheSameEveryRun) {
  // The second file has a tab in its name and an extension in capitals, and the first is given
  // twice. One run thus covers escaping, the choice of decoder and repeatable output.
  TempDir dir;
  const std::string a = dir.File("a.jpg"), b = dir.File("b\tB.JPG");
  WriteJpeg(a, {1});
  WriteJpeg(b, {2, true});
  const auto first = RunCli({"signature", a, b, a});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto lines = Lines(first.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::regex shape("[0-9a-f]{600}\t.*");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(Fields(lines[0])[1], a);
  // The path starts at 601, after the 600 digits and the tab. Fields is not needed, because the
  // escaped name holds a backslash and a "t" instead of a real tab.
  EXPECT_EQ(lines[1].substr(601), dir.File("b\\tB.JPG"));  // the tab is escaped
  EXPECT_EQ(lines[0], lines[2]);
  EXPECT_NE(lines[0].substr(0, 600), lines[1].substr(0, 600));
  EXPECT_FALSE(IsUniformHex(lines[1].substr(0, 600))) << "JPG in capitals is decoded";
  // Comparing the whole output of a second run catches anything that changes between runs,
  // including the order of the lines.
  EXPECT_EQ(RunCli({"signature", a, b, a}).out, first.out);
}

TEST(SignatureCli, MissingAndUndecodableFilesGiveUniformSignatures) {
  TempDir dir;
  WriteFile(dir.File("broken.jpg"), "not a picture at all");
  // The bytes are a valid JPEG, so a uniform signature here shows that the content is not sniffed.
  WriteJpeg(dir.File("good.png"), {1});  // decided by the name: no decoder for png
  struct Row {
    std::string path;
    int status;
  };
  // Of the three, the absent file alone changes the exit status. Each still gets its output line,
  // so a script can match lines to arguments.
  const Row rows[] = {
      {dir.File("absent.jpg"), 1}, {dir.File("broken.jpg"), 0}, {dir.File("good.png"), 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const auto result = RunCli({"signature", row.path});
    EXPECT_EQ(result.status, row.status) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsUniformHex(Fields(lines[0])[0])) << lines[0];
  }
}

TEST(CorrelateCli, PrintsTheScoreText) {
  TempDir dir;
  const std::string plain = dir.File("plain.jpg"), copy = dir.File("copy.jpg"),
                    flipped = dir.File("flipped.jpg"), absent = dir.File("absent.jpg");
  // plain and copy have the same bytes. flipped differs from them in the blue gradient alone, so
  // green and red should still agree almost fully.
  WriteJpeg(plain, {1});
  WriteJpeg(copy, {1});
  WriteJpeg(flipped, {1, true});
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string text;  // empty: checked by its numbers below
  };
  const Row rows[] = {
      {"identical files", {"correlate", plain, copy}, 0, "  1.00=  1.00+  1.00+  1.00"},
      {"blue rejected at 90: green and red not computed",
       {"correlate", plain, flipped, "--threshold", "90"},
       0,
       ""},
      {"no threshold: every channel computed", {"correlate", plain, flipped}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = RunCli(row.args);
    EXPECT_EQ(result.status, row.status) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 1u);
    if (!row.text.empty()) {
      EXPECT_EQ(lines[0], row.text);
      continue;
    }
    double score = 0, blue = 0, green = 0, red = 0;
    // sscanf skips the padding in front of each number, so the four values can be read whatever
    // their sign. The count of 4 proves that the separators are in place.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%lf=%lf+%lf+%lf", &score, &blue, &green, &red), 4);
    EXPECT_LT(blue, -0.9);
    // The row with a threshold has five arguments and the one without has three, so the size tells
    // which expectations apply.
    if (row.args.size() > 3) {
      // Each number is six characters wide: the score at 0 to 5, "=" at 6, blue at 7 to 12, and
      // the green and red part from 13.
      EXPECT_EQ(lines[0].substr(0, 6), lines[0].substr(7, 6)) << "the score is blue alone";
      EXPECT_EQ(lines[0].substr(13), "+  0.00+  0.00");
    } else {
      EXPECT_GT(green, 0.99);
      EXPECT_GT(red, 0.99);
      // The printed numbers are rounded to two decimals, so the mean of the three can differ
      // slightly from the printed score.
      EXPECT_NEAR(score, (blue + green + red) / 3, 0.006);
    }
  }
}

// ---------------------------------------------------------------- collection

// A small collection tree: two sets in the root (one holding an exact copy), one in a
// sub-folder, and files the default extensions or the hidden rule leave out.
class CollectionCli : public ::testing::Test {
 protected:
  // Also called in the middle of a test to restore the tree. It rewrites its own files but removes
  // none, so files a test added must be deleted separately.
  void SetUp() override {
    root_ = dir_.File("photos");
    index_ = dir_.File("photos.idx");
    WriteJpeg(Root("a01.jpg"), {1});
    WriteJpeg(Root("a02.jpeg"), {2});
    // The exact copy is the item expected with 0 in the sixth column, while its twin a01.jpg has
    // 1.
    WriteJpeg(Root("a10.JPG"), {1});  // same bytes as a01.jpg
    WriteJpeg(Root("sub/b7.jpg"), {3});
    // A hidden file with an accepted extension: it is missing from the expected listings because
    // of its leading dot.
    WriteJpeg(Root("sub/.hidden.jpg"), {4});
    WriteJpeg(Root("gone/c1.jpg"), {5});
    WriteFile(Root("notes.txt"), "not an image");
  }

  std::string Root(const std::string& name) const { return root_ + "/" + name; }

  // Returns the listing even when the status is not the expected one. The mismatch is recorded
  // with the tool's error text and the test goes on.
  std::vector<std::string> Show(int expected_status = 0) const {
    const auto result = RunCli({"collection", "show", index_});
    EXPECT_EQ(result.status, expected_status) << result.err;
    return Lines(result.out);
  }

  // The item line show must print for a file of the tree.
  std::string ItemLine(const std::string& name, int number, bool in_tree,
                       bool with_signature) const {
    // Size, digest and signature come from the file as it is on disk now. Call this after the
    // changes a test makes and while the file still exists.
    const std::string bytes = ReadFile(Root(name));
    const std::string file = std::filesystem::path(name).filename().string();
    // Seven tab-separated columns: the word item, file name, number, size, SHA-1, the 1 or 0 flag
    // and the signature. Without signatures the last column is empty but its tab remains.
    return "item\t" + file + "\t" + std::to_string(number) + "\t" + std::to_string(bytes.size()) +
           "\t" + Sha1Hex(bytes) + "\t" + (in_tree ? "1" : "0") + "\t" +
           (with_signature ? SignatureOf(Root(name)) : "");
  }

  TempDir dir_;
  std::string root_;
  std::string index_;
};

TEST_F(CollectionCli, BuildThenShowRoundTripWithAndWithoutSignatures) {
  // Both rounds build into the same index file, so the second also shows that an existing index is
  // replaced.
  for (const bool signatures : {false, true}) {
    SCOPED_TRACE(signatures ? "with signatures" : "without signatures");
    // The root is given with a trailing slash, while the expected root line has none.
    std::vector<std::string> args = {"collection", "build", root_ + "/", index_};
    if (signatures) args.push_back("--signatures");
    const auto built = RunCli(args);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out, "");
    // The order of the lines is part of the check. Sets are sorted by folder, the root's empty
    // folder name first, and each set line is followed by its items. The "3" in "set\t\ta\t3"
    // counts a01, a10 and a02.
    const std::vector<std::string> expected = {
        "version\t3",
        std::string("signatures\t") + (signatures ? "10" : "0"),
        "root\t" + root_,
        "writable\t1",
        "set\t\ta\t3",
        ItemLine("a01.jpg", 1, true, signatures),
        ItemLine("a10.JPG", 10, false, signatures),  // ".jpg" is matched before ".jpeg"
        ItemLine("a02.jpeg", 2, true, signatures),
        "set\tgone\tc\t1",
        ItemLine("gone/c1.jpg", 1, true, signatures),
        "set\tsub\tb\t1",
        ItemLine("sub/b7.jpg", 7, true, signatures),
    };
    EXPECT_EQ(Show(), expected);
  }
}

TEST_F(CollectionCli, BuildStoresAnAbsoluteRootAndHonoursExtensions) {
  const auto cwd = std::filesystem::current_path();
  // The child inherits this folder, which gives "./photos" its meaning. The old folder is restored
  // right after the run, before an ASSERT can leave the test.
  std::filesystem::current_path(dir_.Path());
  // The trailing comma leaves an empty entry in the list, and the listing must still hold
  // notes.txt alone.
  const auto built = RunCli({"collection", "build", "./photos", index_, "--extensions", ".txt,"});
  std::filesystem::current_path(cwd);
  ASSERT_EQ(built.status, 0) << built.err;
  const auto lines = Show();
  // Four header lines, one set and one item. With .txt as the extension the pictures are left out,
  // and a name without digits forms the set "notes".
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "root\t" + root_);
  EXPECT_EQ(lines[4], "set\t\tnotes\t1");
}

TEST_F(CollectionCli, RefreshDropsVanishedAndChangedFilesAndFilesNewOnes) {
  for (const bool signatures : {false, true}) {
    SCOPED_TRACE(signatures ? "with signatures" : "without signatures");
    std::vector<std::string> args = {"collection", "build", root_, index_};
    if (signatures) args.push_back("--signatures");
    ASSERT_EQ(RunCli(args).status, 0);
    // A changed picture of another size, a new file, a removed file, a removed set.
    WriteFile(Root("a02.jpeg"), JpegBytes({7, true, true}) + "tail");
    // a05 joins the existing set "a" between other numbers, while b8 takes the place of b7, so the
    // set "b" keeps its count of 1 with another item.
    WriteJpeg(Root("a05.jpg"), {6});
    WriteJpeg(Root("sub/b8.jpg"), {8});
    std::filesystem::remove(Root("sub/b7.jpg"));
    std::filesystem::remove_all(Root("gone"));

    const auto refreshed = RunCli({"collection", "refresh", index_}, "", kEnglish);
    ASSERT_EQ(refreshed.status, 0) << refreshed.err;
    // Each vanished file is reported on the error stream with a minus in front of its path. The
    // run is forced to English to keep its texts fixed.
    EXPECT_NE(refreshed.err.find("-" + Root("sub/b7.jpg")), std::string::npos) << refreshed.err;
    // ItemLine reads the changed a02.jpeg, so the expected size and digest are the new ones. Set
    // "a" grows from 3 to 4, and the set "c" is gone with its folder.
    const std::vector<std::string> expected = {
        "version\t3",
        std::string("signatures\t") + (signatures ? "10" : "0"),
        "root\t" + root_,
        "writable\t1",
        "set\t\ta\t4",
        ItemLine("a01.jpg", 1, true, signatures),
        ItemLine("a10.JPG", 10, false, signatures),
        ItemLine("a05.jpg", 5, true, signatures),
        ItemLine("a02.jpeg", 2, true, signatures),
        "set\tsub\tb\t1",
        ItemLine("sub/b8.jpg", 8, true, signatures),
    };
    EXPECT_EQ(Show(), expected);
    // Without this the second round would build from the changed tree, and the refresh would have
    // nothing to drop or add.
    SetUp();  // the tree as it was, for the next row
    std::filesystem::remove(Root("a05.jpg"));
    std::filesystem::remove(Root("sub/b8.jpg"));
  }
}

TEST_F(CollectionCli, SignaturesComputedThenDropped) {
  ASSERT_EQ(RunCli({"collection", "build", root_, index_}).status, 0);
  const auto before = Show();

  const auto computed = RunCli({"collection", "signatures", index_});
  ASSERT_EQ(computed.status, 0) << computed.err;
  auto with = Show();
  // Signatures fill a column of the existing item lines, so the listing must not gain or lose a
  // line.
  ASSERT_EQ(with.size(), before.size());
  EXPECT_EQ(with[1], "signatures\t10");
  EXPECT_EQ(with.back(), ItemLine("sub/b7.jpg", 7, true, true));

  ASSERT_EQ(RunCli({"collection", "signatures", index_, "--drop"}).status, 0);
  // Dropping must give back the listing of the unsigned index exactly, header line included.
  EXPECT_EQ(Show(), before);
}

TEST_F(CollectionCli, PairsListsSimilarPairsBestFirstWithoutUniformSignatures) {
  const std::string folder = dir_.File("pairs");
  // p1 and p2 are the same picture and p3 has the bright spot. q1 has blue flipped, so its score
  // against p1 is near (-1 + 1 + 1) / 3 = 0.33, too low for the list.
  WriteJpeg(folder + "/p1.jpg", {1});
  WriteJpeg(folder + "/p2.jpg", {1});
  WriteJpeg(folder + "/p3.jpg", {1, false, true});
  WriteJpeg(folder + "/q1.jpg", {1, true});
  WriteFile(folder + "/broken.jpg", "undecodable: uniform, scores 1.0 against anything");
  const std::string index = dir_.File("pairs.idx");
  ASSERT_EQ(RunCli({"collection", "build", folder, index, "--signatures"}).status, 0);

  // The score the close pair gets, as correlate shows it.
  double close = 0;
  const auto correlated = RunCli({"correlate", folder + "/p1.jpg", folder + "/p3.jpg"});
  ASSERT_EQ(std::sscanf(correlated.out.c_str(), "%lf", &close), 1);
  // These bounds guard the rows below: the close pair must be under the 99.5 threshold, or the
  // second row would list three pairs as well.
  ASSERT_GT(close, 0.9);
  ASSERT_LT(close, 0.995);

  const std::string same = "1.0000\t" + folder + "/p1.jpg\t" + folder + "/p2.jpg";
  struct Row {
    std::vector<std::string> threshold;
    size_t lines;
  };
  // By default p1-p2, p1-p3 and p2-p3 are listed. 99.5 leaves p1-p2, and 100 leaves none, not even
  // the identical pair. The last row also covers the "--threshold=" spelling.
  const Row rows[] = {{{}, 3}, {{"--threshold", "99.5"}, 1}, {{"--threshold=100"}, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.threshold.empty() ? "default" : row.threshold.back());
    std::vector<std::string> args = {"collection", "pairs", index};
    args.insert(args.end(), row.threshold.begin(), row.threshold.end());
    const auto result = RunCli(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), row.lines) << result.out;
    if (row.lines == 0) continue;
    EXPECT_EQ(lines[0], same);
    if (row.lines < 3) continue;
    const auto second = Fields(lines[1]), third = Fields(lines[2]);
    // The two close pairs have equal scores, so their order is settled by the paths: p1 before p2.
    EXPECT_EQ(second[0], third[0]);  // p1 and p2 are the same picture
    // correlate rounds to two decimals and pairs prints four. Rounding can move `close` by up to
    // 0.005, which the tolerance just covers.
    EXPECT_NEAR(std::stod(second[0]), close, 0.006);
    EXPECT_EQ(second[1] + " " + second[2], folder + "/p1.jpg " + folder + "/p3.jpg");
    EXPECT_EQ(third[1] + " " + third[2], folder + "/p2.jpg " + folder + "/p3.jpg");
  }
}

TEST_F(CollectionCli, PairsRefusesACollectionWithoutSignatures) {
  // Built without --signatures, so the index holds nothing that pairs could compare.
  ASSERT_EQ(RunCli({"collection", "build", root_, index_}).status, 0);
  struct Row {
    std::vector<std::string> env;
    const char* warning;
  };
  // The same refusal in both languages: status 1, nothing on standard output, and the warning on
  // the error stream, where a script reading pairs will not take it for a result.
  const Row rows[] = {
      {{"GLANOIR_LANGUAGE=fr"},
       "L'opération serait trop longue, veuillez l'indexer par la fonction corrélation"},
      {kEnglish, "too long operation, first index by correlation the collection"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.warning);
    const auto result = RunCli({"collection", "pairs", index_}, "", row.env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(row.warning), std::string::npos) << result.err;
  }
}

TEST_F(CollectionCli, DamagedOrMissingIndexesAndRootsFailWithoutWriting) {
  ASSERT_EQ(RunCli({"collection", "build", root_, index_, "--signatures"}).status, 0);
  const std::string whole = ReadFile(index_);
  const std::string damaged = dir_.File("damaged.idx");
  WriteFile(damaged, whole.substr(0, whole.size() - 10));  // cut inside the last item
  const std::string moved = dir_.File("moved.idx");
  std::filesystem::copy_file(index_, moved);
  // From here on the root named in both good indexes does not exist. The copy `moved` is itself
  // whole, so a failure on it comes from the missing root.
  std::filesystem::rename(root_, dir_.File("elsewhere"));

  const std::string absent = dir_.File("absent.idx");
  for (const auto& sub : {"refresh", "signatures", "pairs"}) {
    for (const std::string& index : {damaged, absent, moved}) {
      // The index with the missing root is tried with refresh alone; the damaged and absent ones
      // go through the three sub-commands.
      if (index == moved && std::string(sub) != "refresh") continue;
      SCOPED_TRACE(std::string(sub) + " " + index);
      const auto result = RunCli({"collection", sub, index});
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(result.out, "");
    }
  }
  // A failed command must leave the index byte for byte as it was, and must not create the absent
  // one.
  EXPECT_EQ(ReadFile(damaged), whole.substr(0, whole.size() - 10));
  EXPECT_EQ(ReadFile(moved), whole);
  EXPECT_FALSE(std::filesystem::exists(absent));

  // show prints what it could read before the fault.
  const auto shown = RunCli({"collection", "show", damaged});
  EXPECT_EQ(shown.status, 1);
  const auto lines = Lines(shown.out);
  // Four header lines and the first set line come before the cut, which is inside the last item,
  // so at least these five must be printed.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "version\t3");
  EXPECT_EQ(lines[4], "set\t\ta\t3");
  EXPECT_EQ(RunCli({"collection", "show", absent}).out, "");
}

// Writes the number with its lowest byte first, as the index stores it: 9 becomes 09 00 00 00.
std::string Int32Bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(CollectionCliShow, ShowsAVersionOneIndexAsStored) {
  TempDir dir;
  // Version 1: no signature side, no file sizes.
  std::string digest;
  // The twenty bytes are 11, 22 and so on up to 220, which read 0b, 16 up to dc in the expected
  // line.
  for (int i = 1; i <= 20; ++i) digest += static_cast<char>(i * 11);
  const std::string index = dir.File("old.idx");
  // In order: version, root with its length, number of sets, folder, set name, number of items,
  // file name, digest. Each text has its length in front, so changing one means changing the
  // number before it.
  WriteFile(index, Int32Bytes(1) + Int32Bytes(9) + "/no/where" + Int32Bytes(1) + Int32Bytes(3) +
                       "old" + Int32Bytes(1) + "x" + Int32Bytes(1) + Int32Bytes(8) + "x05a.jpg" +
                       digest);
  const auto result = RunCli({"collection", "show", index});
  EXPECT_EQ(result.status, 0) << result.err;
  // "x05a.jpg" gives the number 5. The size is shown as 0 because the index has none, and the
  // signature column stays empty.
  EXPECT_EQ(result.out,
            "version\t1\nsignatures\t0\nroot\t/no/where\nwritable\t0\nset\told\tx\t1\n"
            "item\tx05a.jpg\t5\t0\t0b16212c37424d58636e79848f9aa5b0bbc6d1dc\t1\t\n");
}

TEST(CollectionCliUsage, BadUsageExitsTwoAndHelpExitsZero) {
  TempDir dir;
  const std::string index = dir.File("x.idx");
  struct Row {
    std::vector<std::string> args;
    int status;
  };
  // Mistakes in the arguments exit with 2. Building from a folder that does not exist is a
  // well-formed command that fails, so it exits with 1.
  const Row rows[] = {
      {{"signature"}, 2},
      {{"signature", "--bogus", "a.jpg"}, 2},
      {{"correlate", "a.jpg"}, 2},
      {{"correlate", "a.jpg", "b.jpg", "c.jpg"}, 2},
      {{"correlate", "a.jpg", "b.jpg", "--threshold", "101"}, 2},
      {{"correlate", "a.jpg", "b.jpg", "--threshold", "90%"}, 2},
      {{"correlate", "a.jpg", "b.jpg", "--threshold"}, 2},
      {{"collection"}, 2},
      {{"collection", "nothing"}, 2},
      {{"collection", "build", dir.Path()}, 2},
      {{"collection", "build", dir.Path(), index, "--extensions"}, 2},
      {{"collection", "show"}, 2},
      {{"collection", "show", index, index}, 2},
      {{"collection", "refresh", index, "--signatures"}, 2},
      {{"collection", "signatures", index, "--drop=yes"}, 2},
      {{"collection", "pairs", index, "--threshold", "-1"}, 2},
      {{"collection", "build", dir.File("absent"), index}, 1},
      {{"signature", "--help"}, 0},
      {{"correlate", "--help"}, 0},
      {{"collection", "--help"}, 0},
      {{"collection", "pairs", "--help"}, 0},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const auto& arg : row.args) line += arg + " ";
    SCOPED_TRACE(line);
    // The texts looked for are the English ones (the French ones: collection_safe_cli_test).
    const auto result = RunCli(row.args, "", kEnglish);
    EXPECT_EQ(result.status, row.status) << result.err;
    if (row.status == 0) {
      // args[0] is the command itself, so "collection pairs --help" is checked for "glanoir-cli
      // collection".
      EXPECT_NE(result.out.find("glanoir-cli " + row.args[0]), std::string::npos) << result.out;
      EXPECT_NE(result.out.find("Exit status"), std::string::npos);
    } else {
      EXPECT_EQ(result.out, "");
    }
  }
  // Several rows pass this path to commands that would create or use an index; none may leave a
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(index));
}

}  // namespace
}  // namespace glanoir
