// FindSimilar over its index: the same match as a walk of the collection one pair at a time,
// whatever the number of threads, and never a match made from a signature that changed or
// an item that left.
#include "collections/similarsearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collections/collectionindex.h"
#include "collections/serie.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"
#include "tests/similarity/signature_samples.h"

namespace glanoir {
namespace {

using signaturetest::Channel;
using signaturetest::ConstantChannel;
using signaturetest::MakeSignature;
using signaturetest::RandomChannel;
using signaturetest::WithCoefficient;
using testing::TempDir;

// FindSimilar as a walk of the collection, one pair at a time through CorrelateItems, the
// bar rising with each better score.
SimilarMatch WalkOneByOne(TCollec& collec, TSerieItem& item, double threshold) {
  // This slow walk is the reference the indexed search is measured against, so it keeps no state
  // from one call to the next and looks at the signatures as they are now.
  SimilarMatch best;
  EnsureSignature(item);
  // A uniform signature scores 1.0 with anything, so such a probe would match the first item it
  // met. It is answered with no match.
  if (item.Signature.Empty() || item.Signature.IsUniform()) return best;
  double bar = threshold;
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      // Compared by address, so only the probe itself is skipped; a different item with an equal
      // signature can still match.
      if (q == &item) continue;
      EnsureSignature(*q);
      if (q->Signature.IsUniform()) continue;
      const double score = CorrelateItems(*q, item, bar);
      // Strictly greater, so the first of equal scores in stored order wins. From a bar of 0.9,
      // scores of 0.95, 0.98 and 0.93 raise it to 0.95 and then 0.98, and the last is refused.
      if (score > bar) {
        best = {q, score};
        bar = score;
      }
    }
  }
  return best;
}

// Signatures of every relation to one picture.
class Pictures {
 public:
  // The seed is fixed, so each new object starts from the same picture and gives the same sequence
  // for the same calls.
  Pictures() : random_(5) {
    for (Channel& channel : picture_) channel = RandomChannel(random_);
  }
  [[nodiscard]] TBmp Picture() const {
    return MakeSignature(picture_[0], picture_[1], picture_[2]);
  }
  // Each channel's coefficient with the picture's is about `likeness`.
  [[nodiscard]] TBmp Like(double likeness) {
    // Fresh noise is drawn at each call, so two pictures of the same likeness differ from each
    // other. Picture(), by contrast, returns the same signature each time.
    Channel like[3];
    for (int c = 0; c < 3; ++c)
      like[c] = WithCoefficient(picture_[c], RandomChannel(random_), likeness);
    return MakeSignature(like[0], like[1], like[2]);
  }
  [[nodiscard]] TBmp Unrelated() {
    return MakeSignature(RandomChannel(random_), RandomChannel(random_), RandomChannel(random_));
  }
  [[nodiscard]] static TBmp Uniform(uint8_t value) {
    return MakeSignature(ConstantChannel(value), ConstantChannel(value), ConstantChannel(value));
  }
  // The first 50 pixels of a signature: TBmp scores it over those pixels only.
  [[nodiscard]] static TBmp Cut(const TBmp& whole) {
    TBmp cut;
    // 150 bytes are 50 pixels of three channels.
    cut.Assign(whole.Bytes().first(150));
    return cut;
  }

 private:
  std::mt19937 random_;
  Channel picture_[3];
};

enum class Kind { kUnrelated, kCopy, kLike, kUniform, kCut, kCutUnrelated };

// Replaces the signature at one position after the collection is filled; likeness matters only for
// kLike.
struct Placed {
  std::size_t position;  // in stored order
  Kind kind;
  double likeness = 0.0;
};

TBmp SignatureOf(Pictures& pictures, Kind kind, double likeness) {
  switch (kind) {
    case Kind::kUnrelated:
      return pictures.Unrelated();
    case Kind::kCopy:
      return pictures.Picture();
    case Kind::kLike:
      return pictures.Like(likeness);
    case Kind::kUniform:
      return Pictures::Uniform(40);
    case Kind::kCut:
      return Pictures::Cut(pictures.Picture());
    case Kind::kCutUnrelated:
      return Pictures::Cut(pictures.Unrelated());
  }
  // Reached only by a value that is not one of the enumerators.
  return {};
}

