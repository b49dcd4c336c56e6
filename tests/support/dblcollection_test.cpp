/*
 * Exercises two doubly linked lists whose heads own their members: in one the nodes are fields of
 * an object, in the other the members derive from the node class. Two adapters give both the same
 * static functions, so the typed tests run once for each kind, and the later tests cover what only
 * one kind offers. Forest makes nodes by name and tracks who owns them, while a log records the
 * order of destruction. Code that changes the lists without going through Forest must call Settle
 * before relying on its ownership records.
 */
#include "support/dblcollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"

namespace glanoir {

// The lists keep their count right by construction; only memory corruption could make a
// head count no members while one still points at it. This puts a head in that state.
struct DblCollectionTestPeer {
  // Only the count changes; the links between head and members stay intact, so the list can still
  // be walked both ways.
  template <class T>
  static void ZeroCount(DblCollection<T>& head) {
    head.count_ = 0;
  }
  static void ZeroCount(DblCollection2& head) { head.count_ = 0; }
};

namespace {

using Log = std::vector<std::string>;

// Shaped like a hunt-tree node: one node for its place and children, one for a bin.
class Web {
 public:
  Web(std::string name, Log* destroyed) : name_(std::move(name)), destroyed_(destroyed) {}
  // Destructors are noexcept by default, and the throw below would then end the program instead of
  // reaching Clear.
  ~Web() noexcept(false) {
    base.Clear();  // children go first, as the hunt tree's nodes do
    destroyed_->push_back(name_);
    // The name is logged before the throw, so a failed destruction still shows in the log. C++
    // goes on to destroy the fields, including both list nodes, even when the body throws.
    if (throws_) throw std::runtime_error("cannot destroy " + name_);
  }
  // Both nodes are built with this object's address, and a copy would carry nodes that stand for
  // the original.
  Web(const Web&) = delete;
  Web& operator=(const Web&) = delete;

  [[nodiscard]] const std::string& Name() const { return name_; }
  void ThrowOnDestroy() { throws_ = true; }

  // Each node is told which object it stands for, so a walk through a list yields Web pointers and
  // not nodes.
  DblCollection<Web> base{this};
  DblCollection<Web> bin_link{this};

 private:
  std::string name_;
  Log* destroyed_;
  bool throws_ = false;
};

// Shaped like a collection, a set or an image file.
class Item : public DblCollection2 {
 public:
  Item(std::string name, Log* destroyed) : name_(std::move(name)), destroyed_(destroyed) {}
  // An override may not promise less than the function it overrides, so the base destructor has to
  // allow exceptions as well.
  ~Item() noexcept(false) override {
    // The name is logged before the base destructor destroys the members, so here a head comes
    // before its members in the log, the reverse of Web.
    destroyed_->push_back(name_);
    // Runs while the base part is still whole, so the hook can look at the links of the item being
    // destroyed.
    if (on_destroy_) on_destroy_(*this);
    if (throws_) throw std::runtime_error("cannot destroy " + name_);
  }

  [[nodiscard]] const std::string& Name() const { return name_; }
  void ThrowOnDestroy() { throws_ = true; }
  void OnDestroy(std::function<void(const DblCollection2&)> hook) { on_destroy_ = std::move(hook); }

