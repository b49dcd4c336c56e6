/*
 * Checks what observers are told when collections, sets and items are destroyed, and in which
 * order. A recorder subscribes itself when built, turns each announcement into a line of text
 * while the object can still be read, and unsubscribes when destroyed. Subscribing names no
 * collection, so a recorder hears of whatever dies during its lifetime. The tests build a small
 * collection, destroy all or part of it, and compare the recorded lines.
 */
#include "collections/destruction.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collection.h"

namespace glanoir {
namespace {

// Notes each announcement with what the object still showed at that moment.
class Recorder final : public DestructionObserver {
 public:
  Recorder() { SubscribeDestruction(*this); }
  ~Recorder() override { UnsubscribeDestruction(*this); }
  void CollectionGoing(TCollec& collec) noexcept override {
    log.push_back("collection " + collec.Root + " sets " + std::to_string(collec.Count()));
    // Empty unless a test sets it; calling an empty std::function throws, and a throw out of this
    // noexcept method would end the program.
    if (on_collection) on_collection();
  }
  void SetGoing(TSerie& set) noexcept override {
    log.push_back("set " + set.Prefix + " items " + std::to_string(set.Count()) +
                  (set.Collection() != nullptr ? " linked" : " free"));
  }
  void ItemGoing(TSerieItem& item) noexcept override {
    log.push_back("item " + item.FileName + (item.Set() != nullptr ? " linked" : " free"));
  }
  std::vector<std::string> log;
  std::function<void()> on_collection;
};

std::unique_ptr<TCollec> TwoSets() {
  auto collec = std::make_unique<TCollec>();
  collec->Root = "/nowhere";
  for (const char* prefix : {"a", "b"}) {
    TSerie* set = collec->Adopt(std::make_unique<TSerie>("", prefix));
    (void)set->Adopt(std::make_unique<TSerieItem>(std::string(prefix) + "1.jpg", 1, nullptr));
  }
  return collec;
}

TEST(DestructionTest, EachObjectIsAnnouncedWholeBeforeWhatItOwns) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<TCollec>&)> destroy;
    std::vector<std::string> log;
  };
  // A detached object dies at the end of its statement since nobody keeps it. It is already out of
  // its owner, hence "free", while the item of a detached set still has its set, hence "linked".
  const Case cases[] = {
      {"collection",
       [](std::unique_ptr<TCollec>& c) { c.reset(); },
       {"collection /nowhere sets 2", "set a items 1 linked", "item a1.jpg linked",
        "set b items 1 linked", "item b1.jpg linked"}},
      {"set taken out first",
       [](std::unique_ptr<TCollec>& c) { (void)DblCollection2::Detach(c->FirstSet()); },
       {"set a items 1 free", "item a1.jpg linked"}},
      {"item taken out first",
       [](std::unique_ptr<TCollec>& c) {
         (void)DblCollection2::Detach(c->FirstSet()->FirstItem());
       },
       {"item a1.jpg free"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto collec = TwoSets();
    Recorder recorder;
    c.destroy(collec);
    EXPECT_EQ(recorder.log, c.log);
  }
}

TEST(DestructionTest, AnObserverThatLeavesWhileToldStopsHearing) {
  auto collec = TwoSets();
  Recorder first;
  auto second = std::make_unique<Recorder>();
  // The first observer unsubscribes the second as soon as the collection goes.
  first.on_collection = [&] { UnsubscribeDestruction(*second); };
  // Subscribed after the second, so its full log shows that a removal in mid-announcement skips
  // nobody further on.
  Recorder third;
  collec.reset();
  EXPECT_EQ(first.log.size(), 5u);
  EXPECT_TRUE(second->log.empty());
  EXPECT_EQ(third.log, first.log);
  // Subscribing twice tells once.
  SubscribeDestruction(first);
  first.log.clear();
  // The second has already left, so its destructor unsubscribes it once more, which must leave the
  // first subscribed.
  second.reset();
  { TSerieItem other("y.jpg", 1, nullptr); }
  EXPECT_EQ(first.log, (std::vector<std::string>{"item y.jpg free"}));
}

}  // namespace
}  // namespace glanoir
