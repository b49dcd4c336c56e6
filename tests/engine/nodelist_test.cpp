/*
 * Checks that a hunt's tree of nodes survives being written to a stream and read back, and that
 * unusable input is refused. The fixture keeps two trees under one held lock: a sample is built in
 * the first, WriteNodeList stores it, and ReadNodeList fills the second, after which both are
 * flattened to text and compared. Other tests assemble records byte by byte to cover earlier
 * layouts, false counts and sizes, and endless nesting. The version passed to ReadNodeList selects
 * the layout, so it has to match the bytes in the stream.
 */
#include "engine/nodelist.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/objhttp.h"
#include "platform/picturecodec.h"
#include "support/commandlock.h"
#include "support/fileuti.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::TempDir;

// Draws tiles of 4 by 4 pixels in two colours, (255, 0, 40) and (0, 255, 40). Pixel (4, 0) gives
// (1 + 0) % 2 = 1 and the first colour; (4, 4) gives 2 % 2 = 0 and the second. Two colours fit a
// GIF palette, so that format can return the picture exactly.
Bitmap24 Checker(int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t v = ((x / 4 + y / 4) % 2) ? 255 : 0;
      picture.SetPixel(x, y, {v, static_cast<uint8_t>(255 - v), 40});
    }
  }
  return picture;
}

// One line per node, parent before children, for comparing trees.
void Describe(const TWinHTTP& node, std::string& out) {
  // The node passed in is not described itself, so two roots with different folders can still
  // compare equal. Depth is part of each line because the flattened text would otherwise lose the
  // nesting. Thumbnails appear by size alone; their pixels need a separate check.
  for (TWinHTTP* c = node.FirstChild(); c != nullptr; c = c->NextSibling()) {
    out += std::to_string(c->Depth) + "|" + c->Url + "|" + c->ThumbnailUrl + "|" + c->PageText +
           "|" + std::to_string(c->FolderNumber) + "|" + c->FilePrefix + "|" +
           std::to_string(c->IsPage) + "|" + c->LinkText + "|" + std::to_string(c->Colour) + "|" +
           (c->Thumbnail.Has()
                ? std::to_string(c->Thumbnail.Width()) + "x" + std::to_string(c->Thumbnail.Height())
                : "-") +
           "\n";
    Describe(*c, out);
  }
}

class NodeListTest : public ::testing::Test {
 protected:
  // One lock serves both trees, so the single hold covers them. Their destination folders differ,
  // which keeps the copy away from the folders of the original.
  NodeListTest() : tree(settings, lock), copy_tree(copy_settings, lock) {
    settings.destination_folder = dir.Path();
    copy_settings.destination_folder = copy_dir.Path();
    root = &tree.MakeRoot();
    copy_root = &copy_tree.MakeRoot();
  }

  void BuildSample() {
    TWinHTTP* page = TWinHTTP::Create(*root, 0, "Gallery one", true, "", "http://a.test/g/1.html");
    page->PageText = "<html>text</html>";
    page->Colour = kStateLoaded;
    // The PNG one was loaded as a bitmap: a format that its address does not name.
    const std::pair<const char*, PictureFormat> thumbnails[] = {{"t/a.jpg", PictureFormat::kJpeg},
                                                                {"t/b.GIF", PictureFormat::kGif},
                                                                {"t/c.bmp", PictureFormat::kBmp},
                                                                {"t/d.png", PictureFormat::kBmp}};
    int i = 0;
    for (const auto& [thumbnail, format] : thumbnails) {
      TWinHTTP* image = TWinHTTP::Create(*page, 0, "", false, std::string("http://a.test/") + thumbnail,
                                         "http://a.test/big" + std::to_string(i++) + ".jpg");
      // The counter was already raised while the address was built, so the widths run from 17 to
      // 20: a.jpg is 17 wide, b.GIF 18, c.bmp 19 and d.png 20. The tests below rely on these
      // sizes.
      EXPECT_TRUE(image->Thumbnail.SetPicture(tree.Thumbnails(), Checker(16 + i, 12), format));
      image->FilePrefix = "sea_";
    }
    TWinHTTP* second = TWinHTTP::Create(*root, 9, "next", true, "", "http://a.test/g/2.html");
    // The line break inside the link text checks that strings are stored whole and not cut at the
    // end of a line.
    TWinHTTP* deeper = TWinHTTP::Create(*second, 0, "deep\r\ntext", true, "", "http://a.test/3.html");
    deeper->Colour = kStateFailed;
    TWinHTTP::Create(*deeper, 0, "", false, "", "http://a.test/x.jpg");
  }

