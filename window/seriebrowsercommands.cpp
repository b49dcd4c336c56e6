// The commands of a set browser window (through the set operations), drops of images and
// files, and how the window follows sets and items replaced or destroyed elsewhere.
#include <algorithm>

#include "collections/collectionindex.h"
#include "collections/setops.h"
#include "support/console.h"
#include "window/seriebrowser.h"

namespace glanoir {

namespace {

std::string SetName(const TSerie& set) { return SetFolder(set) + "\\" + set.Prefix; }

}  // namespace

// ---- commands ----

void SerieBrowser::Renumber() {
  if (current_set_ == nullptr) return;
  if (!RenumberSet(*current_set_, view_.Interval(), 0)) {
    // The renames that failed were told; the window shows what resulted.
  }
  // Runs whether or not each rename succeeded, since the items renamed before or after a failure
  // carry new names that the index must record.
  SaveCollection();
  SetCaptionFromCurrent();
  view_.Changed();
}

void SerieBrowser::Rebuild() {
  if (current_set_ == nullptr) return;
  // Both pointers are copied first because the calls below send ItemGoing and SetGoing back into
  // this window, which may change current_item_ and current_set_ before they are set again here.
  TSerie* set = current_set_;
  TCollec* collec = current_collection_;
  RebuildSet(*set);  // destroys the items: ItemGoing forgets them here
  current_set_ = set;
  current_item_ = set->FirstItem();
  if (current_item_ == nullptr) {
    // The set to show next is looked up before Detach, because a set outside its collection has no
    // neighbours left. StepSet can come back to the same set, which then counts as no next set.
    TSerie* next = display_.sets_mode ? StepSet(set, true) : nullptr;
    if (next == set) next = nullptr;
    (void)TCollec::Detach(set);  // SetGoing forgets it
    current_set_ = next;
    current_item_ = next != nullptr ? NextItem(*next, nullptr) : nullptr;
  }
  if (collec != nullptr) (void)WriteIndex(*collec, nullptr);
  Redisplay();
}

void SerieBrowser::Explode() {
  if (current_item_ == nullptr || current_set_ == nullptr) return;
  if (!view_.Confirm(
          Tr("Vous confirmez ?", "Aggreed ?"),
          std::string(Tr("Eclater la série", "Explode the set")) + SetName(*current_set_))) {
    return;
  }
  ExplodeSet(*current_set_, current_item_, view_.Interval());
  SaveCollection();
  if (ignore_single_sets_) ignore_single_sets_ = false;
  Redisplay();
}

void SerieBrowser::Delete() {
  if (current_set_ == nullptr) return;
  const std::string caption =
      display_.sets_mode
          ? std::string(Tr("Effacer la série", "Delete the set")) + SetName(*current_set_)
          : std::string(Tr("Effacer l'image ", "Delete the picture")) + current_path_;
  if (!view_.Confirm(Tr("Vous confirmez ?", "Aggreed ?"), caption)) return;
  TCollec* collec = current_collection_;
  if (display_.sets_mode) {
    // No field is assigned after this call: SetReplaced has already chosen the next set and asked
    // for a redisplay.
    DeleteSet(*current_set_);  // this window follows through SetReplaced
    if (collec != nullptr) (void)WriteIndex(*collec, nullptr);
    return;
  }
  if (current_item_ == nullptr) return;
  // DeleteImage returns the item to show next, and that choice overrides the neighbour that Forget
  // may have put in current_item_ meanwhile. With null, the set is dropped from the window as
  // well.
  TSerieItem* next = DeleteImage(*current_item_);
  if (collec != nullptr) (void)WriteIndex(*collec, nullptr);
  current_item_ = next;
  current_set_ = next != nullptr ? next->Set() : nullptr;
  Redisplay();
}

void SerieBrowser::RenameOrMove() {
  if (current_set_ == nullptr) return;
  const std::string title =
      std::string(display_.sets_mode ? "Série:" : "Image:") +
      "Sélectionner une destination répertoire/préfixe ou élément de série où fusionner";
  // Proposes a pattern for the dialog: prefix "abc" gives "abc*", an empty prefix gives "*.*".
  const std::string name = current_set_->Prefix.empty() ? "*.*" : current_set_->Prefix + "*";
  const std::optional<std::string> destination = view_.ChooseDestination(title, name);
  if (!destination) return;
  TCollec* shown = current_collection_;
  if (display_.sets_mode) {
    TSerie* moved = current_set_;
    // The neighbour is found before the move, while the set still has its place in this
    // collection: the following set, or the preceding one when it was last.
    TSerie* next = NextSet(*shown, moved);
    if (next == nullptr) next = PrevSet(*shown, moved);
    TCollec* into = MoveToDestination(*destination, *moved, view_.Interval(), view_.Boxes());
    if (into == nullptr) return;
    current_set_ = next;
    current_item_ = nullptr;
    AfterMoveOf(moved, {}, into);
    (void)shown;
    return;
  }
  const std::vector<TSerieItem*> moved = ChosenItems();
  // The image to show next: after the one in focus in stored order, or before it.
  TSerieItem* next = nullptr;
  // Skips the items that are leaving. With A, B, C, D stored, B and C chosen and B in focus, the
  // search starts at C, finds it among the moved ones and stops at D.
  if (current_item_ != nullptr) {
    next = TSerie::NextStored(current_item_);
    if (next == nullptr) next = static_cast<TSerieItem*>(current_item_->Prev());
    while (next != nullptr && std::find(moved.begin(), moved.end(), next) != moved.end()) {
      next = TSerie::NextStored(next);
    }
  }
  TSerieItem* focus = current_item_;
  TCollec* into = MoveToDestination(*destination, moved, view_.Interval(), view_.Boxes());
  if (into == nullptr) return;
  // The local still names the item that had the focus, so the view can open it at its destination
  // before current_item_ passes to an image that stays behind.
  if (focus != nullptr && focus->Collection() == into) view_.OpenAnother(*focus, true);
  current_item_ = next;
  // With no next image the set is kept for now; AfterMoveOf lets go of it outside sets mode once
  // it counts no items.
  current_set_ = next != nullptr ? next->Set() : current_set_;
  AfterMoveOf(nullptr, moved, into);
}

void SerieBrowser::AfterMoveOf(TSerie* /*moved_set*/, const std::vector<TSerieItem*>& moved,
                               TCollec* into) {
  // Compares pointers only and reads nothing from the items, which may already belong to another
  // set. A moved set comes with an empty list, so no image is removed here for it.
  images_.erase(std::remove_if(images_.begin(), images_.end(),
                               [&](const BrowserImage& image) {
                                 return std::find(moved.begin(), moved.end(), image.item) !=
                                        moved.end();
                               }),
                images_.end());
  if (current_collection_ != nullptr) (void)WriteIndex(*current_collection_, nullptr);
  // Both ends of a move need their index written, but a move inside one collection writes it once.
  if (into != nullptr && into != current_collection_) (void)WriteIndex(*into, nullptr);
  if (current_set_ != nullptr && current_item_ == nullptr && !display_.sets_mode &&
      current_set_->Count() == 0) {
    current_set_ = nullptr;
  }
  Redisplay();
}

void SerieBrowser::OpenAnother() {
  if (current_item_ != nullptr) view_.OpenAnother(*current_item_, false);
}

// Gives what to launch for the item in focus: the editor with the picture's path, or, for an empty
// editor name, no program and the folder of the set. Nothing is returned without an item, or
// without a set when the folder is wanted.
std::optional<SerieBrowser::EditTarget> SerieBrowser::EditOpenTarget(
    const std::string& editor) const {
  if (current_item_ == nullptr) return std::nullopt;
  if (editor.empty()) {
    const TSerie* set = current_item_->Set();
    if (set == nullptr) return std::nullopt;
    return EditTarget{std::string(), SetFolder(*set)};
  }
  return EditTarget{editor, ItemPath(*current_item_)};
}

// ---- drops ----

void SerieBrowser::DropImage(SerieBrowser& source, size_t source_index, size_t target_index,
                             bool left_half) {
  if (source_index >= source.images_.size() || target_index >= images_.size()) return;
  // An image dropped on itself changes nothing in image mode. In sets mode the same drop goes on
  // to DropFiles below.
  if (&source == this && source_index == target_index && !display_.sets_mode) return;
  const BrowserImage& dragged = source.images_[source_index];
  if (&source != this || display_.sets_mode) {
    // The item pointer is copied out of `dragged`, which refers into source.images_; the merge may
    // change that vector, so the reference is not used after DropFiles.
    TSerieItem* item = dragged.item;
    if (source.display_.sets_mode && dragged.set != nullptr) item = NextItem(*dragged.set, nullptr);
    if (item == nullptr) return;
    // Remembered for a comparison after the drop. SetGoing takes a destroyed set out of
    // current_set_, so Count() is read only if the source still shows this same set.
    TSerie* source_set = source.current_set_;
    DropFiles({ItemPath(*item)}, target_index, &source == this ? nullptr : &source);
    if (&source != this) {
      // The source shows its set again from its first item, or closes when it emptied.
      if (source_set != nullptr && source.current_set_ == source_set && source_set->Count() == 0 &&
          !source.display_.sets_mode) {
        source.view_.CloseLater();
      } else if (source.current_set_ != nullptr) {
        source.current_item_ = NextItem(*source.current_set_, nullptr);
        source.Redisplay();
      }
    }
    return;
  }
  // Within the images of one set: a new number between two neighbours.
  TSerieItem* moved = dragged.item;
  TSerieItem* target = images_[target_index].item;
  if (moved == nullptr || target == nullptr || current_set_ == nullptr) return;
  const TSerie& set = *current_set_;
  // The half of the target decides the side. With images 1, 2, 3, dropping 1 on the left half of 3
  // gives the pair 2 and 3; on the right half it gives 3 and null, the end of the set.
  const TSerieItem* before = left_half ? PrevItem(set, target) : target;
  const TSerieItem* after = left_half ? target : NextItem(set, target);
  // An image that is already one of the two neighbours stands where it was dropped, so it keeps
  // its number and the index is not written. Dropping 2 on the left half of 3 is such a case.
  if (before != moved && after != moved) {
    PlaceBetween(*moved, before, after, view_.Interval());
    SaveCollection();
  }
  current_item_ = moved;
  ShowElement();
}

void SerieBrowser::DropFiles(const std::vector<std::string>& paths, std::optional<size_t> on_image,
                             SerieBrowser* source) {
  if (paths.empty()) return;
  // A window without a set has nothing to merge into, so it shows the first file and ignores the
  // others.
  if (current_set_ == nullptr) {
    ShowFile(paths.front());
    return;
  }
  // Focusing the image dropped on can change current_set_, the set that receives the files, hence
  // the second null test.
  if (on_image && *on_image < images_.size()) FocusImage(*on_image);
  if (current_set_ == nullptr) return;
  MergeDroppedFiles(paths, *current_set_,
                    display_.sets_mode ? SetWindowMode::kWholeSets : SetWindowMode::kImages, source,
                    view_.Interval(), *this);
}

// ---- what the set operations see ----

std::vector<TSerieItem*> SerieBrowser::ChosenItems() const {
  // Keeps the order of the window. The image in focus counts as chosen even when it is not marked
  // so, and one that is both is added once.
  std::vector<TSerieItem*> items;
  for (const BrowserImage& image : images_) {
    if (image.item == nullptr) continue;
    if (image.chosen || image.item == current_item_) items.push_back(image.item);
  }
  return items;
}

void SerieBrowser::SaveCollection() {
  if (current_collection_ != nullptr) (void)WriteIndex(*current_collection_, nullptr);
}

void SerieBrowser::ShowSet(TSerie& set) {
  current_set_ = &set;
  // The focus survives only outside sets mode and only if its item belongs to this set; otherwise
  // the first item takes it.
  if (current_item_ == nullptr || current_item_->Set() != &set || display_.sets_mode) {
    current_item_ = NextItem(set, nullptr);
  }
  Redisplay();
}

// Called by the set operations when a set gives way to another, or to none when `replacement` is
// null. In sets mode the first image of the old set is reloaded from the replacement and further
// ones are removed; otherwise the window changes set, or closes when there is no replacement.
void SerieBrowser::SetReplaced(TSerie& set, TSerie* replacement) {
  if (current_item_ == nullptr && current_set_ == nullptr) return;
  if (display_.sets_mode) {
    bool replaced_one = false;
    for (size_t i = 0; i < images_.size(); ++i) {
      if (images_[i].set != &set) continue;
      if (replacement != nullptr && !replaced_one) {
        images_[i] = Load(Element{replacement, NextItem(*replacement, nullptr)});
        replaced_one = true;
        continue;
      }
      images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(i));
      // An image removed at or before the focus moves the index down, but not below 0: focus 3
      // with image 1 removed becomes 2. The following --i makes the loop look again at the slot
      // that was filled; from 0 it wraps and ++i brings it back to 0.
      if (static_cast<int32_t>(i) <= current_index_ && current_index_ > 0) --current_index_;
      --i;
    }
    if (current_set_ == &set) {
      TSerie* next = replacement;
      if (next == nullptr) {
        next = TCollec::NextStored(&set);
        if (next == nullptr) next = static_cast<TSerie*>(set.Prev());
      }
      // A set already taken out of its collection has no neighbours left: another set
      // shown, or the collection's first.
      if (next == nullptr && !images_.empty())
        next = images_[std::min<size_t>(static_cast<size_t>(std::max(0, current_index_)),
                                        images_.size() - 1)]
                   .set;
      if (next == nullptr && current_collection_ != nullptr) {
        next = NextSet(*current_collection_, nullptr);
        // The first set of the collection can be the very one that is going, so the search steps
        // past it.
        if (next == &set) next = NextSet(*current_collection_, next);
      }
      current_set_ = next;
      current_item_ = nullptr;
    }
    // The operation that reports the change is still running, so the redisplay is put off until it
    // has finished.
    view_.RedisplayLater();
    return;
  }
  if (current_set_ != &set) return;
  if (replacement != nullptr) {
    current_set_ = replacement;
    view_.RedisplayLater();
    return;
  }
  current_set_ = nullptr;
  current_item_ = nullptr;
  images_.clear();
  layout_ = BrowserLayout{};
  view_.CloseLater();
}

