// SerieBrowser, the model of one set browser window: what it shows (one image, the images
// of one set, or one image per set), the display modes, navigation, selection, the keys,
// the commands that go through the set operations, drops of images and files, and how it
// keeps in step with sets and items replaced or destroyed elsewhere. The window (ui/)
// paints the layout and forwards events; everything a test needs to check is here.
// UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/destruction.h"
#include "collections/setops.h"
#include "collections/setports.h"
#include "support/dblcollection.h"
#include "window/seriebrowserlayout.h"
#include "window/seriepictures.h"

namespace glanoir {

class SerieBrowser;

// What the model needs from its window.
class SerieBrowserView {
 public:
  virtual ~SerieBrowserView() = default;
  // The client area of the image area and its scroll position.
  [[nodiscard]] virtual LayoutArea Area() const = 0;
  // The caption, the images or their layout changed.
  virtual void Changed() = 0;
  // Calls SerieBrowser::Redisplay soon, once the current call has returned (a set or an
  // item shown here is going: the window shows what replaced it afterwards).
  virtual void RedisplayLater() = 0;
  // Closes the window once the current call has returned.
  virtual void CloseLater() = 0;
  // A modal box with the warning icon, OK and Cancel; true on OK.
  [[nodiscard]] virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
  // The picture dialog for a destination; none when cancelled.
  [[nodiscard]] virtual std::optional<std::string> ChooseDestination(const std::string& title,
                                                                     const std::string& name) = 0;
  // A new browser window showing the item in "Auto": maximised, or 100 pixels right of and
  // below this one (`beside`) in the normal state.
  virtual void OpenAnother(TSerieItem& item, bool beside) = 0;
  // Error boxes of the operations ("Collection non trouvée", not found).
  [[nodiscard]] virtual MessageBoxPort* Boxes() = 0;
  // The interval of the numbering commands (the main window's).
  [[nodiscard]] virtual int32_t Interval() const = 0;
};

// One image control: the element it shows and the picture's size.
struct BrowserImage {
  TSerieItem* item = nullptr;  // sets mode: the set's first item in number order
  TSerie* set = nullptr;       // sets mode only
  std::string path;            // the file shown; empty: the placeholder
  PictureSize picture;
  bool chosen = false;
};

// The window's node in BrowserWindows.
class TListeDial : public DblCollection2 {
 public:
  explicit TListeDial(SerieBrowser& window) : Window(&window) {}
  SerieBrowser* Window;
};
// Every open browser window, in creation order.
extern DblCollection2 BrowserWindows;

// The item or set marked with Ctrl+C in any window (at most one of them set).
struct MarkedElementRef {
  TSerieItem* item = nullptr;
  TSerie* set = nullptr;
  [[nodiscard]] bool Empty() const { return item == nullptr && set == nullptr; }
};
extern MarkedElementRef MarkedElement;

struct ClickModifiers {
  bool shift = false;
  bool ctrl = false;
};

enum class BrowserKey { kDelete, kCopy, kPaste, kPageDown, kPageUp, kRight, kLeft, kPlus, kMinus };

class SerieBrowser : public SetWindowPort, public SetReplacedObserver, public DestructionObserver {
 public:
  // Joins BrowserWindows and clears MarkedElement.
  SerieBrowser(SerieBrowserView& view, PictureSizes& sizes, PictureSize placeholder);
  ~SerieBrowser() override;
  SerieBrowser(const SerieBrowser&) = delete;
  SerieBrowser& operator=(const SerieBrowser&) = delete;

  // ---- state, for the window and the tests ----
  [[nodiscard]] TSerieItem* CurrentItem() const { return current_item_; }
  [[nodiscard]] TSerie* CurrentSet() const { return current_set_; }
  [[nodiscard]] TCollec* CurrentCollection() const { return current_collection_; }
  [[nodiscard]] const std::string& CurrentPath() const { return current_path_; }
  // "Sélectionnez une série" while empty, CurrentPath otherwise.
  [[nodiscard]] std::string Caption() const;
  [[nodiscard]] const std::vector<BrowserImage>& Images() const { return images_; }
  [[nodiscard]] int32_t CurrentIndex() const { return current_index_; }
  [[nodiscard]] const BrowserDisplay& Display() const { return display_; }
  [[nodiscard]] bool SetLines() const { return display_.image_slots != 1 && !display_.sets_mode; }
  [[nodiscard]] bool IgnoreSingleSets() const { return ignore_single_sets_; }
  [[nodiscard]] bool Empty() const { return current_set_ == nullptr; }
  [[nodiscard]] const BrowserLayout& Layout() const { return layout_; }
  // Whether the image shows MarkedElement.
  [[nodiscard]] bool ShowsMark(const BrowserImage& image) const;

