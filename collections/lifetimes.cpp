#include "collections/lifetimes.h"

#include <algorithm>
#include <new>
#include <vector>

namespace glanoir {

namespace {

// Never destroyed: the global list of collections destroys the ones left at exit, after
// the function statics of this file may have gone.
std::vector<LifetimeObserver*>& Observers() {
  alignas(std::vector<LifetimeObserver*>) static unsigned char
      storage[sizeof(std::vector<LifetimeObserver*>)];
  static std::vector<LifetimeObserver*>* const observers =
      ::new (storage) std::vector<LifetimeObserver*>();
  return *observers;
}

// Each observer in subscription order; one that leaves during the walk is not called
// again, and one that joins is called from the next object on.
template <class Call>
void TellAll(const Call& call) noexcept {
  std::vector<LifetimeObserver*>& observers = Observers();
  if (observers.empty()) return;
  const std::vector<LifetimeObserver*> snapshot = observers;
  for (LifetimeObserver* observer : snapshot) {
    if (std::find(observers.begin(), observers.end(), observer) != observers.end()) {
      call(*observer);
    }
  }
}

}  // namespace

void SubscribeLifetimes(LifetimeObserver& observer) {
  std::vector<LifetimeObserver*>& observers = Observers();
  if (std::find(observers.begin(), observers.end(), &observer) == observers.end()) {
    observers.push_back(&observer);
  }
}

void UnsubscribeLifetimes(LifetimeObserver& observer) {
  std::vector<LifetimeObserver*>& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), &observer), observers.end());
}

void TellCollectionGoing(TCollec& collec) noexcept {
  TellAll([&collec](LifetimeObserver& o) { o.CollectionGoing(collec); });
}

void TellSetGoing(TSerie& set) noexcept {
  TellAll([&set](LifetimeObserver& o) { o.SetGoing(set); });
}

void TellItemGoing(TSerieItem& item) noexcept {
  TellAll([&item](LifetimeObserver& o) { o.ItemGoing(item); });
}

}  // namespace glanoir
