#include "collections/destruction.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace glanoir {

namespace {

// Unsubscribing leaves a null in place while a notification walks the list, so that the
// walk neither skips nor repeats anyone; the nulls go once no walk is under way.
struct ObserverList {
  std::vector<DestructionObserver*> observers;
  int walking = 0;
};

// Never destroyed: the global list of collections destroys the ones left at exit, after
// the function statics of this file may have gone.
ObserverList& List() {
  alignas(ObserverList) static unsigned char storage[sizeof(ObserverList)];
  static ObserverList* const list = ::new (storage) ObserverList();
  return *list;
}

template <class Tell>
void TellAll(const Tell& tell) noexcept {
  ObserverList& list = List();
  if (list.observers.empty()) return;
  ++list.walking;
  // Observers subscribed meanwhile are appended after `count` and wait for the next event.
  const std::size_t count = list.observers.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (DestructionObserver* observer = list.observers[i]; observer != nullptr) tell(*observer);
  }
  if (--list.walking == 0) std::erase(list.observers, nullptr);
}

}  // namespace

void SubscribeDestruction(DestructionObserver& observer) {
  std::vector<DestructionObserver*>& observers = List().observers;
  if (std::find(observers.begin(), observers.end(), &observer) == observers.end()) {
    observers.push_back(&observer);
  }
}

void UnsubscribeDestruction(DestructionObserver& observer) {
  ObserverList& list = List();
  if (list.walking > 0) {
    std::replace(list.observers.begin(), list.observers.end(), &observer,
                 static_cast<DestructionObserver*>(nullptr));
  } else {
    std::erase(list.observers, &observer);
  }
}

void AnnounceCollectionGoing(TCollec& collec) noexcept {
  TellAll([&](DestructionObserver& observer) { observer.CollectionGoing(collec); });
}

void AnnounceSetGoing(TSerie& set) noexcept {
  TellAll([&](DestructionObserver& observer) { observer.SetGoing(set); });
}

void AnnounceItemGoing(TSerieItem& item) noexcept {
  TellAll([&](DestructionObserver& observer) { observer.ItemGoing(item); });
}

}  // namespace glanoir