// A collection of `count` items in sets of `per_set` ("s<k>_" sets, "i<position>.jpg"
// items), all unrelated pictures but those placed.
void Fill(TCollec& collec, Pictures& pictures, std::size_t count, std::size_t per_set,
          const std::vector<Placed>& placed, std::vector<TSerieItem*>& items) {
  TSerie* set = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    // A new set starts at each multiple of per_set. Position 0 is one, so set is never null below.
    // With 100 to a set, position 2500 is the first item of s25_.
    if (i % per_set == 0) {
      set = collec.Adopt(std::make_unique<TSerie>("", "s" + std::to_string(i / per_set) + "_"));
    }
    TSerieItem* item =
        set->Adopt(std::make_unique<TSerieItem>("i" + std::to_string(i) + ".jpg", 1, nullptr));
    item->Signature = pictures.Unrelated();
    // The collection owns the items; this list only lets the tests reach them by their position in
    // stored order.
    items.push_back(item);
  }
  // Done after the filling, so the unrelated pictures at the other positions do not depend on what
  // is placed. A position outside the collection throws from at().
  for (const Placed& p : placed)
    items.at(p.position)->Signature = SignatureOf(pictures, p.kind, p.likeness);
}

// The largest std::size_t, which no position in these small collections can reach.
constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);

struct SearchCase {
  const char* label;
  std::size_t count;
  std::size_t per_set;
  std::vector<Placed> placed;
  double threshold;
  std::size_t expected;                                    // position of the match, or kNoItem
  // When set, the probe is taken from the collection itself, and the search then has to pass it
  // over.
  std::optional<std::size_t> probe_inside = std::nullopt;  // the probe is this item
  Kind probe = Kind::kCopy;                                // otherwise an outside item of this
};

// The positions are spread so that the winner falls in different parts of a divided search. For
// equal scores at 2900, 700 and 1500 the answer is 700, whichever part finishes first. Where a
// uniform signature is placed, its score of 1.0 must not beat a real likeness of 0.95.
const SearchCase kSearchCases[] = {
    {"the best of several near copies, in a later batch",
     3000,
     100,
     {{100, Kind::kLike, 0.95}, {2500, Kind::kLike, 0.98}, {2900, Kind::kLike, 0.93}},
     0.9,
     2500},
    {"equal scores in different shares: the first in stored order",
     3000,
     100,
     {{2900, Kind::kCopy}, {700, Kind::kCopy}, {1500, Kind::kCopy}},
     0.9,
     700},
    {"equal scores side by side", 3000, 100, {{11, Kind::kCopy}, {10, Kind::kCopy}}, 0.9, 10},
    {"a uniform signature never matches though it scores 1.0",
     3000,
     100,
     {{0, Kind::kUniform}, {1999, Kind::kUniform}, {2000, Kind::kLike, 0.95}},
     0.9,
     2000},
    {"nothing above the threshold", 3000, 100, {{5, Kind::kUniform}}, 0.9, kNoItem},
    {"the item itself is passed over",
     3000,
     100,
     {{1200, Kind::kCopy}, {2000, Kind::kCopy}},
     0.9,
     2000,
     1200},
    {"the item alone matches nothing", 3000, 100, {{1200, Kind::kCopy}}, 0.9, kNoItem, 1200},
    {"strictly above: copies at threshold 1", 3000, 100, {{9, Kind::kCopy}}, 1.0, kNoItem},
    {"a cut signature is scored over its pixels",
     3000,
     100,
     {{100, Kind::kLike, 0.95}, {1700, Kind::kCut}, {1800, Kind::kCutUnrelated}},
     0.9,
     1700},
    {"a uniform probe matches nothing",
     3000,
     100,
     {{3, Kind::kUniform}},
     -1.0,
     kNoItem,
     std::nullopt,
     Kind::kUniform},
    {"a cut probe scores nothing against whole signatures",
     3000,
     100,
     {{4, Kind::kCopy}},
     0.0,
     kNoItem,
     std::nullopt,
     Kind::kCut},
    {"below every score, the first item that is not uniform",
     3000,
     100,
     {{0, Kind::kUniform}, {1, Kind::kCutUnrelated}},
     -500.0,
     1,
     std::nullopt,
     Kind::kCut},
    {"a threshold below every score: the best wins",
     3000,
     100,
     {{2999, Kind::kCopy}, {3, Kind::kLike, 0.99}},
     -1.0,
     2999},
    {"sets of one item", 700, 1, {{650, Kind::kCopy}, {20, Kind::kLike, 0.97}}, 0.9, 650},
    {"one large set", 3000, 3000, {{1, Kind::kLike, 0.97}, {2998, Kind::kCopy}}, 0.9, 2998},
    {"a small collection", 40, 7, {{39, Kind::kLike, 0.97}, {38, Kind::kLike, 0.95}}, 0.9, 39},
    {"an empty collection", 0, 1, {}, -1.0, kNoItem},
};