void SerieBrowser::CollectionGoing(TCollec& collec) noexcept {
  // The mark is cleared before the collection test below, so it goes even when this window shows
  // another collection.
  if (MarkedElement.set != nullptr && MarkedElement.set->Collection() == &collec) {
    MarkedElement = {};
  }
  if (MarkedElement.item != nullptr && MarkedElement.item->Collection() == &collec) {
    MarkedElement = {};
  }
  if (current_collection_ != &collec) return;
  current_item_ = nullptr;
  current_set_ = nullptr;
  current_collection_ = nullptr;
  current_path_.clear();
  images_.clear();
  layout_ = BrowserLayout{};
  view_.RedisplayLater();
}

void SerieBrowser::SetGoing(TSerie& set) noexcept {
  if (MarkedElement.set == &set) MarkedElement = {};
  const bool shown = current_set_ == &set ||
                     std::any_of(images_.begin(), images_.end(),
                                 [&](const BrowserImage& image) { return image.set == &set; });
  if (!shown) return;
  // Unannounced: the window moves on as after a replacement by none, but stays open.
  if (display_.sets_mode) {
    SetReplaced(set, nullptr);
    // The set must not be named by current_set_ after this returns, whatever SetReplaced chose.
    if (current_set_ == &set) current_set_ = nullptr;
    return;
  }
  current_set_ = nullptr;
  current_item_ = nullptr;
  images_.clear();
  layout_ = BrowserLayout{};
  view_.RedisplayLater();
}