  TempDir dir, copy_dir;
  HuntSettings settings, copy_settings;
  CommandLock lock;
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree, copy_tree;
  TWinHTTP* root;
  TWinHTTP* copy_root;
};

TEST_F(NodeListTest, WrittenTreeReadsBackEqual) {
  BuildSample();
  std::stringstream stream;
  ASSERT_TRUE(WriteNodeList(*root, stream));
  ASSERT_TRUE(ReadNodeList(*copy_root, stream, 8));
  std::string original, copy;
  Describe(*root, original);
  Describe(*copy_root, copy);
  // PNG thumbnails have no stored format and are the one thing not kept.
  const std::string png_lost = "t/d.png|";
  const size_t at = original.find(png_lost);
  ASSERT_NE(at, std::string::npos);
  // The search starts at the PNG's own address, so only that node's size is changed. "|20x12" is
  // six characters long and becomes "|-", which is how Describe shows a node without a thumbnail.
  original.replace(original.find("|20x12", at), 6, "|-");
  EXPECT_EQ(copy, original);
  EXPECT_EQ(stream.peek(), std::char_traits<char>::eof()) << "the whole list was read";

  // GIF and BMP thumbnails come back exactly; JPEG within its loss.
  TWinHTTP* page = copy_root->FirstChild();
  TWinHTTP* gif = page->FirstChild()->NextSibling();
  TWinHTTP* bmp = gif->NextSibling();
  ASSERT_NE(gif->Thumbnail.Picture(), nullptr);
  ASSERT_NE(bmp->Thumbnail.Picture(), nullptr);
  // Widths 18 and 19 are those given to the second and third images of the sample.
  EXPECT_EQ(*gif->Thumbnail.Picture(), Checker(18, 12));
  EXPECT_EQ(*bmp->Thumbnail.Picture(), Checker(19, 12));
}

// Reopening a hunt where it was made: its folders exist, and its pages must keep them,
// the first page's 000 included, or their stored images would no longer be found.
TEST_F(NodeListTest, PagesKeepTheirFoldersWhenReadWhereTheyWereStored) {
  TWinHTTP* first = TWinHTTP::Create(*root, 0, "", true, "", "http://a.test/1.html");
  TWinHTTP* image = TWinHTTP::Create(*first, 0, "", false, "", "http://a.test/x.jpg");
  testing::WriteFile(image->LocalPath(), "stored");
  TWinHTTP::Create(*root, 0, "", true, "", "http://a.test/2.html");
  std::stringstream stream;
  ASSERT_TRUE(WriteNodeList(*root, stream));

  // The new tree uses the same settings and therefore the same destination folder, where the first
  // tree has already stored a file.
  HuntTree again(settings, lock);
  TWinHTTP& again_root = again.MakeRoot();
  ASSERT_TRUE(ReadNodeList(again_root, stream, 8));
  ASSERT_EQ(again_root.ChildCount(), 2u);
  EXPECT_EQ(again_root.FirstChild()->FolderNumber, 0);
  EXPECT_EQ(again_root.FirstChild()->NextSibling()->FolderNumber, 1);
  // The path is worked out anew from the node that was read, so finding the stored text proves
  // that the folder number and the file name both still lead to the same place.
  EXPECT_EQ(testing::ReadFile(again_root.FirstChild()->FirstChild()->LocalPath()), "stored");
  // A page added afterwards takes a folder of its own.
  EXPECT_EQ(TWinHTTP::Create(again_root, 0, "", true, "", "new")->FolderNumber, 2);
}

TEST_F(NodeListTest, BinnedNodesAreNotWritten) {
  TWinHTTP* a = TWinHTTP::Create(*root, 0, "", true, "", "a");
  TWinHTTP* b = TWinHTTP::Create(*root, 0, "", true, "", "b");
  ASSERT_TRUE(tree.MoveToBin(a));
  ASSERT_TRUE(tree.MoveToBin(b));
  std::stringstream stream;
  ASSERT_TRUE(WriteNodeList(*root, stream));
  // With both pages binned, what remains is the single zero marker that ends the root's list of
  // children.
  EXPECT_EQ(stream.str(), std::string(1, '\0'));
}

