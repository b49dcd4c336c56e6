// Intrusive doubly linked lists that hold every tree of the program. Each value is at once
// a list head (its members, in the order they were appended) and a member of one head.
// A head owns its members and destroys them before it goes. No lock: callers serialise.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace glanoir {

// Lets the unit tests put a head into the inconsistent states that the lists report.
struct DblCollectionTestPeer;

namespace dblcollection_detail {
// "anomalie de chaînage en sub\n": a member whose head counts no member.
void ReportChainAnomaly(bool red);
// "crash sur clear\n": destroying a member threw.
void ReportClearCrash(bool red);

// The pointer work that both lists share. N is a list node with the fields first_, last_,
// count_ (as a head) and previous_, next_, parent_ (as a member).
struct Chain {
  // Links a free node at the end of the head.
  template <class N>
  static void LinkLast(N& head, N* node);
  // Takes the node out of its head; `red` colours the anomaly message.
  template <class N>
  static void Unlink(N& node, bool red);
  // Frees every member from the head without destroying any, and empties the head.
  template <class N>
  static void FreeAll(N& head);
};
}  // namespace dblcollection_detail

// One link of an object T into one list. T embeds one node per list it can belong to and
// gives itself as each node's object; navigation returns objects, not nodes.
// Ownership: appending a node hands its object to the head, which destroys it with
// `delete` (the object must come from `new`/`std::make_unique`). Destroying the object
// destroys its embedded nodes, and that unlinks them. A head without object (a bin)
// destroys its members' objects all the same.
template <class T>
class DblCollection {
 public:
  explicit DblCollection(T* object = nullptr) noexcept : object_(object) {}
  // Destroys the members, each with its own, then leaves the head that holds this node.
  ~DblCollection() {
    Clear();
    Unlink();
  }
  DblCollection(const DblCollection&) = delete;
  DblCollection& operator=(const DblCollection&) = delete;

  // Links a node that belongs to no head at the end of this head. False, and nothing
  // changes, for a null node, a node already in a head (it would corrupt that head), and a
  // node whose destruction would destroy this head (this node, an ancestor, or a node of
  // the same object as one of them).
  [[nodiscard]] bool Append(DblCollection* node);
  // Takes this node out of its head; its own members stay. Harmless on a free node.
  void Unlink();
  // Destroys the members front to back. If a destruction throws: reports it, frees the
  // remaining members from this head without destroying them, and leaves the head empty.
  void Clear();

  [[nodiscard]] T* First() const { return ObjectOf(first_); }
  [[nodiscard]] T* Last() const { return ObjectOf(last_); }
  [[nodiscard]] T* Next() const { return ObjectOf(next_); }
  [[nodiscard]] T* Prev() const { return ObjectOf(previous_); }
  [[nodiscard]] T* Parent() const { return ObjectOf(parent_); }
  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] T* Object() const { return object_; }

 private:
  friend struct DblCollectionTestPeer;
  friend struct dblcollection_detail::Chain;

  static T* ObjectOf(const DblCollection* node) { return node ? node->object_ : nullptr; }
  [[nodiscard]] bool WouldDestroyThis(const DblCollection* node) const;
  void FreeAllMembers();

  DblCollection* first_ = nullptr;
  DblCollection* last_ = nullptr;
  std::size_t count_ = 0;
  DblCollection* previous_ = nullptr;
  DblCollection* next_ = nullptr;
  DblCollection* parent_ = nullptr;
  T* object_;
};

// A list node that is its own object: collections, sets and image files derive from it.
// Ownership: a head owns its members and destroys them through the virtual destructor, so
// members must come from `new`/`std::make_unique` (`Adopt` and `Detach` say so in types).
// The destructor may throw only so that `Clear` can report a member that failed to go.
class DblCollection2 {
 public:
  DblCollection2() noexcept = default;
  // Destroys the members, each with its own, then leaves the head that holds this node.
  virtual ~DblCollection2() noexcept(false);
  DblCollection2(const DblCollection2&) = delete;
  DblCollection2& operator=(const DblCollection2&) = delete;

  // Links one node that belongs to no head at the end; the head takes ownership. Returns
  // the former last member, or null. Refuses the nodes that DblCollection::Append refuses:
  // null is returned, nothing changes (Count included) and the caller keeps the node.
  DblCollection2* Append(DblCollection2* node);
  // Appends a freshly made node and returns it; null if refused (the node is destroyed).
  template <class D>
  D* Adopt(std::unique_ptr<D> node);
  // Takes a member out of its head and hands it to the caller (to destroy or adopt).
  template <class D>
  [[nodiscard]] static std::unique_ptr<D> Detach(D* member);

  // As DblCollection: Unlink takes this node out of its head; Clear destroys the members
  // front to back, and on a throw reports, frees the rest and leaves the head empty.
  void Unlink();
  void Clear();

