/*
 * Checks how decoded pictures are kept within a byte budget and how node thumbnails use that
 * store. The cache tests add encoded sources by key and ask for pictures, reading the decode and
 * held counters to tell a reuse from a fresh decode. The node tests build a small tree of root,
 * page and images whose thumbnails use the tree's cache. A thumbnail is given bytes or pixels
 * first, then asked for its size, source or picture, and the last test carries two of them through
 * a hunt file into a second tree.
 */
#include "engine/thumbnails.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/huntfile.h"
#include "engine/huntsettings.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::TempDir;

// A smooth picture whose colours depend on the seed, so that two seeds never decode alike.
Bitmap24 Smooth(int width, int height, int seed) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The outer channels run from 0 to just under 200: at x = 99 of 100 the first is 198. The
      // middle one is seed * 40, so seeds 0 to 5 give 0 to 200, while seed 7 would wrap from 280
      // to 24.
      picture.SetPixel(x, y,
                       {static_cast<uint8_t>(x * 200 / width), static_cast<uint8_t>(seed * 40),
                        static_cast<uint8_t>(y * 200 / height)});
    }
  }
  return picture;
}

// Reports an encoding failure with EXPECT, since ASSERT needs a function returning void, and still
// returns the bytes it has. The move is written out because bytes is a member: a plain return
// would copy it.
std::vector<uint8_t> Encoded(PictureFormat format, const Bitmap24& picture) {
  EncodeResult encoded = EncodePicture(format, picture);
  EXPECT_TRUE(encoded) << encoded.error;
  return std::move(encoded.bytes);
}

// The shown size is the size of the bytes, which is why as_shown may be true. If the 100 by 100
// picture changes, shown and kPictureBytes must follow.
std::shared_ptr<const ThumbnailSource> JpegSource(int seed) {
  auto source = std::make_shared<ThumbnailSource>();
  source->bytes = Encoded(PictureFormat::kJpeg, Smooth(100, 100, seed));
  source->format = PictureFormat::kJpeg;
  source->shown = {100, 100};
  source->as_shown = true;
  return source;
}

constexpr size_t kPictureBytes = 100 * 100 * 3;

