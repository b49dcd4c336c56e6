// Showing, display modes, layout, navigation, selection and keys of a set browser window.
#include "window/seriebrowser.h"

#include <algorithm>
#include <unordered_set>

#include "collections/setops.h"
#include "support/console.h"

namespace glanoir {

// ToggleMark casts each node to TListeDial, so no other kind of node may be put in this list.
DblCollection2 BrowserWindows;
// Plain pointers that own nothing. Opening a window, pasting, or closing the last window clears
// them.
MarkedElementRef MarkedElement;

// The window's images as the layout sees them; sets mode takes the sets that follow.
class SerieBrowser::Tiles : public LayoutTiles {
 public:
  // Made on the stack for one layout call. With `may_add` false the layout gets only the images
  // already loaded, which is what PageUp needs to measure a page.
  Tiles(SerieBrowser& browser, bool may_add) : browser_(browser), may_add_(may_add) {}
  size_t Count() const override { return browser_.images_.size(); }
  LayoutTile Tile(size_t index) const override {
    const BrowserImage& image = browser_.images_[index];
    // The mark is read while the layout runs, so a change of MarkedElement shows only after
    // RunLayout.
    return LayoutTile{image.picture, image.chosen, browser_.ShowsMark(image)};
  }
  // Lets the layout ask for sets one at a time, as far as it has room. With sets A, B, C and B
  // loaded first, it adds C, then A, and refuses B as already there. When StepSet finds no other
  // set it returns the last one itself, which is refused the same way.
  bool AddNext() override {
    if (!may_add_ || browser_.images_.empty()) return false;
    TSerie* next = browser_.StepSet(browser_.images_.back().set, true);
    if (next == nullptr) return false;
    for (const BrowserImage& image : browser_.images_) {
      if (image.set == next) return false;  // wrapped around to one already shown
    }
    browser_.images_.push_back(browser_.Load(Element{next, NextItem(*next, nullptr)}));
    return true;
  }
  void DropFront() override {
    if (browser_.images_.empty()) return;
    browser_.images_.erase(browser_.images_.begin());
    // Lowered with the erased image, so that the index still names the same one.
    --browser_.current_index_;
  }

