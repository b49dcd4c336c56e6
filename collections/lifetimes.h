// Who is told when a collection, a set or an item goes: windows that show them subscribe,
// so that they never keep one that an operation, a command or another window destroyed,
// announced or not. UI thread, like the lists themselves.
#pragma once

namespace glanoir {

class TCollec;
class TSerie;
class TSerieItem;

// Called at the start of the destructor: the object is still whole and linked where it
// was, and its members go after it was told. An observer must not destroy or move
// anything during the call; it forgets the object and may redisplay later.
class LifetimeObserver {
 public:
  virtual ~LifetimeObserver() = default;
  virtual void CollectionGoing(TCollec& /*collec*/) {}
  virtual void SetGoing(TSerie& /*set*/) {}
  virtual void ItemGoing(TSerieItem& /*item*/) {}
};

// An observer may unsubscribe itself (or another) during a call.
void SubscribeLifetimes(LifetimeObserver& observer);
void UnsubscribeLifetimes(LifetimeObserver& observer);

// Called by the destructors.
void TellCollectionGoing(TCollec& collec) noexcept;
void TellSetGoing(TSerie& set) noexcept;
void TellItemGoing(TSerieItem& item) noexcept;

}  // namespace glanoir