TEST(ThumbnailCacheTest, EvictsTheLeastRecentlyShownAndDecodesThemAgainAlike) {
  // 75,000 bytes: two decoded pictures take 60,000 and fit, a third would make 90,000.
  ThumbnailCache cache(kPictureBytes * 5 / 2);  // room for two
  std::vector<ThumbnailCache::Key> keys;
  std::vector<Bitmap24> first;
  for (int i = 0; i < 4; ++i) {
    keys.push_back(cache.Add(JpegSource(i)));
    const std::shared_ptr<const Bitmap24> picture = cache.Picture(keys.back());
    ASSERT_NE(picture, nullptr);
    // Copies the pixels, so that they can still be compared once the cache has dropped this
    // picture.
    first.push_back(*picture);
    EXPECT_LE(cache.HeldBytes(), cache.Budget());
  }
  EXPECT_EQ(cache.Decodes(), 4u);
  EXPECT_EQ(cache.HeldCount(), 2u);
  EXPECT_NE(first[0], first[1]);

  // Held: 2 and 3. Showing 3, then 2, makes 3 the oldest: showing 0 again evicts it.
  const std::shared_ptr<const Bitmap24> kept = cache.Picture(keys[3]);
  EXPECT_NE(cache.Picture(keys[2]), nullptr);
  EXPECT_EQ(cache.Decodes(), 4u) << "held pictures are not decoded again";
  const std::shared_ptr<const Bitmap24> again = cache.Picture(keys[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(cache.Decodes(), 5u);
  EXPECT_EQ(*again, first[0]) << "decoded again from its bytes to the same pixels";
  EXPECT_NE(cache.Picture(keys[2]), nullptr);
  EXPECT_EQ(cache.Decodes(), 5u) << "2 was shown more recently than 3";
  EXPECT_EQ(*kept, first[3]) << "a picture handed out stays whole after its eviction";
  (void)cache.Picture(keys[3]);
  EXPECT_EQ(cache.Decodes(), 6u);
  EXPECT_EQ(cache.HeldCount(), 2u);

  // A smaller budget lets go of all but the most recent; removed keys give nothing.
  cache.SetBudget(1);
  // A picture of 30,000 bytes is still held against a budget of one byte, because the latest one
  // shown stays even when it alone exceeds the budget. That one is 3, so removing its key empties
  // the cache.
  EXPECT_EQ(cache.HeldCount(), 1u);
  cache.Remove(keys[3]);
  EXPECT_EQ(cache.HeldCount(), 0u);
  EXPECT_EQ(cache.HeldBytes(), 0u);
  EXPECT_EQ(cache.Picture(keys[3]), nullptr);
}

TEST(ThumbnailCacheTest, BytesThatDoNotDecodeAreTriedOnce) {
  ThumbnailCache cache;
  auto source = std::make_shared<ThumbnailSource>();
  source->bytes = {0xFF, 0xD8, 0xFF, 0x00, 0x12};
  const ThumbnailCache::Key key = cache.Add(source);
  // A failure counts as a decode and is remembered for the key: the second request gives null
  // without another attempt.
  EXPECT_EQ(cache.Picture(key), nullptr);
  EXPECT_EQ(cache.Picture(key), nullptr);
  EXPECT_EQ(cache.Decodes(), 1u);
}

// Workers decode while the window paints: every thread sees its own key's pixels, and
// the budget holds at the end.
TEST(ThumbnailCacheTest, ThreadsShareOneBudget) {
  ThumbnailCache cache(kPictureBytes * 2);
  constexpr int kKeys = 6;
  std::vector<ThumbnailCache::Key> keys;
  std::vector<Bitmap24> expected;
  for (int i = 0; i < kKeys; ++i) {
    keys.push_back(cache.Add(JpegSource(i)));
    expected.push_back(*cache.Picture(keys.back()));
  }
  std::vector<std::thread> threads;
  // One counter for each thread: a thread writes its own element alone, so the vector needs no
  // lock.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        // 7 leaves 1 modulo 6, so a thread moves on one key a round, starting at key t: thread 1
        // asks for 1, 2, 3, 4, 5, 0. Six keys with room for two force evictions while other
        // threads ask.
        const int i = (round * 7 + t) % kKeys;
        const std::shared_ptr<const Bitmap24> picture = cache.Picture(keys[i]);
        if (picture == nullptr || *picture != expected[i]) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
  EXPECT_LE(cache.HeldBytes(), cache.Budget());
}

class NodeThumbnailTest : public ::testing::Test {
 protected:
  NodeThumbnailTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    root = &tree.MakeRoot();
    page = TWinHTTP::Create(*root, 0, "", true, "", "http://a.test/g.html");
  }
  TWinHTTP* Image(const std::string& thumbnail) {
    return TWinHTTP::Create(*page, 0, "", false, "http://a.test/" + thumbnail,
                            "http://a.test/big.jpg");
  }

  TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  // Comes after settings, lock and hold because members are built in this order and destroyed in
  // reverse: the tree is built and torn down while the lock is held and its settings exist.
  HuntTree tree;
  TWinHTTP* root;
  TWinHTTP* page;
};

// A freshly loaded thumbnail larger than the tile box is kept reduced, encoded in its own
// format; one that fits keeps its very bytes.
TEST_F(NodeThumbnailTest, LoadKeepsLargePicturesReducedAndSmallOnesAsTheyCame) {
  struct Case {
    PictureFormat format;
    PictureSize whole, shown;
  };
  // The longer side is brought to 256 and the other scaled and rounded: 1600 * 256 / 2400 = 170.7
  // gives 171, and 300 * 256 / 900 = 85.3 gives 85. A picture of exactly 256 by 256 fits already.
  const Case cases[] = {
      {PictureFormat::kJpeg, {120, 90}, {120, 90}},
      {PictureFormat::kJpeg, {2400, 1600}, {256, 171}},
      {PictureFormat::kGif, {700, 350}, {256, 128}},
      {PictureFormat::kBmp, {300, 900}, {85, 256}},
      {PictureFormat::kBmp, {256, 256}, {256, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.whole.width) + "x" + std::to_string(c.whole.height));
    const std::vector<uint8_t> bytes = Encoded(c.format, Smooth(c.whole.width, c.whole.height, 1));
    TWinHTTP* image = Image("t.x");
    ASSERT_TRUE(image->Thumbnail.Load(tree.Thumbnails(), bytes, c.format));
    EXPECT_EQ(image->Thumbnail.Width(), c.shown.width);
    EXPECT_EQ(image->Thumbnail.Height(), c.shown.height);
    const ThumbnailSource* source = image->Thumbnail.Source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->format, c.format);
    EXPECT_TRUE(source->as_shown);
    EXPECT_EQ(PictureSizeOf(c.format, source->bytes), c.shown) << "the bytes are the shown size";
    if (c.shown == c.whole) {
      EXPECT_EQ(source->bytes, bytes) << "kept as they came";
    }
    const std::shared_ptr<const Bitmap24> picture = image->Thumbnail.Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), c.shown.width);
    EXPECT_EQ(picture->Height(), c.shown.height);
  }
}