  [[nodiscard]] DblCollection2* First() const { return first_; }
  [[nodiscard]] DblCollection2* Last() const { return last_; }
  [[nodiscard]] DblCollection2* Next() const { return next_; }
  [[nodiscard]] DblCollection2* Prev() const { return previous_; }
  [[nodiscard]] DblCollection2* Parent() const { return parent_; }
  [[nodiscard]] std::size_t Count() const { return count_; }

 private:
  friend struct DblCollectionTestPeer;
  friend struct dblcollection_detail::Chain;

  [[nodiscard]] bool WouldDestroyThis(const DblCollection2* node) const;
  void FreeAllMembers();

  DblCollection2* previous_ = nullptr;
  DblCollection2* next_ = nullptr;
  DblCollection2* first_ = nullptr;
  DblCollection2* last_ = nullptr;
  DblCollection2* parent_ = nullptr;
  std::size_t count_ = 0;
};

// ---- the shared chain ----

template <class N>
void dblcollection_detail::Chain::LinkLast(N& head, N* node) {
  node->previous_ = head.last_;
  node->next_ = nullptr;
  if (head.last_ != nullptr) {
    head.last_->next_ = node;
  } else {
    head.first_ = node;
  }
  head.last_ = node;
  node->parent_ = &head;
  ++head.count_;
}

template <class N>
void dblcollection_detail::Chain::Unlink(N& node, bool red) {
  if (node.previous_ != nullptr) node.previous_->next_ = node.next_;
  if (node.next_ != nullptr) node.next_->previous_ = node.previous_;
  if (N* head = node.parent_; head != nullptr) {
    if (head->count_ != 0) {
      --head->count_;
      if (node.previous_ == nullptr) head->first_ = node.next_;
      if (node.next_ == nullptr) head->last_ = node.previous_;
    } else {
      ReportChainAnomaly(red);
      // The count stays as it is, but the head must not keep pointing at a node that may
      // be destroyed next.
      if (head->first_ == &node) head->first_ = node.next_;
      if (head->last_ == &node) head->last_ = node.previous_;
    }
  }
  node.parent_ = nullptr;
  node.previous_ = nullptr;
  node.next_ = nullptr;
}

template <class N>
void dblcollection_detail::Chain::FreeAll(N& head) {
  for (N* node = head.first_; node != nullptr;) {
    N* next = node->next_;
    node->parent_ = nullptr;
    node->previous_ = nullptr;
    node->next_ = nullptr;
    node = next;
  }
  head.first_ = nullptr;
  head.last_ = nullptr;
  head.count_ = 0;
}

// ---- DblCollection<T> ----

template <class T>
bool DblCollection<T>::WouldDestroyThis(const DblCollection* node) const {
  // Trees are a few levels deep, so the walk up is short.
  for (const DblCollection* head = this; head != nullptr; head = head->parent_) {
    if (head == node) return true;
    if (node->object_ != nullptr && head->object_ == node->object_) return true;
  }
  return false;
}

template <class T>
bool DblCollection<T>::Append(DblCollection* node) {
  // A node in a head would bring its following siblings along and leave that head
  // counting and pointing at nodes it no longer holds.
  if (node == nullptr || node->parent_ != nullptr || WouldDestroyThis(node)) return false;
  dblcollection_detail::Chain::LinkLast(*this, node);
  return true;
}

template <class T>
void DblCollection<T>::Unlink() {
  dblcollection_detail::Chain::Unlink(*this, true);
}

template <class T>
void DblCollection<T>::FreeAllMembers() {
  dblcollection_detail::Chain::FreeAll(*this);
}

template <class T>
void DblCollection<T>::Clear() {
  while (first_ != nullptr && count_ != 0) {
    DblCollection* member = first_;
    T* object = member->object_;
    if (object == nullptr) {
      // Nothing to destroy: the node only stops being a member.
      member->Unlink();
      continue;
    }
    try {
      // The one place where the list acts on its ownership. The member stays linked while
      // its object goes, so the object's destructor still sees its neighbours and head.
      delete object;  // NOLINT(clang-analyzer-cplusplus.NewDelete): gone members leave
    } catch (...) {
      dblcollection_detail::ReportClearCrash(true);
      // The rest are left alone, but none may keep pointing at this head.
      FreeAllMembers();
      return;
    }
    // An object that does not embed this node leaves it behind; take it out so that the
    // loop moves on.
    if (first_ == member) member->Unlink();
  }
}

// ---- DblCollection2 ----

template <class D>
D* DblCollection2::Adopt(std::unique_ptr<D> node) {
  static_assert(std::is_base_of_v<DblCollection2, D>);
  D* raw = node.get();
  const DblCollection2* as_node = raw;
  if (as_node == nullptr || as_node->parent_ != nullptr || WouldDestroyThis(as_node)) {
    return nullptr;
  }
  Append(node.release());
  return raw;
}

template <class D>
std::unique_ptr<D> DblCollection2::Detach(D* member) {
  static_assert(std::is_base_of_v<DblCollection2, D>);
  if (member != nullptr) member->Unlink();
  return std::unique_ptr<D>(member);
}

}  // namespace glanoir