// The last entry leaves the choice of threads to the defaults.
const SearchThreads kThreadChoices[] = {{1, 1}, {2, 1}, {3, 1}, {7, 1}, {}};

// The table, the walk and the search must agree on each case: the walk is checked against the
// table first, and then the search against the walk.
TEST(FindSimilarTest, SameMatchAsAWalkOneByOneOnAnyNumberOfThreads) {
  for (const SearchCase& row : kSearchCases) {
    SCOPED_TRACE(row.label);
    // Made anew for each case, so a case gets the same pictures whatever rows stand before it.
    Pictures pictures;
    TCollec collec("/nowhere");
    std::vector<TSerieItem*> items;
    Fill(collec, pictures, row.count, row.per_set, row.placed, items);
    // An empty set holds nothing and must change nothing.
    collec.Adopt(std::make_unique<TSerie>("", "empty_"));
    // The probe belongs to a separate collection, so the rule that an item never matches itself
    // does not come into play unless the row asks for it.
    TCollec outside("/elsewhere");
    TSerie* probes = outside.Adopt(std::make_unique<TSerie>("", "p"));
    TSerieItem* probe = probes->Adopt(std::make_unique<TSerieItem>("p1.jpg", 1, nullptr));
    probe->Signature = SignatureOf(pictures, row.probe, 0.0);
    // Replaces the outside probe, whose signature is then not used.
    if (row.probe_inside) probe = items.at(*row.probe_inside);

    const SimilarMatch walked = WalkOneByOne(collec, *probe, row.threshold);
    const TSerieItem* expected = row.expected == kNoItem ? nullptr : items.at(row.expected);
    // Stops here if the walk and the table disagree, since comparing the search with a wrong
    // reference would say nothing.
    ASSERT_EQ(walked.item, expected) << "the table's expectation";
    for (const SearchThreads& threads : kThreadChoices) {
      SCOPED_TRACE("threads " + std::to_string(threads.count));
      const SimilarMatch found = FindSimilar(collec, *probe, row.threshold, threads);
      EXPECT_EQ(found.item, walked.item);
      // Exact equality: the search must arrive at the same floating-point value as the walk, not
      // just a near one.
      EXPECT_EQ(found.correlation, walked.correlation);
    }
    // The same search again without the threads argument, as ordinary callers may write it.
    EXPECT_EQ(FindSimilar(collec, *probe, row.threshold).item, walked.item);
  }
}

// Position k of the collection in stored order, or null.
TSerieItem* ItemAtPosition(const TCollec& collec, std::size_t k) {
  for (const TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      // k counts down across the sets. It is compared before it is decremented, so k = 0 returns
      // the first item and k = 2 passes over two.
      if (k-- == 0) return q;
    }
  }
  return nullptr;
}

// Six sets of 100. The three special positions are multiples of 100, so each is the first item of
// a set of its own: kSecond in the second set, kUniformAt in the fourth and kBest in the fifth.
constexpr std::size_t kCount = 600;
constexpr std::size_t kPerSet = 100;
constexpr std::size_t kBest = 400;    // a copy of the probe
// It stands before kBest in stored order, so raising it to an equal score is enough to make it the
// match.
constexpr std::size_t kSecond = 100;  // a near copy
constexpr std::size_t kUniformAt = 300;