 private:
  std::string name_;
  Log* destroyed_;
  bool throws_ = false;
  std::function<void(const DblCollection2&)> on_destroy_;
};

// One face over both list types, so that the behaviour they share is tested once.
struct WebLists {
  using Node = Web;
  static constexpr bool kReportsInRed = true;
  static bool Append(Web& head, Web* node) {
    // A null node is passed on as a null list node; taking the address of a field through a null
    // pointer would be undefined.
    return head.base.Append(node != nullptr ? &node->base : nullptr);
  }
  static void Unlink(Web& node) { node.base.Unlink(); }
  static void Clear(Web& head) { head.base.Clear(); }
  static Web* First(const Web& head) { return head.base.First(); }
  static Web* Last(const Web& head) { return head.base.Last(); }
  static Web* Next(const Web& node) { return node.base.Next(); }
  static Web* Prev(const Web& node) { return node.base.Prev(); }
  static Web* Parent(const Web& node) { return node.base.Parent(); }
  static size_t Count(const Web& head) { return head.base.Count(); }
  static void ZeroCount(Web& head) { DblCollectionTestPeer::ZeroCount(head.base); }
};

struct ItemLists {
  using Node = Item;
  static constexpr bool kReportsInRed = false;
  static bool Append(Item& head, Item* node) {
    // DblCollection2::Append returns the former last member, which is null for a first append too,
    // so only a change in the count tells success from refusal.
    const size_t before = head.Count();
    head.Append(node);
    return head.Count() != before;
  }
  static void Unlink(Item& node) { node.Unlink(); }
  static void Clear(Item& head) { head.Clear(); }
  // The list hands out base pointers. The cast holds because the members in these tests are Items.
  static Item* First(const Item& head) { return static_cast<Item*>(head.First()); }
  static Item* Last(const Item& head) { return static_cast<Item*>(head.Last()); }
  static Item* Next(const Item& node) { return static_cast<Item*>(node.Next()); }
  static Item* Prev(const Item& node) { return static_cast<Item*>(node.Prev()); }
  static Item* Parent(const Item& node) { return static_cast<Item*>(node.Parent()); }
  static size_t Count(const Item& head) { return head.Count(); }
  static void ZeroCount(Item& head) { DblCollectionTestPeer::ZeroCount(head); }
};

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Named nodes. A node in no head belongs to the forest, which destroys it at the end; a
// member belongs to its head. Every destruction is logged by name.
template <class L>
class Forest {
 public:
  using Node = typename L::Node;
  // Bounds the walks, so that a list wrongly linked into a ring fails a comparison instead of
  // looping for ever.
  static constexpr size_t kWalkLimit = 64;

  explicit Forest(Log* destroyed) : destroyed_(destroyed) {}

  // Looking up an unknown name creates the node, owned by the forest at first. That is how "z"
  // comes to exist in a sequence that only unlinks it.
  Node* operator[](const std::string& name) {
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    auto node = std::make_unique<Node>(name, destroyed_);
    Node* raw = node.get();
    nodes_[name] = raw;
    free_[name] = std::move(node);
    return raw;
  }

  bool Append(const std::string& head, Node* node) {
    const bool appended = L::Append(*(*this)[head], node);
    // A successful append passes ownership to the head, so the forest must give up its own pointer
    // at once or the node would be deleted twice.
    Settle();
    return appended;
  }
  bool Append(const std::string& head, const std::string& node) {
    return Append(head, (*this)[node]);
  }
  void Unlink(const std::string& node) {
    L::Unlink(*(*this)[node]);
    Settle();
  }
  void Clear(const std::string& head) {
    L::Clear(*(*this)[head]);
    Settle();
  }
  // Destroys a node wherever it is; a member leaves its head on the way.
  void Destroy(const std::string& name) {
    Node* node = (*this)[name];
    auto it = free_.find(name);
    if (it != free_.end()) {
      free_.erase(it);
    } else {
      // A member has no unique_ptr in the forest, so a temporary one is made to delete it.
      std::unique_ptr<Node> doomed(node);
    }
    Settle();
  }

  // Members of a head, walked forwards; and walked backwards, then put back in order.
  std::string Forwards(const std::string& head) {
    std::vector<std::string> names;
    for (Node* n = L::First(*(*this)[head]); n != nullptr && names.size() < kWalkLimit;
         n = L::Next(*n)) {
      names.push_back(n->Name());
    }
    return Join(names);
  }
  std::string Backwards(const std::string& head) {
    std::vector<std::string> names;
    for (Node* n = L::Last(*(*this)[head]); n != nullptr && names.size() < kWalkLimit;
         n = L::Prev(*n)) {
      names.push_back(n->Name());
    }
    // Reversed so that both walks can be compared with the same expected text: c, b, a becomes "a
    // b c".
    std::reverse(names.begin(), names.end());
    return Join(names);
  }