TEST_F(NodeThumbnailTest, DestroyingANodeDropsItsPictureFromTheCache) {
  TWinHTTP* image = Image("t.bmp");
  ASSERT_TRUE(
      image->Thumbnail.SetPicture(tree.Thumbnails(), Smooth(40, 30, 2), PictureFormat::kBmp));
  ASSERT_NE(image->Thumbnail.Picture(), nullptr);
  // Taken while the node exists. ClearTree destroys the node, after which image must not be
  // touched, but the ref may still be asked and gives null.
  const ThumbnailRef ref = image->Thumbnail.Ref();
  EXPECT_EQ(tree.Thumbnails()->HeldCount(), 1u);
  tree.ClearTree();
  EXPECT_EQ(tree.Thumbnails()->HeldCount(), 0u);
  EXPECT_EQ(tree.Thumbnails()->HeldBytes(), 0u);
  EXPECT_EQ(ref.Picture(), nullptr) << "a tile that outlives its node shows nothing";
}

// Old hunt files hold thumbnails of any size. Reading one decodes nothing; saving it
// again stores the thumbnail as shown.
TEST_F(NodeThumbnailTest, AHuntFileStoresTheThumbnailAsShownAndIsReadWithoutDecoding) {
  const std::vector<uint8_t> huge = Encoded(PictureFormat::kJpeg, Smooth(3000, 2000, 3));
  TWinHTTP* from_file = Image("huge.jpg");
  // SetBytes keeps the large source and works out the shown size alone: 2000 * 256 / 3000 = 170.7,
  // so 171. The reduction is left to the writing below, whereas Load reduces at once.
  ASSERT_TRUE(from_file->Thumbnail.SetBytes(tree.Thumbnails(), huge, PictureFormat::kJpeg));
  EXPECT_EQ(from_file->Thumbnail.Width(), 256);
  EXPECT_EQ(from_file->Thumbnail.Height(), 171);
  EXPECT_EQ(tree.Thumbnails()->Decodes(), 0u) << "the size came from the headers";
  TWinHTTP* loaded = Image("loaded.gif");
  ASSERT_TRUE(loaded->Thumbnail.Load(
      tree.Thumbnails(), Encoded(PictureFormat::kGif, Smooth(900, 300, 4)), PictureFormat::kGif));

  std::stringstream stream;
  ASSERT_TRUE(WriteNodeList(*root, stream));
  EXPECT_LT(stream.str().size(), huge.size() / 4) << "the huge thumbnail was not stored whole";

  HuntSettings copy_settings;
  TempDir copy_dir;
  copy_settings.destination_folder = copy_dir.Path();
  // Has its own cache, so its counters show the reading alone and not what writing the first tree
  // may have decoded.
  HuntTree copy(copy_settings, lock);
  TWinHTTP& copy_root = copy.MakeRoot();
  ASSERT_TRUE(ReadNodeList(copy_root, stream, kHuntFileVersion));
  EXPECT_EQ(copy.Thumbnails()->Decodes(), 0u) << "reading decodes no thumbnail";
  EXPECT_EQ(copy.Thumbnails()->HeldCount(), 0u);
  const TWinHTTP* copy_huge = copy_root.FirstChild()->FirstChild();
  const TWinHTTP* copy_loaded = copy_huge->NextSibling();
  ASSERT_TRUE(copy_huge->Thumbnail.Has());
  ASSERT_TRUE(copy_loaded->Thumbnail.Has());
  EXPECT_EQ(PictureSizeOf(PictureFormat::kJpeg, copy_huge->Thumbnail.Source()->bytes),
            (PictureSize{256, 171}));
  EXPECT_EQ(PictureSizeOf(PictureFormat::kGif, copy_loaded->Thumbnail.Source()->bytes),
            (PictureSize{256, 85}));
  // Load had reduced this one from 900 by 300 to 256 by 85, so the writer could pass its bytes on
  // without encoding them again.
  EXPECT_EQ(copy_loaded->Thumbnail.Source()->bytes, loaded->Thumbnail.Source()->bytes)
      << "bytes already as shown are stored as they are";
  EXPECT_TRUE(copy_huge->Thumbnail.Source()->as_shown);
}

}  // namespace
}  // namespace glanoir