// A collection searched once, ready for a change. Its folder holds no file, so that a
// signature computed again is uniform.
struct World {
  World() {
    collec.Root = dir.Path();
    Fill(collec, pictures, kCount, kPerSet,
         {{kBest, Kind::kCopy}, {kSecond, Kind::kLike, 0.97}, {kUniformAt, Kind::kUniform}}, items);
    TSerie* probes = outside.Adopt(std::make_unique<TSerie>("", "p"));
    probe = probes->Adopt(std::make_unique<TSerieItem>("p1.jpg", 1, nullptr));
    // Equal to the signature at kBest, which therefore scores 1.0, while kSecond stays at about
    // 0.97.
    probe->Signature = pictures.Picture();
  }
  // The item gets its signature before it joins, so that only the counts tell.
  static TSerieItem* Append(TSerie& set, const std::string& name, const TBmp& signature) {
    auto item = std::make_unique<TSerieItem>(name, 1, nullptr);
    item->Signature = signature;
    // Ownership passes to the set; the pointer returned is valid as long as the item lives.
    return set.Adopt(std::move(item));
  }
  // Follows the item, not the position: after a move this is its new set. The item must belong to
  // a set, since a detached one has none to return.
  TSerie& SetOf(std::size_t position) { return *items.at(position)->Set(); }

  TempDir dir;
  Pictures pictures;
  TCollec collec;
  TCollec outside{"/elsewhere"};
  TCollec other{"/other"};
  std::vector<TSerieItem*> items;
  TSerieItem* probe = nullptr;
  // Taken out of every collection but kept alive.
  std::vector<std::unique_ptr<TSerieItem>> kept_items;
  // A set kept here still owns its items with their signatures, so a search that went on using it
  // would report the old best score and fail the row.
  std::vector<std::unique_ptr<TSerie>> kept_sets;
};

struct Change {
  const char* label;
  // Makes the change; returns the item the next search must find (or null).
  TSerieItem* (*apply)(World& w);
};