  // The head holds exactly these members, in this order, linked both ways to it.
  void ExpectMembers(const std::string& head, const std::string& expected) {
    SCOPED_TRACE("head " + head);
    EXPECT_EQ(Forwards(head), expected);
    EXPECT_EQ(Backwards(head), expected);
    // The expected text is split at spaces, so names must not contain any. "a c" checks two
    // parents and a count of 2, and an empty text expects a count of 0.
    std::istringstream words(expected);
    size_t count = 0;
    for (std::string name; words >> name; ++count) {
      EXPECT_EQ(L::Parent(*(*this)[name]), (*this)[head]) << name;
    }
    EXPECT_EQ(L::Count(*(*this)[head]), count);
  }

  // The node is in no head and has no neighbours.
  void ExpectFree(const std::string& name) {
    Node* node = (*this)[name];
    EXPECT_EQ(L::Parent(*node), nullptr) << name;
    EXPECT_EQ(L::Next(*node), nullptr) << name;
    EXPECT_EQ(L::Prev(*node), nullptr) << name;
  }

  [[nodiscard]] std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, node] : nodes_) names.push_back(name);
    return names;
  }

  // Forgets destroyed nodes and takes back the nodes that no head holds any more; to be
  // called after working on the nodes directly.
  void Settle() {
    // Must come first, because the loop below follows the pointers in nodes_. The log is not
    // emptied here, so a name that was destroyed should not be used for a new node.
    for (const std::string& name : *destroyed_) nodes_.erase(name);
    for (const auto& [name, node] : nodes_) {
      const bool is_free = free_.count(name) != 0;
      // A node that has left its head, by Unlink or by a Clear that spared it, would otherwise
      // have no owner and leak.
      if (L::Parent(*node) == nullptr && !is_free) {
        free_[name].reset(node);
      } else if (L::Parent(*node) != nullptr && is_free) {
        // Released, not reset: the node lives on in its head.
        static_cast<void>(free_[name].release());  // its head owns it now
        free_.erase(name);
      }
    }
  }

 private:
  // Not owned. It must outlive the forest, since nodes destroyed along with free_ still write
  // their names to it.
  Log* destroyed_;
  std::map<std::string, Node*> nodes_;
  // Holds only nodes without a parent. When the forest ends, these are deleted and take their
  // members with them, so a member must not be listed here as well.
  std::map<std::string, std::unique_ptr<Node>> free_;
};

// Shows the main console in memory; the lists print there.
class ConsoleCapture : public testing::ConsoleCapture {
 public:
  // Every message came in this colour.
  void ExpectColour(uint32_t colour) const {
    // Passes when nothing was printed, so the callers check the text first.
    for (const MemoryRichView::Run& run : Runs()) EXPECT_EQ(run.colour, colour) << run.text;
  }
  [[nodiscard]] uint32_t DefaultColour() const { return View().DefaultColour(); }
};

template <class L>
class DblListTest : public ::testing::Test {
 protected:
  // The two kinds report the same texts in different colours: red for DblCollection, the view's
  // default for DblCollection2.
  void ExpectReportColour() const {
    console_.ExpectColour(L::kReportsInRed ? kColourRed : console_.DefaultColour());
  }
  ConsoleCapture console_;
  Log destroyed_;
};

using ListKinds = ::testing::Types<WebLists, ItemLists>;
TYPED_TEST_SUITE(DblListTest, ListKinds);

enum class Op { kAppend, kUnlink, kClear };
struct Step {
  Op op;
  const char* node;  // every step works on head "h"
};
struct SequenceCase {
  const char* title;
  std::vector<Step> steps;
  // Names separated by spaces: the members left after the last step, and below them the nodes
  // destroyed by then, in order of destruction.
  const char* members;
  const char* destroyed;
};

Step A(const char* node) { return {Op::kAppend, node}; }
Step U(const char* node) { return {Op::kUnlink, node}; }
Step C() { return {Op::kClear, ""}; }

