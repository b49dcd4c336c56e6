// Who holds on to collections, sets or items across user commands (a window that walks a
// collection, say) learns here that one of them is going, so that it never follows a
// pointer to it afterwards. Observers are told at the start of the object's destructor,
// while it is still whole: its fields can be read, and an item or set may still be linked
// to its head or may already have been taken out of it. UI thread, like the collections.
#pragma once

namespace glanoir {

class TCollec;
class TSerie;
class TSerieItem;

class DestructionObserver {
 public:
  virtual ~DestructionObserver() = default;
  // A collection goes; its sets and items follow, each announced in turn. An observer
  // must not destroy or move anything during a call: it forgets the object and may
  // redisplay later.
  virtual void CollectionGoing(TCollec& /*collec*/) noexcept {}
  // A set goes; its items follow, each announced in turn.
  virtual void SetGoing(TSerie& /*set*/) noexcept {}
  virtual void ItemGoing(TSerieItem& /*item*/) noexcept {}
};

// An observer subscribed twice is told once. An observer may unsubscribe (itself or
// another) while it is being told; one subscribed meanwhile is told from the next event.
void SubscribeDestruction(DestructionObserver& observer);
void UnsubscribeDestruction(DestructionObserver& observer);

// Called by the destructors of the three classes.
void AnnounceCollectionGoing(TCollec& collec) noexcept;
void AnnounceSetGoing(TSerie& set) noexcept;
void AnnounceItemGoing(TSerieItem& item) noexcept;

}  // namespace glanoir