// Each row starts from a collection whose search has just found kBest, and changes one thing that
// could make remembered data stale: a signature, the probe, or the membership of items and sets.
const Change kChanges[] = {
    {"a signature assigned becomes the best",
     [](World& w) {
       // Now equal to the signature at kBest, and found instead of it because position 100 comes
       // before 400.
       w.items[kSecond]->Signature = w.pictures.Picture();
       return w.items[kSecond];
     }},
    {"bytes assigned",
     [](World& w) {
       const TBmp copy = w.pictures.Picture();
       // The same result reached by writing the bytes into the existing signature instead of
       // assigning a whole one.
       w.items[kSecond]->Signature.Assign(copy.Bytes());
       return w.items[kSecond];
     }},
    {"a signature read from a stream",
     [](World& w) {
       std::stringstream bytes;
       // Written and read back through a stream, so the signature must arrive unchanged to score
       // the same as the best.
       EXPECT_TRUE(w.pictures.Picture().Write(bytes));
       EXPECT_TRUE(w.items[kSecond]->Signature.Read(bytes));
       return w.items[kSecond];
     }},
    {"a short read leaves a signature to compute from its missing file (uniform)",
     [](World& w) {
       std::stringstream bytes("short");
       // The failed read does not leave the old signature in force, so the near copy at 0.97 wins.
       EXPECT_FALSE(w.items[kBest]->Signature.Read(bytes));
       return w.items[kSecond];
     }},
    {"a signature dropped is computed again from its missing file (uniform)",
     [](World& w) {
       w.items[kBest]->Signature.Clear();
       return w.items[kSecond];
     }},
    {"signatures loaded from a file",
     [](World& w) {
       const std::string file = w.dir.File("picture.jpg");
       collectiontest::WriteJpeg(file, 9);
       // The probe and one item take their signatures from the same file and so score 1.0. The
       // other items are unrelated to this new picture, including the former best.
       w.probe->Signature.Load(file, TBmp::kSide, TBmp::kSide);
       w.items[kUniformAt]->Signature.Load(file, TBmp::kSide, TBmp::kSide);
       return w.items[kUniformAt];
     }},
    {"the best turns uniform",
     [](World& w) {
       w.items[kBest]->Signature = Pictures::Uniform(7);
       return w.items[kSecond];
     }},
    {"a uniform one turns into the best",
     [](World& w) {
       w.items[kBest]->Signature = w.pictures.Like(0.9);
       w.items[kUniformAt]->Signature = w.pictures.Picture();
       return w.items[kUniformAt];
     }},
    {"the best is cut to another size",
     [](World& w) {
       // The replacement differs in size as well as in content, so anything remembered about the
       // old signature at this place has to be dropped.
       w.items[kBest]->Signature = Pictures::Cut(w.pictures.Unrelated());
       return w.items[kSecond];
     }},
    {"the probe changes",
     [](World& w) {
       // The roles are exchanged: kSecond now scores 1.0 and the former best only about 0.97.
       w.probe->Signature = w.items[kSecond]->Signature.Bmp();
       return w.items[kSecond];
     }},
    {"a probe of the collection changes",
     [](World& w) {
       w.probe = w.items[kSecond];
       // As a member of the collection the probe is passed over, so the search finds kBest at
       // about 0.97. This search also comes before the change, so that there is something to
       // become stale.
       EXPECT_EQ(FindSimilar(w.collec, *w.probe, 0.9).item, w.items[kBest]);
       w.probe->Signature = w.items[kUniformAt]->Signature.Bmp();
       // The cast gives the lambda the return type the table needs. A bare nullptr would make it
       // std::nullptr_t, and the lambda would not convert to the function pointer.
       return static_cast<TSerieItem*>(nullptr);
     }},
    {"every signature changes, several times",
     [](World& w) {
       // The same places change repeatedly without a search in between, so the next search has to
       // take the last value of each.
       for (int round = 0; round < 3; ++round) {
         for (TSerieItem* item : w.items) item->Signature = w.pictures.Unrelated();
       }
       w.items[7]->Signature = w.pictures.Picture();
       return w.items[7];
     }},
    {"a changed one leaves",
     [](World& w) {
       // The item that leaves had just been given the higher score, so a change still waiting to
       // be taken up must not bring it back. The answer is the other one, at about 0.98.
       w.items[kSecond]->Signature = w.pictures.Like(0.99);
       w.items[kBest]->Signature = w.pictures.Like(0.98);
       (void)DblCollection2::Detach(w.items[kSecond]);
       return w.items[kBest];
     }},
    {"the best leaves and goes",
     [](World& w) {
       (void)DblCollection2::Detach(w.items[kBest]);
       return w.items[kSecond];
     }},
    {"the best leaves and stays alive",
     [](World& w) {
       // The item stays valid and still scores 1.0, but it is no longer in the collection and must
       // not be returned.
       w.kept_items.push_back(DblCollection2::Detach(w.items[kBest]));
       return w.items[kSecond];
     }},
    {"an equal one moves before the best",
     [](World& w) {
       // From the last set to the first: the score equals that of kBest, and the new place in
       // stored order decides.
       TSerieItem* equal = w.items[550];
       equal->Signature = w.pictures.Picture();
       (void)w.SetOf(0).Adopt(DblCollection2::Detach(equal));
       return equal;
     }},
    {"an equal one joins an earlier set",
     [](World& w) { return w.Append(w.SetOf(0), "new.jpg", w.pictures.Picture()); }},
    {"every set keeps its count, the best moved after an equal one",
     [](World& w) {
       TSerieItem* equal = w.items[550];
       equal->Signature = w.pictures.Picture();
       // Before the move, kBest at 400 comes ahead of the equal item at 550. The moves below take
       // kBest from the fifth set to the sixth, item 560 from the sixth to the second, and item
       // 102 from the second to the fifth. Each set loses one and gains one, so counts alone
       // cannot reveal the change.
       EXPECT_EQ(FindSimilar(w.collec, *w.probe, 0.9).item, w.items[kBest]);
       (void)w.SetOf(550).Adopt(DblCollection2::Detach(w.items[kBest]));
       (void)w.SetOf(kSecond + 1).Adopt(DblCollection2::Detach(w.items[560]));
       (void)w.SetOf(kBest + 1).Adopt(DblCollection2::Detach(w.items[kSecond + 2]));
       return equal;
     }},
    {"a set replaced by another of as many items",
     [](World& w) {
       // The new set gets as many items as the one removed, so the number of sets and the number
       // of items are the same as before; only the identity of the set tells.
       auto replacement = std::make_unique<TSerie>("", "r_");
       for (std::size_t i = 0; i < kPerSet; ++i) {
         (void)World::Append(*replacement, "r" + std::to_string(i) + ".jpg",
                             w.pictures.Unrelated());
       }
       w.kept_sets.push_back(DblCollection2::Detach(&w.SetOf(kBest)));
       (void)w.collec.Adopt(std::move(replacement));
       return w.items[kSecond];
     }},
    {"the best's set leaves and stays alive",
     [](World& w) {
       w.kept_sets.push_back(DblCollection2::Detach(&w.SetOf(kBest)));
       return w.items[kSecond];
     }},
    {"the best's set goes",
     [](World& w) {
       (void)DblCollection2::Detach(&w.SetOf(kBest));
       return w.items[kSecond];
     }},
    {"a set with a copy joins",
     [](World& w) {
       // The set joins empty and is filled afterwards, so the search has to see both the new set
       // and the items added to it later.
       TSerie* set = w.collec.Adopt(std::make_unique<TSerie>("", "new_"));
       (void)w.Append(*set, "new1.jpg", w.pictures.Like(0.9));
       // Without this the old best, which is earlier in stored order, would win over the equal
       // item added next.
       w.items[kBest]->Signature = Pictures::Uniform(1);
       return w.Append(*set, "new2.jpg", w.pictures.Picture());
     }},
    {"an item searched in another collection comes back changed",
     [](World& w) {
       // Place 0 in both indexes.
       TSerieItem* traveller = w.items[0];
       TSerie* away = w.other.Adopt(std::make_unique<TSerie>("", "a"));
       (void)away->Adopt(DblCollection2::Detach(traveller));
       // Changed while outside its first collection, which therefore has to notice the new
       // signature when the item returns.
       traveller->Signature = w.pictures.Like(0.99);
       // This search makes the other collection take the item into its own index, at the same
       // place 0 it had in the first.
       EXPECT_EQ(FindSimilar(w.other, *w.probe, 0.9).item, traveller);
       (void)w.SetOf(kSecond).Adopt(DblCollection2::Detach(traveller));
       // With the best out of the way, the returned item at about 0.99 must win over the near copy
       // at 0.97.
       w.items[kBest]->Signature = Pictures::Uniform(1);
       return traveller;
     }},
    {"the collection is read again from its index",
     [](World& w) {
       w.collec.IndexPath = w.dir.File("c.idx");
       w.collec.SignatureSize = 10;
       EXPECT_TRUE(WriteIndex(w.collec, nullptr));
       // Made after the index was written, so reading it back must undo this change and make the
       // item at position 400 the best again.
       w.items[kSecond]->Signature = w.pictures.Picture();
       EXPECT_TRUE(ReadIndex(w.collec));
       // Looked up anew by position, because reading the index replaces the collection's contents
       // and the pointers in items no longer serve.
       return ItemAtPosition(w.collec, kBest);
     }},
    {"signatures dropped from the index are computed again from the missing files",
     [](World& w) {
       w.collec.IndexPath = w.dir.File("c.idx");
       EXPECT_TRUE(WriteIndexWithoutSignatures(w.collec, nullptr));
       EXPECT_TRUE(ReadIndex(w.collec));
       // With no image files behind them, all signatures come out uniform, and nothing can match.
       return static_cast<TSerieItem*>(nullptr);
     }},
};