TYPED_TEST(DblListTest, SequencesKeepHeadsAndMembersConsistent) {
  // For example, appending a, b and c, unlinking a and appending it again gives "b c a" with
  // nothing destroyed, because a returns at the end.
  const std::vector<SequenceCase> cases = {
      {"empty head", {}, "", ""},
      {"appends keep their order", {A("a"), A("b"), A("c")}, "a b c", ""},
      {"unlink the first member", {A("a"), A("b"), A("c"), U("a")}, "b c", ""},
      {"unlink a middle member", {A("a"), A("b"), A("c"), U("b")}, "a c", ""},
      {"unlink the last member", {A("a"), A("b"), A("c"), U("c")}, "a b", ""},
      {"unlink the only member", {A("a"), U("a")}, "", ""},
      {"append after every member left", {A("a"), A("b"), U("a"), U("b"), A("c")}, "c", ""},
      {"an unlinked member comes back last", {A("a"), A("b"), A("c"), U("a"), A("a")}, "b c a", ""},
      {"a second unlink changes nothing", {A("a"), A("b"), A("c"), U("b"), U("b")}, "a c", ""},
      {"unlinking a node in no head", {A("a"), U("z")}, "a", ""},
      {"clear an empty head", {C()}, "", ""},
      {"clear destroys front to back", {A("a"), A("b"), A("c"), C()}, "", "a b c"},
      {"clear spares an unlinked node", {A("a"), A("b"), A("c"), U("b"), C()}, "", "a c"},
      {"append after clear", {A("a"), C(), A("b")}, "b", "a"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.title);
    Log destroyed;
    std::vector<std::string> made;
    {
      Forest<TypeParam> forest(&destroyed);
      forest["h"];
      for (const Step& step : c.steps) {
        switch (step.op) {
          case Op::kAppend:
            EXPECT_TRUE(forest.Append("h", step.node)) << step.node;
            break;
          case Op::kUnlink:
            forest.Unlink(step.node);
            break;
          case Op::kClear:
            forest.Clear("h");
            break;
        }
      }
      forest.ExpectMembers("h", c.members);
      EXPECT_EQ(Join(destroyed), c.destroyed);
      for (const std::string& name : forest.Names()) {
        // A survivor that is not a member of "h", such as an unlinked "b", must have lost its
        // parent and both neighbours.
        if (name != "h" && TypeParam::Parent(*forest[name]) != forest["h"]) forest.ExpectFree(name);
      }
      // Living and destroyed names together list the nodes ever made. It is taken before the block
      // ends, because the forest then destroys the rest and adds them to the log.
      made = forest.Names();
      made.insert(made.end(), destroyed.begin(), destroyed.end());
    }
    // Whoever owned each node at the end destroyed it, once.
    std::sort(made.begin(), made.end());
    std::sort(destroyed.begin(), destroyed.end());
    // A leak would leave a name missing and a double destruction would repeat one. In "append
    // after clear" the log starts with a, and b and h join it when the forest ends.
    EXPECT_EQ(destroyed, made);
  }
  EXPECT_EQ(this->console_.Text(), "");
}

TYPED_TEST(DblListTest, AppendRefusesNodesThatAreNotFree) {
  struct RefusedCase {
    const char* title;
    const char* node;  // null: a null node
  };
  const std::vector<RefusedCase> cases = {
      {"a null node", nullptr},
      {"a member of another head, which has a follower", "o1"},
      {"the last member of another head", "o2"},
      {"a member of this head", "h1"},
      {"the head itself", "h"},
      {"the parent of the head", "g"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.title);
    Log destroyed;
    Forest<TypeParam> forest(&destroyed);
    // Builds g over h, h over h1 and h2, and o over o1 and o2. As g is in no head itself, only a
    // look at the parent of h can tell that appending it would close a ring.
    ASSERT_TRUE(forest.Append("g", "h"));
    ASSERT_TRUE(forest.Append("h", "h1"));
    ASSERT_TRUE(forest.Append("h", "h2"));
    ASSERT_TRUE(forest.Append("o", "o1"));
    ASSERT_TRUE(forest.Append("o", "o2"));
    EXPECT_FALSE(forest.Append("h", c.node != nullptr ? forest[c.node] : nullptr));
    // A refusal must leave all three heads as they were, including the one the node came from.
    forest.ExpectMembers("h", "h1 h2");
    forest.ExpectMembers("o", "o1 o2");
    forest.ExpectMembers("g", "h");
  }
  EXPECT_EQ(this->console_.Text(), "");
}