// String and Int use the program's own stream writers, so the handmade records differ from written
// ones in layout only, not in how a value is encoded.
std::string String(const std::string& text) {
  std::ostringstream out;
  (void)WriteStreamString(out, text);
  return out.str();
}
std::string Int(int32_t value) {
  std::ostringstream out;
  (void)WriteStreamInt32(out, value);
  return out.str();
}

// Fields 2 to 9 of a record, with or without the link text.
std::string Fields(const std::string& url, int32_t folder, bool page, const std::string* link_text,
                   uint32_t colour) {
  // The order is address, thumbnail address, page text, folder number, file prefix, page flag,
  // link text, colour. A null link_text leaves that field out altogether, which version 1 needs;
  // it does not write an empty string.
  return String(url) + String("") + String("text") + Int(folder) + String("") +
         std::string(1, page ? 1 : 0) + (link_text ? String(*link_text) : "") +
         Int(static_cast<int32_t>(colour));
}

TEST_F(NodeListTest, OlderVersionsReadAsTheirLayoutSays) {
  const std::string text = "link";
  struct Case {
    int version;
    std::string bytes;
    std::string link_text;
  };
  // The Int(0) after the fields is the size of an absent thumbnail. In the counted versions a
  // second Int(0) says that the page has no children. In version 6 one zero byte ends the page's
  // children and another ends the root's list.
  const Case cases[] = {
      // Version 1: a count, records without marker and without link text.
      {1, Int(1) + Fields("http://a.test/1.html", 3, true, nullptr, kStateLoaded) + Int(0) + Int(0),
       ""},
      // Version 5: a count, records without marker, with link text.
      {5, Int(1) + Fields("http://a.test/1.html", 3, true, &text, kStateLoaded) + Int(0) + Int(0),
       "link"},
      // Version 6: markers.
      {6, std::string(1, 1) + Fields("http://a.test/1.html", 3, true, &text, kStateLoaded) + Int(0) +
              std::string(1, 0) + std::string(1, 0),
       "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    copy_tree.ClearTree();
    std::istringstream in(c.bytes);
    ASSERT_TRUE(ReadNodeList(*copy_root, in, c.version));
    ASSERT_EQ(copy_root->ChildCount(), 1u);
    TWinHTTP* page = copy_root->FirstChild();
    EXPECT_EQ(page->Url, "http://a.test/1.html");
    EXPECT_EQ(page->FolderNumber, 3);
    EXPECT_EQ(page->LinkText, c.link_text);
    EXPECT_EQ(page->PageText, "text");
    EXPECT_EQ(page->Colour, kStateLoaded);
    EXPECT_EQ(page->ChildCount(), 0u);
    // Reaching the end exactly shows that no field was skipped or read twice; a wrong layout could
    // leave bytes behind even when the page looks right.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
  }
}

TEST_F(NodeListTest, DamagedListsFailCleanly) {
  BuildSample();
  std::stringstream stream;
  ASSERT_TRUE(WriteNodeList(*root, stream));
  const std::string whole = stream.str();
  // Cut at every offset: false, never a crash, what was built stays.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A failed read may leave nodes behind, so the copy is emptied before the next attempt.
    copy_tree.ClearTree();
    std::istringstream in(whole.substr(0, cut));
    EXPECT_FALSE(ReadNodeList(*copy_root, in, 8));
  }
  // The huge count has no records after it, and the forged size promises 0x7FFFFFF0 bytes where
  // three follow. The reader must answer false to both, as to a negative count.
  const struct {
    const char* name;
    std::string bytes;
    int version;
  } cases[] = {
      {"huge count", Int(0x7FFFFFFF), 5},
      {"negative count", Int(-1), 5},
      {"forged thumbnail size",
       std::string(1, 1) + String("u") + String("t.jpg") + String("") + Int(0) + String("") +
           std::string(1, 1) + String("") + Int(0) + Int(0x7FFFFFF0) + "abc",
       8},
      {"nesting bomb", [] {
         std::string bytes;
         // Each round opens a record with marker 1 and no zero marker ever closes a list, so every
         // record becomes a child of the one before it, 1000 levels deep.
         for (int i = 0; i < 1000; ++i) {
           bytes += std::string(1, 1) + String("u") + String("") + String("") + Int(0) + String("") +
                    std::string(1, 1) + String("") + Int(0) + Int(0);
         }
         return bytes;
       }(),
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    copy_tree.ClearTree();
    std::istringstream in(c.bytes);
    EXPECT_FALSE(ReadNodeList(*copy_root, in, c.version));
  }
}

}  // namespace
}  // namespace glanoir