// For each change: search, change, walk, search again. The second search must agree with a walk
// that remembers nothing, on one thread and on three.
TEST(SearchIndexTest, ChangesBetweenSearchesAreSeen) {
  for (const Change& change : kChanges) {
    for (const SearchThreads threads : {SearchThreads{1, 1}, SearchThreads{3, 1}}) {
      SCOPED_TRACE(std::string(change.label) + ", threads " + std::to_string(threads.count));
      // A new collection for each row and each number of threads, since the changes move, destroy
      // and replace items.
      World w;
      collectiontest::ConsoleCapture console;
      // This first search is what gives the index something to remember; without it the row would
      // only test a fresh search.
      ASSERT_EQ(FindSimilar(w.collec, *w.probe, 0.9, threads).item, w.items[kBest]);
      TSerieItem* expected = change.apply(w);
      // The walk comes first and fills in the signatures that were dropped, so the search after it
      // works from the same ones.
      const SimilarMatch walked = WalkOneByOne(w.collec, *w.probe, 0.9);
      EXPECT_EQ(walked.item, expected) << "the row's expectation";
      const SimilarMatch found = FindSimilar(w.collec, *w.probe, 0.9, threads);
      EXPECT_EQ(found.item, walked.item);
      EXPECT_EQ(found.correlation, walked.correlation);
    }
  }
}

}  // namespace
}  // namespace glanoir