TYPED_TEST(DblListTest, ClearThatFailsReportsEmptiesTheHeadAndFreesTheRest) {
  Forest<TypeParam> forest(&this->destroyed_);
  for (const char* name : {"a", "boom", "c", "d"}) ASSERT_TRUE(forest.Append("h", name));
  // The second of four members fails, so there is one destroyed before it and two not yet reached.
  forest["boom"]->ThrowOnDestroy();

  forest.Clear("h");

  EXPECT_EQ(this->console_.Text(), "crash sur clear\n");
  this->ExpectReportColour();
  // Clear stops destroying at the failure: "boom" was logged before it threw, and c and d were not
  // touched.
  EXPECT_EQ(Join(this->destroyed_), "a boom");
  forest.ExpectMembers("h", "");
  forest.ExpectFree("c");
  forest.ExpectFree("d");
  // The spared members must not point at the head once it is gone.
  forest.Destroy("h");
  forest.Unlink("c");
  forest.Destroy("c");
  // Here d is still alive, as a free node of the forest, which destroys it at the end of the test.
  EXPECT_EQ(Join(this->destroyed_), "a boom h c");
  EXPECT_EQ(this->console_.Text(), "crash sur clear\n");
}

TYPED_TEST(DblListTest, UnlinkFromAHeadCountingNoMemberReportsAndStillUnlinks) {
  Forest<TypeParam> forest(&this->destroyed_);
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(forest.Append("h", name));
  TypeParam::ZeroCount(*forest["h"]);

  forest.Unlink("b");

  EXPECT_EQ(this->console_.Text(), "anomalie de chaînage en sub\n");
  this->ExpectReportColour();
  forest.ExpectFree("b");
  // The neighbours of b are joined to each other although the count said that there was nothing to
  // remove.
  EXPECT_EQ(forest.Forwards("h"), "a c");
  EXPECT_EQ(forest.Backwards("h"), "a c");
  // The count is unsigned, so taking one from 0 would wrap to a huge number; it has to stay at 0.
  EXPECT_EQ(TypeParam::Count(*forest["h"]), 0u);

  // The head must stop designating a member that leaves it, even with a wrong count.
  forest.Destroy("a");
  forest.Destroy("c");
  // The count was no help in noticing that the last member left, so the end pointers must be
  // cleared from the links themselves. The three reports below are for b, a and c.
  EXPECT_EQ(TypeParam::First(*forest["h"]), nullptr);
  EXPECT_EQ(TypeParam::Last(*forest["h"]), nullptr);
  EXPECT_EQ(this->console_.Text(),
            "anomalie de chaînage en sub\n"
            "anomalie de chaînage en sub\n"
            "anomalie de chaînage en sub\n");
}

// ---- DblCollection<T> only ----

class WebTest : public ::testing::Test {
 protected:
  ConsoleCapture console_;
  Log destroyed_;
};

TEST_F(WebTest, ClearDestroysFrontToBackAndChildrenFirst) {
  Forest<WebLists> forest(&destroyed_);
  ASSERT_TRUE(forest.Append("root", "a"));
  ASSERT_TRUE(forest.Append("a", "a1"));
  ASSERT_TRUE(forest.Append("a1", "a11"));
  ASSERT_TRUE(forest.Append("a", "a2"));
  ASSERT_TRUE(forest.Append("root", "b"));

  forest.Clear("root");

  // Members go from front to back and a node's children go before the node: a11 before a1, then
  // a2, and a only after them.
  EXPECT_EQ(Join(destroyed_), "a11 a1 a2 a b");
  forest.ExpectMembers("root", "");
  EXPECT_EQ(console_.Text(), "");
}