 private:
  SerieBrowser& browser_;
  bool may_add_;
};

SerieBrowser::SerieBrowser(SerieBrowserView& view, PictureSizes& sizes, PictureSize placeholder)
    : view_(view), sizes_(sizes), placeholder_(placeholder) {
  // The list takes ownership of the node; node_ is a plain pointer kept for the destructor to
  // detach it.
  node_ = BrowserWindows.Adopt(std::make_unique<TListeDial>(*this));
  MarkedElement = {};
  SubscribeSetReplaced(*this);
  SubscribeDestruction(*this);
}

// Unsubscribing comes first, so that no notice of a set or item can reach a browser that is being
// destroyed.
SerieBrowser::~SerieBrowser() {
  UnsubscribeDestruction(*this);
  UnsubscribeSetReplaced(*this);
  (void)DblCollection2::Detach(node_);
  // Counted after this window's node has left the list, so 0 means that it was the last one.
  if (BrowserWindows.Count() == 0) MarkedElement = {};
}

std::string SerieBrowser::Caption() const {
  if (Empty()) return Tr("Sélectionnez une série", "Select a set");
  return current_path_;
}

// A marked set shows in sets mode only. A marked item shows in either mode, so in sets mode its
// set's tile carries the mark when that item is the tile's picture.
bool SerieBrowser::ShowsMark(const BrowserImage& image) const {
  if (MarkedElement.set != nullptr) return image.set == MarkedElement.set && display_.sets_mode;
  return MarkedElement.item != nullptr && image.item == MarkedElement.item;
}

// ---- showing ----

void SerieBrowser::ShowFile(const std::string& path) {
  if (path.empty()) {
    MakeEmpty();
    return;
  }
  current_item_ = FindItemByPath(path);
  if (current_item_ == nullptr) {
    // A view may have no box port; the window is then emptied without a message.
    if (MessageBoxPort* boxes = view_.Boxes()) {
      boxes->ShowError(
          path + Tr(" Introuvable dans les collections", " not found in the collections"), "Stop");
    }
    MakeEmpty();
    return;
  }
  current_set_ = current_item_->Set();
  ShowElement();
}

void SerieBrowser::Redisplay() {
  // One of the two is enough: ShowElement takes the set from the item, or the set's first item
  // when only the set is known.
  if (current_item_ == nullptr && current_set_ == nullptr) {
    MakeEmpty();
    return;
  }
  ShowElement();
}

// The display mode and ignore_single_sets_ are kept, so the next element appears in the same mode.
// The layout is reset here without RunLayout, hence the direct call to Changed.
void SerieBrowser::MakeEmpty() {
  current_path_.clear();
  current_item_ = nullptr;
  current_set_ = nullptr;
  current_collection_ = nullptr;
  current_index_ = 0;
  images_.clear();
  layout_ = BrowserLayout{};
  view_.Changed();
}

void SerieBrowser::SetCaptionFromCurrent() {
  if (current_item_ != nullptr) {
    current_path_ = ItemPath(*current_item_);
  } else if (current_set_ != nullptr) {
    // A set without items has no file to name, so its folder and prefix stand in: prefix "ab" in
    // folder "C:\p" gives "C:\p\ab vide".
    current_path_ = SetFolder(*current_set_) + "\\" + current_set_->Prefix + " vide";
  }
}

BrowserImage SerieBrowser::Load(Element element) const {
  BrowserImage image;
  // Outside sets mode `set` stays null, so code that builds an Element from an image's `set`, as
  // PageDown and PageUp do, works in sets mode only.
  image.set = display_.sets_mode ? element.set : nullptr;
  image.item = element.item;
  image.picture = placeholder_;
  if (element.item != nullptr) {
    image.path = ItemPath(*element.item);
    if (const std::optional<PictureSize> size = sizes_.SizeOf(image.path)) {
      image.picture = *size;
    } else {
      image.path.clear();  // the placeholder
    }
  }
  return image;
}

// Rebuilds images_ from the current item or set, then runs the layout. When both are known the
// item wins, and its own set becomes the current one. images_ may end up empty, as for a set
// without items shown as one image, so users of current_index_ must check the size.
void SerieBrowser::ShowElement() {
  if (current_item_ != nullptr) current_set_ = current_item_->Set();
  if (current_set_ != nullptr && current_item_ == nullptr) {
    current_item_ = NextItem(*current_set_, nullptr);
  }
  if (current_set_ == nullptr) {
    MakeEmpty();
    return;
  }
  // Must come before Navigate is called: StepSet walks current_collection_ and finds nothing
  // without it.
  current_collection_ = current_set_->Collection();
  SetCaptionFromCurrent();
  // One slot stands for a single image, and also for sets mode, where the layout fetches the
  // following sets through Tiles::AddNext. Otherwise every item of the set gets a control.
  const size_t controls = display_.image_slots == 1 ? 1 : current_set_->Count();
  Element element = CurrentElement();
  if (SetLines()) {
    // Lines of a set start at its first item, wherever the current one is; the loop below finds
    // the current item's index.
    element = Element{current_set_, NextItem(*current_set_, nullptr)};
  } else if (controls > 1) {
    const int steps = static_cast<int>(controls) - 1;
    element = Navigate(Navigate(element, steps, true, true), steps, false, true);
  }
  std::vector<std::string> paths;
  if (controls > 1) {
    for (const TSerieItem* q = NextItem(*current_set_, nullptr); q != nullptr;
         q = NextItem(*current_set_, q)) {
      paths.push_back(ItemPath(*q));
    }
    // Hands over all the set's paths before Load asks for the sizes one by one.
    sizes_.Prefetch(paths);
  }
  // Remembers the chosen items before images_ is cleared, so that the choice survives the rebuild.
  // The pointers are only compared, not followed.
  std::unordered_set<const TSerieItem*> chosen;
  for (const BrowserImage& image : images_) {
    if (image.chosen && image.item != nullptr) chosen.insert(image.item);
  }
  images_.clear();
  current_index_ = 0;
  for (size_t i = 0; i < controls; ++i) {
    // Past the last item Navigate gives a null item, which ends the list.
    if (element.set == nullptr || (!display_.sets_mode && element.item == nullptr)) break;
    BrowserImage image = Load(element);
    image.chosen = !display_.sets_mode && chosen.count(element.item) != 0;
    if (element == CurrentElement() || (display_.sets_mode && element.set == current_set_)) {
      current_index_ = static_cast<int32_t>(images_.size());
    }
    images_.push_back(std::move(image));
    const Element next = Navigate(element, 1, true, false);
    // Stops when there is nowhere to go, or when the sets have wrapped round to the first one
    // loaded.
    if (next == element || (display_.sets_mode && next.set == images_.front().set)) break;
    element = next;
  }
  if (display_.sets_mode && images_.empty()) images_.push_back(Load(CurrentElement()));
  RunLayout();
}

void SerieBrowser::Scrolled() {
  if (current_set_ == nullptr) return;
  Tiles tiles(*this, display_.sets_mode);
  layout_ = LayOutBrowser(display_, view_.Area(), tiles, current_index_, true);
  // The layout may have dropped images from the front, so its index replaces the old one.
  current_index_ = layout_.current_index;
  view_.Changed();
}

void SerieBrowser::RunLayout() {
  if (current_set_ == nullptr) {
    layout_ = BrowserLayout{};
    view_.Changed();
    return;
  }
  Tiles tiles(*this, display_.sets_mode);
  layout_ = LayOutBrowser(display_, view_.Area(), tiles, current_index_);
  current_index_ = layout_.current_index;
  // Sets mode keeps one image beyond the full lines (Page Down goes to it), no more.
  if (display_.sets_mode) {
    // Counts the shown images at the front. With 7 loaded and the first 5 shown, `keep` becomes 5,
    // then 6, and the seventh is dropped. When all 5 of 5 are shown, the min holds it at 5.
    size_t keep = 0;
    while (keep < layout_.images.size() && layout_.images[keep].shown) ++keep;
    keep = std::min(images_.size(), keep + 1);
    images_.resize(keep);
    layout_.images.resize(std::min(layout_.images.size(), keep));
  }
  view_.Changed();
}

// ---- display modes ----

void SerieBrowser::ShowOneRealSize() {
  // Of the previous display only multi_select is carried over.
  display_ = BrowserDisplay{false, 1, 1, false, display_.multi_select};
  Redisplay();
}

void SerieBrowser::ShowOneZoomed() {
  display_ = BrowserDisplay{false, 1, 1, true, display_.multi_select};
  Redisplay();
}

void SerieBrowser::ShowAuto() { SelectMode(false, 0); }
// Without the lower bound, 0 lines would select "Auto".
void SerieBrowser::ShowSetOnLines(int32_t lines) { SelectMode(false, std::max(1, lines)); }
void SerieBrowser::ShowSetsOnLines(int32_t lines) { SelectMode(true, std::max(1, lines)); }

void SerieBrowser::SelectMode(bool sets_mode, int32_t lines) {
  display_.sets_mode = sets_mode;
  display_.zoom = true;
  display_.lines = std::max(1, lines);
  display_.image_slots = sets_mode ? 1 : -lines;  // "Auto" is 0 lines
  if (sets_mode && current_item_ != nullptr) current_set_ = current_item_->Set();
  Redisplay();
}

void SerieBrowser::ToggleIgnoreSingleSets() {
  ignore_single_sets_ = !ignore_single_sets_;
  Redisplay();
}

// ---- navigation ----

TSerie* SerieBrowser::StepSet(const TSerie* set, bool forward) const {
  if (current_collection_ == nullptr || set == nullptr) return nullptr;
  const TCollec& collec = *current_collection_;
  const auto step = [&](const TSerie* s) {
    TSerie* next = forward ? NextSet(collec, s) : PrevSet(collec, s);
    return next != nullptr ? next : (forward ? NextSet(collec, nullptr) : PrevSet(collec, nullptr));
  };
  TSerie* next = step(set);
  if (!ignore_single_sets_) return next;
  // Sets of one image are passed over; with no other set the move stays where it is.
  for (size_t guard = collec.Count(); next != nullptr && next->Count() < 2 && guard > 0; --guard) {
    // Back at the start: every other set has fewer than two images. `guard` bounds the walk by the
    // number of sets in any case.
    if (next == set) break;
    next = step(next);
  }
  return next != nullptr && next->Count() >= 2 ? next : const_cast<TSerie*>(set);
}

// In sets mode each step lands on the first item of the next set and wraps, whatever
// `stop_at_ends` says. Among items the walk goes as far as it can: five steps on from the second
// of three items give the third with `stop_at_ends`, and a null item without it.
SerieBrowser::Element SerieBrowser::Navigate(Element from, int count, bool forward,
                                             bool stop_at_ends) const {
  for (int i = 0; i < count; ++i) {
    if (from.set == nullptr) return from;
    if (display_.sets_mode) {
      TSerie* next = StepSet(from.set, forward);
      if (next == nullptr) return from;
      from = Element{next, NextItem(*next, nullptr)};
      continue;
    }
    TSerieItem* next = forward ? NextItem(*from.set, from.item) : PrevItem(*from.set, from.item);
    if (next == nullptr) {
      if (stop_at_ends) return from;
      return Element{from.set, nullptr};
    }
    from.item = next;
  }
  return from;
}

// ---- selection ----

void SerieBrowser::FocusImage(size_t index) {
  // `index` must be below images_.size(); it is not checked here. Callers run the layout
  // afterwards, since this changes only the current element and the caption.
  current_index_ = static_cast<int32_t>(index);
  BrowserImage& image = images_[index];
  if (display_.sets_mode) {
    current_set_ = image.set;
    current_item_ = image.set != nullptr ? NextItem(*image.set, nullptr) : nullptr;
  } else {
    current_item_ = image.item;
    if (image.item != nullptr) current_set_ = image.item->Set();
  }
  SetCaptionFromCurrent();
}

void SerieBrowser::Press(size_t index, ClickModifiers modifiers, bool left_button) {
  if (current_set_ == nullptr || index >= images_.size()) return;
  // Recorded before the early return, so it holds for presses that change nothing else too. A
  // right press moves the focus but leaves the choice alone.
  plain_click_resets_ = left_button;
  if (display_.OneImage() || static_cast<int32_t>(index) == current_index_) return;
  FocusImage(index);
  if (!display_.sets_mode) {
    if (modifiers.shift) {
      // The range runs from the first chosen image to the pressed one, in either direction: with 2
      // and 7 chosen, a press on 5 chooses 2 to 5 and leaves 7 chosen. With none chosen only the
      // pressed image is taken.
      size_t first = index;
      for (size_t i = 0; i < images_.size(); ++i) {
        if (images_[i].chosen) {
          first = i;
          break;
        }
      }
      for (size_t i = std::min(first, index); i <= std::max(first, index); ++i) {
        images_[i].chosen = true;
      }
      display_.multi_select = true;
    } else if (modifiers.ctrl) {
      images_[index].chosen = !images_[index].chosen;
      display_.multi_select = true;
    } else if (plain_click_resets_) {
      for (BrowserImage& image : images_) image.chosen = false;
      images_[index].chosen = true;
      display_.multi_select = false;
    }
  }
  RunLayout();
}

// ---- keys ----

void SerieBrowser::Key(BrowserKey key) {
  switch (key) {
    case BrowserKey::kDelete:
      Delete();
      return;
    case BrowserKey::kCopy:
      ToggleMark();
      return;
    case BrowserKey::kPaste:
      Paste();
      return;
    case BrowserKey::kPageDown:
      // Paging goes from set to set, so the key does nothing in the other modes.
      if (display_.sets_mode) PageDown();
      return;
    case BrowserKey::kPageUp:
      if (display_.sets_mode) PageUp();
      return;
    case BrowserKey::kRight:
      MoveFocus(true);
      return;
    case BrowserKey::kLeft:
      MoveFocus(false);
      return;
    case BrowserKey::kPlus:
      // Swapping acts on an item within its set, so it is not offered while each image stands for
      // a whole set.
      if (!display_.sets_mode) Swap(SwapDirection::kNext);
      return;
    case BrowserKey::kMinus:
      if (!display_.sets_mode) Swap(SwapDirection::kPrevious);
      return;
  }
}

void SerieBrowser::MoveFocus(bool forward) {
  if (current_set_ == nullptr) return;
  if (display_.OneImage()) {
    // Stops at the first and last item, so a key pressed there returns without reloading the
    // picture.
    const Element next = Navigate(CurrentElement(), 1, forward, true);
    if (next == CurrentElement()) return;
    current_item_ = next.item;
    ShowElement();
    return;
  }
  const auto count = static_cast<int32_t>(images_.size());
  if (!display_.sets_mode) {
    // All the images of the set are loaded in this mode, so the move is a change of index, without
    // wrapping.
    const int32_t index = current_index_ + (forward ? 1 : -1);
    if (index < 0 || index >= count) return;
    FocusImage(static_cast<size_t>(index));
    RunLayout();
    return;
  }
  // Only shown images can take the focus by a change of index; the one kept beyond the full lines
  // needs the strip to scroll.
  size_t shown = 0;
  while (shown < layout_.images.size() && layout_.images[shown].shown) ++shown;
  if (forward && current_index_ + 1 < static_cast<int32_t>(shown)) {
    FocusImage(static_cast<size_t>(current_index_ + 1));
    RunLayout();
    return;
  }
  if (!forward && current_index_ > 0) {
    FocusImage(static_cast<size_t>(current_index_ - 1));
    RunLayout();
    return;
  }
  const Element next = Navigate(CurrentElement(), 1, forward, false);
  // The move came back to the same set: there is no other to go to.
  if (next.set == current_set_) return;
  // The strip scrolls by one: the control at one end is used again at the other.
  if (forward) {
    // The image beyond the full lines is usually loaded already. With 6 loaded and the focus on 4,
    // the first is erased, the index falls to 3, and the focus goes to 4, which was image 5. With
    // a single image the index passes through -1 before FocusImage sets it to 0.
    if (static_cast<size_t>(current_index_) + 1 >= images_.size()) {
      images_.push_back(Load(next));
    }
    if (images_.size() > 1) {
      images_.erase(images_.begin());
      --current_index_;
    }
    FocusImage(static_cast<size_t>(current_index_ + 1));
  } else {
    images_.insert(images_.begin(), Load(next));
    if (images_.size() > 1) images_.pop_back();
    FocusImage(0);
  }
  RunLayout();
}

void SerieBrowser::PageDown() {
  if (images_.empty()) return;
  // The last image is normally the one beyond the full lines, so the one before it ends the page:
  // of 6 loaded, the step from image 4 gives image 5, which starts the new page.
  const size_t from = images_.size() >= 2 ? images_.size() - 2 : 0;
  const BrowserImage& image = images_[from];
  const Element next = Navigate(Element{image.set, image.item}, 1, true, false);
  current_set_ = next.set;
  current_item_ = next.item;
  ShowElement();
}

// Builds the previous page backwards: it ends with the set before the current one, and sets are
// put in front until the lines are full. ShowElement then rebuilds the window from the first of
// them.
void SerieBrowser::PageUp() {
  if (current_set_ == nullptr) return;
  const Element last = Navigate(CurrentElement(), 1, false, false);
  images_.clear();
  images_.push_back(Load(last));
  current_index_ = 0;
  // Elements before it go in front while the lines hold them all.
  for (size_t guard = current_collection_ != nullptr ? current_collection_->Count() : 0; guard > 0;
       --guard) {
    // Used only before the insert below, which can move the vector's elements and leave this
    // reference dangling.
    const BrowserImage& first = images_.front();
    const Element before = Navigate(Element{first.set, first.item}, 1, false, false);
    const bool shown = std::any_of(images_.begin(), images_.end(),
                                   [&](const BrowserImage& i) { return i.set == before.set; });
    // The walk has wrapped round to a set of this page: the whole collection fits.
    if (shown) break;
    images_.insert(images_.begin(), Load(before));
    Tiles tiles(*this, false);
    const BrowserLayout measured = LayOutBrowser(display_, view_.Area(), tiles, 0);
    if (measured.lines_full) {
      // The set that filled the lines is taken out again, and the page starts with the one after
      // it.
      images_.erase(images_.begin());
      break;
    }
  }
  current_set_ = images_.front().set;
  current_item_ = images_.front().item;
  ShowElement();
}

void SerieBrowser::ToggleMark() {
  if (current_set_ == nullptr) return;
  // Worked out before the mark is cleared, so that a second Ctrl+C on the same element removes the
  // mark instead of setting it again.
  const bool marked = display_.sets_mode
                          ? MarkedElement.set == current_set_
                          : MarkedElement.item != nullptr && MarkedElement.item == current_item_;
  MarkedElement = {};
  if (!marked) {
    if (display_.sets_mode) {
      MarkedElement.set = current_set_;
    } else {
      MarkedElement.item = current_item_;
    }
  }
  // Every window may show the mark (or showed the one it replaces).
  for (DblCollection2* n = BrowserWindows.First(); n != nullptr; n = n->Next()) {
    static_cast<TListeDial*>(n)->Window->RunLayout();
  }
}

void SerieBrowser::Paste() {
  if (MarkedElement.Empty()) return;
  TSerieItem* item = MarkedElement.item;
  // A marked set is pasted as its first item; an empty set clears the mark and pastes nothing.
  if (MarkedElement.set != nullptr) item = NextItem(*MarkedElement.set, nullptr);
  MarkedElement = {};
  if (item == nullptr) return;
  // The drop lands on the current image. Without images it is passed as a drop on none; the test
  // for a negative index keeps the cast from giving a huge position.
  DropFiles({ItemPath(*item)},
            current_index_ >= 0 && !images_.empty()
                ? std::optional<size_t>(static_cast<size_t>(current_index_))
                : std::nullopt,
            nullptr);
}

void SerieBrowser::Swap(SwapDirection direction) {
  if (current_item_ == nullptr) return;
  SwapWithNeighbour(*current_item_, direction);
  SaveCollection();
  // Rebuilds the images after the swap, so that the order of the items and the caption's path are
  // read afresh.
  ShowElement();
}

}  // namespace glanoir
