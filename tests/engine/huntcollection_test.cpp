/*
 * Builds small hunt trees in a temporary folder and checks how their images reach collections. One
 * test turns a tree into a new collection and then follows a change of a collection item back to
 * its tree node; the other matches a tree against a listed collection without signatures. Both
 * take the command lock before the tree exists and hold it to the end. Node states and files on
 * disk are set by hand, so nothing is downloaded.
 */
#include "engine/huntcollection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "collections/serie.h"
#include "collections/serieitem.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(MakeCollection, FilesTheStoredImagesOfTheSubtree) {
  TempDir dir;
  HuntSettings settings;
  settings.destination_folder = dir.Path();
  CommandLock lock;
  const CommandLockHold hold(&lock);  // one thread: the tree changes under its lock
  HuntTree tree(settings, lock);
  TWinHTTP& root = tree.MakeRoot();
  TWinHTTP* page = TWinHTTP::Create(root, 0, "", true, "", "http://a.test/g.html");
  page->Colour = kStateLoaded;
  struct Image {
    const char* url;
    uint32_t colour;
    bool file;
    bool binned;
    const char* prefix;
  };
  // The first three rows may be filed. Each later row breaks one condition: gone3 has no file on
  // disk, red4 has a failed state although its file exists, and binned5 is loaded and stored but
  // sits in the bin.
  const Image images[] = {
      {"http://a.test/sea001.jpg", kStateLoaded, true, false, ""},
      {"http://a.test/sea002.jpg", kStateLoaded, true, false, ""},
      {"http://a.test/x7.jpg", kStateLoaded, true, false, "hill"},  // stored as hillx7.jpg
      {"http://a.test/gone3.jpg", kStateLoaded, false, false, ""},
      {"http://a.test/red4.jpg", kStateFailed, true, false, ""},
      {"http://a.test/binned5.jpg", kStateLoaded, true, true, ""},
  };
  std::vector<TWinHTTP*> nodes;
  for (const Image& image : images) {
    TWinHTTP* node = TWinHTTP::Create(*page, 0, "", false, "", image.url);
    node->Colour = image.colour;
    node->FilePrefix = image.prefix;
    // The prefix is already set when the path is asked for, so x7.jpg is written under its
    // prefixed name. The move to the bin follows the write, so the binned image does have a file.
    if (image.file) WriteFile(node->LocalPath(), "picture");
    if (image.binned) tree.MoveToBin(node);
    nodes.push_back(node);
  }
  // Declared before the collection and therefore destroyed after it.
  HuntWebNodes web_nodes;
  std::unique_ptr<TCollec> hunt = MakeCollection(root, &web_nodes);
  std::vector<std::string> filed;
  for (TSerie* set = hunt->FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
    for (TSerieItem* item = set->FirstItem(); item != nullptr; item = TSerie::NextStored(item)) {
      filed.push_back(set->SubFolder + "|" + set->Prefix + "|" + item->FileName + "|" +
                      (item->WebNode != nullptr ? TWinHTTP::OfHandle(*item->WebNode).Url : "-"));
    }
  }
  // A set's prefix is the stored name up to its number, file prefix included: hillx7.jpg goes to
  // set hillx, while its node keeps the address ending in x7.jpg.
  EXPECT_EQ(filed, (std::vector<std::string>{"000|sea|sea001.jpg|http://a.test/sea001.jpg",
                                             "000|sea|sea002.jpg|http://a.test/sea002.jpg",
                                             "000|hillx|hillx7.jpg|http://a.test/x7.jpg"}));
  EXPECT_EQ(hunt->Root, dir.Path());

  // A collection that moves the file tells the node.
  TSerieItem* first = hunt->FirstSet()->FirstItem();
  MarkDuplicate(*first, kStateCopy, "/collections/sea/sea010.jpg");
  EXPECT_EQ(nodes[0]->Colour, kStateCopy);
  EXPECT_EQ(nodes[0]->Url, "/collections/sea/sea010.jpg");
}

TEST(MatchHunt, SkipsACollectionWithoutSignatures) {
  TempDir dir;
  HuntSettings settings;
  settings.destination_folder = dir.File("hunt");
  std::filesystem::create_directories(dir.File("hunt"));
  std::filesystem::create_directories(dir.File("coll/sea"));
  CommandLock lock;
  const CommandLockHold hold(&lock);  // one thread: the tree changes under its lock
  HuntTree tree(settings, lock);
  TWinHTTP& root = tree.MakeRoot();
  TWinHTTP* page = TWinHTTP::Create(root, 0, "", true, "", "http://a.test/g.html");
  TWinHTTP* image = TWinHTTP::Create(*page, 0, "", false, "", "http://a.test/sea1.jpg");
  image->Colour = kStateLoaded;
  WriteFile(image->LocalPath(), "picture");
  WriteFile(dir.File("coll/sea/sea1.jpg"), "picture");  // the same bytes
  TCollec listed(dir.File("coll"));
  (void)AddFile(listed, "sea", "sea1.jpg", 7, nullptr);
  // Guards the premise of the test: with signatures present, the skip below would prove nothing.
  ASSERT_EQ(listed.SignatureSize, 0);
  std::vector<TCollec*> skipped;
  // Skipping a collection is not a failure: the callback hears of it and the result is still true.
  EXPECT_TRUE(MatchHunt(root, {&listed}, 10, 0, [&](TCollec& c) { skipped.push_back(&c); }));
  EXPECT_EQ(skipped, std::vector<TCollec*>{&listed}) << "even the exact search needs signatures";
  EXPECT_EQ(image->Colour, kStateLoaded);
  EXPECT_EQ(testing::ReadFile(image->LocalPath()), "picture");
}

}  // namespace
}  // namespace glanoir