  // ---- showing ----
  // Shows the file's item; empty path: empties. Not found: the box, then empty.
  void ShowFile(const std::string& path);
  // Shows the current element again (after a change made elsewhere).
  void Redisplay();
  void MakeEmpty();
  // Runs the layout (on every resize and after every change).
  void RunLayout();
  // The user moved the scroll bar: the layout follows without bringing the focus back.
  void Scrolled();

  // ---- display modes (the menu) ----
  void ShowOneRealSize();
  void ShowOneZoomed();
  void ShowAuto();
  // "1 série", N lines (0 counts as 1).
  void ShowSetOnLines(int32_t lines);
  // "séries", N lines.
  void ShowSetsOnLines(int32_t lines);
  void ToggleIgnoreSingleSets();

  // ---- mouse and keys ----
  // A press on image `index` (the click handling follows it).
  void Press(size_t index, ClickModifiers modifiers, bool left_button);
  void Key(BrowserKey key);

  // ---- commands ----
  void RenameOrMove();
  void Renumber();
  void Rebuild();
  void Explode();
  void Delete();
  // "Ouvrir une autre fenêtre" (and a double click).
  void OpenAnother();
  // "Editer/ouvrir": what to open. Without an image editor (`editor` empty) the system's
  // handler opens the current set's folder; with one, the editor gets the current item's
  // full path. None without a current item.
  struct EditTarget {
    std::string program;  // empty: the system's handler
    std::string path;
  };
  [[nodiscard]] std::optional<EditTarget> EditOpenTarget(const std::string& editor) const;

  // ---- drops ----
  // Image `source_index` of `source` (this window or another) dropped on image
  // `target_index`, in its left half or not.
  void DropImage(SerieBrowser& source, size_t source_index, size_t target_index, bool left_half);
  // Files dropped from the file manager (`on_image` none) or handed by another window.
  void DropFiles(const std::vector<std::string>& paths, std::optional<size_t> on_image,
                 SerieBrowser* source);

  // ---- what the set operations see ----
  [[nodiscard]] std::vector<TSerieItem*> ChosenItems() const override;
  void SaveCollection() override;
  void ShowSet(TSerie& set) override;
  void SetReplaced(TSerie& set, TSerie* replacement) override;
  void CollectionGoing(TCollec& collec) noexcept override;
  void SetGoing(TSerie& set) noexcept override;
  void ItemGoing(TSerieItem& item) noexcept override;

 private:
  class Tiles;
  struct Element {
    TSerie* set = nullptr;
    TSerieItem* item = nullptr;
    friend bool operator==(const Element&, const Element&) = default;
  };

  void ShowElement();
  void SelectMode(bool sets_mode, int32_t lines);
  void SetCaptionFromCurrent();
  [[nodiscard]] Element CurrentElement() const { return {current_set_, current_item_}; }
  // The element `count` steps on (or back); items stop at the ends or give none.
  [[nodiscard]] Element Navigate(Element from, int count, bool forward, bool stop_at_ends) const;
  [[nodiscard]] TSerie* StepSet(const TSerie* set, bool forward) const;
  [[nodiscard]] BrowserImage Load(Element element) const;
  void FocusImage(size_t index);
  void MoveFocus(bool forward);
  void PageDown();
  void PageUp();
  void ToggleMark();
  void Paste();
  void Swap(SwapDirection direction);
  void AfterMoveOf(TSerie* moved_set, const std::vector<TSerieItem*>& moved, TCollec* into);
  void Forget(TSerieItem& item);

  SerieBrowserView& view_;
  PictureSizes& sizes_;
  PictureSize placeholder_;
  TListeDial* node_ = nullptr;

  TSerieItem* current_item_ = nullptr;
  TSerie* current_set_ = nullptr;
  TCollec* current_collection_ = nullptr;
  std::string current_path_;
  std::vector<BrowserImage> images_;
  int32_t current_index_ = 0;
  BrowserDisplay display_;
  bool ignore_single_sets_ = false;
  bool plain_click_resets_ = true;
  BrowserLayout layout_;
};

}  // namespace glanoir
