// The collection sub-commands that change files: renumber, verify, match.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

std::string Jpeg(int seed) {
  Bitmap24 picture = *Bitmap24::Create(48, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      picture.SetPixel(x, y, {static_cast<uint8_t>(x * 5 + seed * 30), static_cast<uint8_t>(y * 7),
                              static_cast<uint8_t>((x * y + seed * 50) % 256)});
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

std::set<std::string> Files(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CollectionOpsCli, RenumberSpacesTheNumbersAndRefusesABadInterval) {
  TempDir dir;
  const std::string root = dir.File("c");
  fs::create_directories(root);
  WriteFile(root + "/sea3.jpg", Jpeg(1));
  WriteFile(root + "/sea7.jpg", Jpeg(2));
  WriteFile(root + "/sea12.jpg", Jpeg(3));
  const std::string index = dir.File("c.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);

  const auto refused = RunCli({"collection", "renumber", index, "--interval", "0"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(Files(root), (std::set<std::string>{"sea3.jpg", "sea7.jpg", "sea12.jpg"}));

  const auto renumbered = RunCli({"collection", "renumber", index, "--interval", "10"});
  ASSERT_EQ(renumbered.status, 0) << renumbered.err;
  EXPECT_EQ(Files(root), (std::set<std::string>{"sea10.jpg", "sea20.jpg", "sea30.jpg"}));
  EXPECT_EQ(ReadFile(root + "/sea30.jpg"), Jpeg(3)) << "the order of the numbers is kept";
}

TEST(CollectionOpsCli, VerifyAloneDeletesExtraCopies) {
  TempDir dir;
  const std::string root = dir.File("c");
  fs::create_directories(root);
  WriteFile(root + "/sea1.jpg", Jpeg(1));
  WriteFile(root + "/sea2.jpg", Jpeg(2));
  WriteFile(root + "/hill1.jpg", Jpeg(1));  // the same file as sea1.jpg
  const std::string index = dir.File("c.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);
  const auto verified = RunCli({"collection", "verify", index});
  ASSERT_EQ(verified.status, 0) << verified.err;
  const std::set<std::string> left = Files(root);
  EXPECT_EQ(left.size(), 2u);
  int copies = 0;
  for (const std::string& name : left) copies += ReadFile(root + "/" + name) == Jpeg(1);
  EXPECT_EQ(copies, 1) << "one copy of the shared file stays";
}

// A hunt stored two pictures of one set; the collection already holds the first one.
TEST(CollectionOpsCli, MatchFilesAHuntIntoACollection) {
  TestServer server([](httplib::Server& s) {
    s.Get("/g.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><a href=\"p/sea1.jpg\"><img src=\"t/sea1.jpg\"></a>"
                           "<a href=\"p/sea2.jpg\"><img src=\"t/sea2.jpg\"></a></html>",
                           "text/html");
    });
    s.Get(R"(/(p|t)/sea1\.jpg)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Jpeg(1), "image/jpeg");
    });
    s.Get(R"(/(p|t)/sea2\.jpg)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Jpeg(2), "image/jpeg");
    });
  });
  TempDir dir;
  const std::string dest = dir.File("hunt");
  const std::string hunt_file = dir.File("hunt.glane");
  ASSERT_EQ(RunCli({"hunt", server.Url("/g.html"), "--dest", dest, "--store", "--save", hunt_file})
                .status,
            0);
  const std::string root = dir.File("coll");
  fs::create_directories(root + "/sea");
  WriteFile(root + "/sea/sea001.jpg", Jpeg(1));
  const std::string index = dir.File("coll.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index, "--signatures"}).status, 0);

  const auto matched = RunCli({"collection", "match", hunt_file, index});
  ASSERT_EQ(matched.status, 0) << matched.err;
  EXPECT_FALSE(fs::exists(dest + "/000/sea1.jpg")) << "the copy already held is deleted";
  EXPECT_FALSE(fs::exists(dest + "/000/sea2.jpg")) << "the rest of its set moved";
  const std::set<std::string> filed = Files(root);
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_TRUE(filed.count("sea/sea001.jpg"));
  EXPECT_TRUE(fs::exists(hunt_file + ".bak"));

  // The saved hunt shows where the pictures went.
  const std::vector<std::string> nodes = Lines(RunCli({"show", hunt_file}).out);
  std::string grey, yellow;
  for (const std::string& line : nodes) {
    if (line.find("\t00808080\t") != std::string::npos) grey = line;
    if (line.find("\t0000FFFF\t") != std::string::npos) yellow = line;
  }
  EXPECT_NE(grey.find("\t" + root + "/sea/sea001.jpg\t"), std::string::npos) << grey;
  ASSERT_NE(yellow, "");
  EXPECT_NE(yellow.find("\t" + root + "/sea/"), std::string::npos) << yellow;

  // The collection's index knows the new file.
  const std::vector<std::string> shown = Lines(RunCli({"collection", "show", index}).out);
  int items = 0;
  for (const std::string& line : shown) items += line.rfind("item\t", 0) == 0;
  EXPECT_EQ(items, 2);
}

}  // namespace
}  // namespace glanoir
