// Windows learn of every collection, set and item that goes, whoever destroys it.
#include "collections/destruction.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/setops.h"

namespace glanoir {
namespace {

// Writes down what goes, with the name of its set or file, and checks that it is still
// whole (linked where it was) when told.
class Recorder : public DestructionObserver {
 public:
  // The observer list refers to this object itself, so it has to leave the list before it dies;
  // the destructor sees to that.
  Recorder() { SubscribeDestruction(*this); }
  ~Recorder() override { UnsubscribeDestruction(*this); }
  void CollectionGoing(TCollec& collec) noexcept override { told.push_back("collection " + collec.Root); }
  void SetGoing(TSerie& set) noexcept override {
    // The suffix records whether the set still hangs in its collection at the moment of the call,
    // which tells a set destroyed in place from one taken out first.
    told.push_back("set " + set.Prefix + (set.Collection() != nullptr ? " (linked)" : ""));
  }
  void ItemGoing(TSerieItem& item) noexcept override {
    told.push_back("item " + item.FileName + (item.Set() != nullptr ? " (linked)" : ""));
    // Leaves the list from inside a notification, while the other observers may still be waiting
    // for the same call. The destructor then unsubscribes a second time.
    if (leave_on_first_item) UnsubscribeDestruction(*this);
  }
  std::vector<std::string> told;
  bool leave_on_first_item = false;
};

// Set a holds a1.jpg and a2.jpg, set b only b1.jpg. Destroying the whole collection thus gives six
// notices: one collection, two sets and three items.
std::unique_ptr<TCollec> TwoSets() {
  auto collec = std::make_unique<TCollec>("/root");
  TSerie* a = collec->Adopt(std::make_unique<TSerie>("", "a"));
  a->Adopt(std::make_unique<TSerieItem>("a1.jpg", 1, nullptr));
  a->Adopt(std::make_unique<TSerieItem>("a2.jpg", 1, nullptr));
  TSerie* b = collec->Adopt(std::make_unique<TSerie>("", "b"));
  b->Adopt(std::make_unique<TSerieItem>("b1.jpg", 1, nullptr));
  return collec;
}

using Told = std::vector<std::string>;

// Each row destroys something in its own way and lists the exact notices in order. Detach hands
// over ownership and the result is dropped at once, so the object dies already unlinked and shows
// no "(linked)". The items of a detached set still do, because they hang in that set.
TEST(DestructionOrder, EveryDestructionIsToldWhileTheObjectIsWhole) {
  struct Row {
    const char* what;
    void (*destroy)(std::unique_ptr<TCollec>&);
    Told told;
  };
  const std::vector<Row> rows = {
      {"one item",
       [](std::unique_ptr<TCollec>& c) { (void)TSerie::Detach(c->FirstSet()->FirstItem()); },
       {"item a1.jpg"}},
      {"the items of a set cleared",
       [](std::unique_ptr<TCollec>& c) { c->FirstSet()->Clear(); },
       {"item a1.jpg (linked)", "item a2.jpg (linked)"}},
      {"a set taken out, before its items",
       [](std::unique_ptr<TCollec>& c) { (void)TCollec::Detach(c->FirstSet()); },
       {"set a", "item a1.jpg (linked)", "item a2.jpg (linked)"}},
      {"the collection, then its sets and items",
       [](std::unique_ptr<TCollec>& c) { c.reset(); },
       {"collection /root", "set a (linked)", "item a1.jpg (linked)", "item a2.jpg (linked)",
        "set b (linked)", "item b1.jpg (linked)"}},
      {"an unannounced delete of an image (and of its emptied set)",
       [](std::unique_ptr<TCollec>& c) {
         // The second set has a single image, so deleting it empties the set, and the set must go
         // right after the item.
         TSerie* b = TCollec::NextStored(c->FirstSet());
         (void)DeleteImage(*b->FirstItem());
       },
       {"item b1.jpg", "set b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<TCollec> collec = TwoSets();
    // Declared after the collection and so destroyed before it: what is left of the collection
    // goes when nobody records any more.
    Recorder recorder;
    row.destroy(collec);
    EXPECT_EQ(recorder.told, row.told);
  }
}

// Both recorders hear of the collection, its first set and a1.jpg. The first one then leaves and
// must stay at three notices, while the other must miss nothing although the list changed in the
// middle of a call.
TEST(DestructionOrder, AnObserverThatLeavesDuringACallIsNotCalledAgain) {
  std::unique_ptr<TCollec> collec = TwoSets();
  Recorder leaving;
  leaving.leave_on_first_item = true;
  Recorder staying;
  collec.reset();
  EXPECT_EQ(leaving.told, (Told{"collection /root", "set a (linked)", "item a1.jpg (linked)"}));
  EXPECT_EQ(staying.told.size(), 6u);
}

}  // namespace
}  // namespace glanoir
