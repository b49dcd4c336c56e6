#include "collections/similarityindex.h"

#include <cstring>
#include <type_traits>

#include "collections/collection.h"

namespace glanoir {

void SimilarityIndex::Update(TCollec& collec) {
  if (Current(collec) && Patch()) return;
  Rebuild(collec);
}

void SimilarityIndex::SignatureChangedOf(const TSerieItem& item) noexcept {
  const std::size_t place = item.search_slot_;
  const bool held = item.search_owner_ == this && place < items_.size() && items_[place] == &item;
  // Past one change per item a rebuild is as cheap.
  if (!current_ || !held || changed_.size() >= items_.size()) {
    current_ = false;
    return;
  }
  try {
    changed_.push_back(place);
  } catch (...) {
    current_ = false;
  }
}

bool SimilarityIndex::Current(const TCollec& collec) const {
  if (!current_ || collec.Count() != sets_.size()) return false;
  // No set or item left since the rebuild (that would have forgotten the index), so every
  // set listed is alive, in its place, and holds its items of then followed by any joined.
  for (const auto& [set, count] : sets_) {
    if (set->Count() != count) return false;
  }
  return true;
}

bool SimilarityIndex::Patch() {
  for (const std::size_t place : changed_) {
    TSerieItem& q = *items_[place];
    const TBmp& signature = q.Signature;
    // Another size, or a uniform signature, changes which items are scored and how.
    if (signature.Size() != TBmp::kBytes || !prepared_[place].Valid()) return false;
    const PreparedSignature form(signature);
    if (form.IsUniform()) return false;
    prepared_[place] = form;
    q.search_owner_ = this;
    q.search_slot_ = place;
  }
  changed_.clear();
  return true;
}

void SimilarityIndex::Rebuild(TCollec& collec) {
  // Signatures computed on the way must not be taken for changes to patch.
  current_ = false;
  changed_.clear();
  // First the items and where each form comes from: a place of the present arrays, or
  // the next of `fresh` (kNoSlot).
  std::vector<TSerieItem*>& items = spare_items_;
  items.clear();
  std::vector<std::size_t> sources;
  std::vector<PreparedSignature> fresh;
  sources.reserve(items_.size());
  other_sizes_.clear();
  sets_.clear();
  bool all_computed = true;
  const auto take = [&](TSerieItem& q, std::size_t source) {
    q.search_owner_ = this;
    q.search_slot_ = items.size();
    items.push_back(&q);
    sources.push_back(source);
  };
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    sets_.emplace_back(s, s->Count());
    for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      // Computing a signature resets the item's place.
      EnsureSignature(*q);
      const std::size_t place = q->search_slot_;
      if (place == kUniformSlot) continue;
      // An item keeps its form only while its signature stays as it was prepared.
      if (q->search_owner_ == this && place < items_.size() && items_[place] == q &&
          prepared_[place].Valid()) {
        take(*q, place);
        continue;
      }
      const TBmp& signature = q->Signature;
      if (signature.Size() == TBmp::kBytes) {
        const PreparedSignature form(signature);
        if (form.IsUniform()) {
          q->search_slot_ = kUniformSlot;
        } else {
          take(*q, kNoSlot);
          fresh.push_back(form);
        }
        continue;
      }
      if (signature.IsUniform()) {
        q->search_slot_ = kUniformSlot;
        continue;
      }
      // One that could not be computed is tried again by the next search.
      if (signature.Empty()) all_computed = false;
      other_sizes_.push_back(items.size());
      take(*q, kNoSlot);
      fresh.emplace_back();
    }
  }
  PlaceForms(sources, fresh);
  items_.swap(items);
  current_ = all_computed;
}

void SimilarityIndex::PlaceForms(std::span<const std::size_t> sources,
                                 std::span<const PreparedSignature> fresh) {
  static_assert(std::is_trivially_copyable_v<PreparedSignature>);
  const std::size_t old_count = prepared_.size();
  const std::size_t count = sources.size();
  // Usually a few items joined, left or moved: the forms before the first change stay in
  // place, those after the last one all move by as many places, and only the few between
  // are copied one by one.
  std::size_t head = 0;
  while (head < count && sources[head] == head) ++head;
  std::size_t tail = 0;
  const auto shifted = [&](std::size_t i) {
    return sources[i] != kNoSlot && sources[i] + count == i + old_count;
  };
  while (tail < count - head && shifted(count - 1 - tail)) ++tail;
  const std::size_t middle = count - head - tail;
  if (middle <= count / 2) {
    // The middle's forms are read before anything moves, since the tail may come to
    // cover where they were.
    std::vector<PreparedSignature> between;
    between.reserve(middle);
    auto next_fresh = fresh.begin();
    for (std::size_t i = head; i < head + middle; ++i) {
      between.push_back(sources[i] == kNoSlot ? *next_fresh++ : prepared_[sources[i]]);
    }
    if (count > old_count) prepared_.resize(count);
    if (tail > 0 && count != old_count) {
      std::memmove(static_cast<void*>(&prepared_[count - tail]), &prepared_[old_count - tail],
                   tail * sizeof(PreparedSignature));
    }
    prepared_.resize(count);
    std::copy(between.begin(), between.end(),
              prepared_.begin() + static_cast<std::ptrdiff_t>(head));
    return;
  }
  // Much changed: every form is copied into the spare array, whole runs at a time.
  std::vector<PreparedSignature>& forms = spare_prepared_;
  forms.clear();
  forms.reserve(count);
  auto next_fresh = fresh.begin();
  for (std::size_t i = 0; i < count;) {
    if (sources[i] == kNoSlot) {
      forms.push_back(*next_fresh++);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < count && sources[end] == sources[end - 1] + 1) ++end;
    const auto first = prepared_.begin() + static_cast<std::ptrdiff_t>(sources[i]);
    forms.insert(forms.end(), first, first + static_cast<std::ptrdiff_t>(end - i));
    i = end;
  }
  prepared_.swap(forms);
}

}  // namespace glanoir