TEST_F(WebTest, AppendRefusesANodeWhoseObjectHoldsTheHead) {
  Forest<WebLists> forest(&destroyed_);
  ASSERT_TRUE(forest.Append("g", "h"));
  struct Row {
    const char* title;
    const char* object;
  };
  for (const Row& row : {Row{"the head's own object", "h"}, Row{"its parent's object", "g"}}) {
    SCOPED_TRACE(row.title);
    // The bin_link node is in no list, so the refusal has to come from its object. If it were
    // accepted, clearing the head would destroy the object that contains that head.
    EXPECT_FALSE(forest["h"]->base.Append(&forest[row.object]->bin_link));
    EXPECT_EQ(forest["h"]->base.Count(), 0u);
    EXPECT_EQ(forest[row.object]->bin_link.Parent(), nullptr);
  }
}

// A node sits in the tree and in a bin at once, as removed web objects do.
TEST_F(WebTest, AnObjectInTwoListsLeavesBothWhenDestroyed) {
  struct Row {
    const char* title;
    // The way in which the objects are destroyed; the three texts below are the log, the tree and
    // the bin expected afterwards.
    std::function<void(Forest<WebLists>&, DblCollection<Web>& bin)> destroy;
    const char* destroyed;
    const char* tree_left;
    const char* bin_left;
  };
  const std::vector<Row> rows = {
      {"clearing the bin", [](auto&, auto& bin) { bin.Clear(); }, "b c", "a", ""},
      {"clearing the tree", [](auto& forest, auto&) { forest.Clear("root"); }, "a b c", "", ""},
      {"destroying one binned node", [](auto& forest, auto&) { forest.Destroy("b"); }, "b", "a c",
       "c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    Log destroyed;
    Forest<WebLists> forest(&destroyed);
    DblCollection<Web> bin;  // a head without object
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(forest.Append("root", name));
    // Now b and c are in both lists while a is only in the tree, so clearing the bin leaves a and
    // clearing the tree empties both.
    ASSERT_TRUE(bin.Append(&forest["b"]->bin_link));
    ASSERT_TRUE(bin.Append(&forest["c"]->bin_link));
    EXPECT_EQ(forest["b"]->bin_link.Parent(), nullptr);  // the bin has no object to give

    row.destroy(forest, bin);
    // Clearing the bin goes around the forest, which would otherwise keep pointers to the
    // destroyed b and c.
    forest.Settle();

    EXPECT_EQ(Join(destroyed), row.destroyed);
    forest.ExpectMembers("root", row.tree_left);
    std::vector<std::string> in_bin;
    // Follows bin_link, since base would lead along the tree instead.
    for (Web* w = bin.First(); w != nullptr; w = w->bin_link.Next()) in_bin.push_back(w->Name());
    EXPECT_EQ(Join(in_bin), row.bin_left);
    EXPECT_EQ(bin.Count(), in_bin.size());
  }
  EXPECT_EQ(console_.Text(), "");
}

TEST_F(WebTest, ClearTakesOutAMemberWithoutObjectAndGoesOn) {
  // Declared before the forest, so it outlives the head it joins. With no object behind it, Clear
  // has nothing to destroy and can only unlink it.
  DblCollection<Web> bare;
  Forest<WebLists> forest(&destroyed_);
  ASSERT_TRUE(forest["h"]->base.Append(&bare));
  ASSERT_TRUE(forest.Append("h", "a"));

  forest.Clear("h");

  EXPECT_EQ(Join(destroyed_), "a");
  EXPECT_EQ(forest["h"]->base.Count(), 0u);
  EXPECT_EQ(forest["h"]->base.First(), nullptr);
  EXPECT_TRUE(forest["h"]->base.Append(&bare));  // free again, so it may join a head
  // Taken out again so that the head does not still hold it when the forest is destroyed.
  bare.Unlink();
}

// A node may stand for an object that does not embed it; the head still owns the object,
// and clearing must not destroy it twice.
TEST_F(WebTest, ClearDestroysTheObjectOfANodeKeptApartFromItOnce) {
  auto object = std::make_unique<Web>("x", &destroyed_);
  // The node points to x but is not one of its fields, so destroying x does not unlink it; Clear
  // has to do that itself.
  DblCollection<Web> apart(object.get());
  Forest<WebLists> forest(&destroyed_);
  // Appended before the unique_ptr lets go, so that a failed append still leaves the object with
  // an owner.
  ASSERT_TRUE(forest["h"]->base.Append(&apart));
  static_cast<void>(object.release());  // the head owns it now
  ASSERT_TRUE(forest.Append("h", "a"));

  forest.Clear("h");

  EXPECT_EQ(Join(destroyed_), "x a");
  forest.ExpectMembers("h", "");
  // The node outlives its object and must not keep pointing at the head or at a.
  EXPECT_EQ(apart.Parent(), nullptr);
  EXPECT_EQ(apart.Next(), nullptr);
}

// ---- DblCollection2 only ----

class ItemTest : public ::testing::Test {
 protected:
  ConsoleCapture console_;
  Log destroyed_;
};

TEST_F(ItemTest, AppendReturnsTheFormerLastMember) {
  Forest<ItemLists> forest(&destroyed_);
  Item& head = *forest["h"];
  // Null here means that there was no earlier member, not that the append was refused.
  EXPECT_EQ(head.Append(forest["a"]), nullptr);
  EXPECT_EQ(head.Append(forest["b"]), forest["a"]);
  EXPECT_EQ(head.Append(forest["c"]), forest["b"]);
  // The appends above bypassed the forest, which still owns a, b and c until Settle hands them to
  // the head.
  forest.Settle();
  forest.ExpectMembers("h", "a b c");
}

// Image files need their set and its collection while they are destroyed.
TEST_F(ItemTest, AMemberBeingDestroyedStillSeesItsHeadAndTheHeadsParent) {
  auto collection = std::make_unique<Item>("collection", &destroyed_);
  Item* set = collection->Adopt(std::make_unique<Item>("set", &destroyed_));
  ASSERT_NE(set, nullptr);
  // Shows that the hooks ran at all; without the count, checks that are not reached would pass
  // unnoticed.
  int checked = 0;
  for (const char* name : {"i1", "i2"}) {
    Item* item = set->Adopt(std::make_unique<Item>(name, &destroyed_));
    ASSERT_NE(item, nullptr);
    // The set is converted to its base type while still whole. When the hooks run, the destructor
    // of its Item part has already finished and only the base part is left.
    item->OnDestroy([&, set_node = static_cast<DblCollection2*>(set)](const DblCollection2& me) {
      EXPECT_EQ(me.Parent(), set_node);
      // The set must therefore stay linked to its collection until its last member is gone.
      EXPECT_EQ(set_node->Parent(), collection.get());
      ++checked;
    });
  }

  // Deletes the set directly while the collection still lists it, so its destruction also has to
  // take it out of there, as the last two checks confirm.
  std::unique_ptr<Item>(set).reset();

  EXPECT_EQ(checked, 2);
  EXPECT_EQ(Join(destroyed_), "set i1 i2");
  EXPECT_EQ(collection->Count(), 0u);
  EXPECT_EQ(collection->First(), nullptr);
}

TEST_F(ItemTest, AdoptAndDetachHandOwnershipOver) {
  Item collection("collection", &destroyed_);
  Item* s = collection.Adopt(std::make_unique<Item>("s", &destroyed_));
  Item* t = collection.Adopt(std::make_unique<Item>("t", &destroyed_));
  Item* x = s->Adopt(std::make_unique<Item>("x", &destroyed_));
  Item* y = s->Adopt(std::make_unique<Item>("y", &destroyed_));
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(s->Adopt(std::unique_ptr<Item>()), nullptr);

  // Detach takes x out of s and returns it as a unique_ptr, so it is free when t adopts it. The
  // log stays empty because nothing is destroyed on the way.
  EXPECT_EQ(t->Adopt(DblCollection2::Detach(x)), x);  // an item moves to another set
  EXPECT_EQ(s->First(), y);
  EXPECT_EQ(t->First(), x);
  EXPECT_EQ(x->Parent(), t);
  EXPECT_EQ(Join(destroyed_), "");

  // The pointer returned by Detach is the only owner, so resetting it destroys y, and s is left
  // empty.
  DblCollection2::Detach(y).reset();  // an item removed for good
  EXPECT_EQ(Join(destroyed_), "y");
  EXPECT_EQ(s->Count(), 0u);
  EXPECT_EQ(s->First(), nullptr);
}

}  // namespace
}  // namespace glanoir