void SerieBrowser::ItemGoing(TSerieItem& item) noexcept {
  if (MarkedElement.item == &item) MarkedElement = {};
  Forget(item);
}

// Takes an item out of the focus and out of images_. It has to run while the item is still in its
// set, because its neighbours are found from it.
void SerieBrowser::Forget(TSerieItem& item) {
  bool touched = false;
  TSerie* set = item.Set();
  // The neighbour in number order takes the place of an item that goes.
  TSerieItem* neighbour = nullptr;
  if (set != nullptr) {
    neighbour = NextItem(*set, &item);
    if (neighbour == nullptr) neighbour = PrevItem(*set, &item);
  }
  if (current_item_ == &item) {
    current_item_ = neighbour;
    touched = true;
  }
  for (size_t i = 0; i < images_.size(); ++i) {
    if (images_[i].item != &item) continue;
    touched = true;
    if (display_.sets_mode) {
      // In sets mode an image stands for its set through the first item. If item 1 of 1, 2, 3
      // goes, the first is the one going and 2 replaces it; if 3 goes, 1 stays.
      images_[i].item = set != nullptr ? NextItem(*set, nullptr) : nullptr;
      if (images_[i].item == &item) images_[i].item = neighbour;
      continue;
    }
    images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(i));
    // Strictly less, unlike in SetReplaced: when image 2 has the focus and goes, index 2 then
    // holds the following image, the same one that `neighbour` prefers.
    if (static_cast<int32_t>(i) < current_index_) --current_index_;
    --i;
  }
  if (touched) view_.RedisplayLater();
}

}  // namespace glanoir
