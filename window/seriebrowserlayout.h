// Where the set browser puts its images: the layout passes of every display mode as plain
// geometry, so that they are tested without a window. A pass lays the images out on
// `lines` lines of the client area's height / lines; the fitting modes (sets, "Auto")
// measure first, "Auto" grows the line count by 0.05 until every image fits, sets mode
// takes further sets while they fit and drops images from the front until the one in focus
// fits. UI thread (no shared state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/boardview.h"
#include "platform/picturecodec.h"

namespace glanoir {

// How the window shows its images (the fields of the window the layout reads).
struct BrowserDisplay {
  bool sets_mode = false;
  // 1: one image control to start with (one-image modes, sets mode); 0: all images of the
  // set, auto-fitted; -N: all images of the set on N lines.
  int32_t image_slots = 1;
  int32_t lines = 1;
  bool zoom = true;  // false only in "1 image taille réelle"
  bool multi_select = false;

  [[nodiscard]] bool OneImage() const { return image_slots == 1 && !sets_mode; }
  [[nodiscard]] bool Auto() const { return image_slots == 0 && !sets_mode; }
  [[nodiscard]] bool SetOnLines() const { return image_slots < 0 && !sets_mode; }
};

// One image as the layout sees it: its picture's size (0 x 0: no picture, no room).
struct LayoutTile {
  PictureSize picture;
  bool chosen = false;
  bool marked = false;
};

// The images of the window, which sets mode may lengthen (one more set at the end) or
// shorten (drop the first image) while it fits.
class LayoutTiles {
 public:
  virtual ~LayoutTiles() = default;
  [[nodiscard]] virtual size_t Count() const = 0;
  [[nodiscard]] virtual LayoutTile Tile(size_t index) const = 0;
  // Sets mode: appends the set after the last image; false when the sets wrapped around
  // to one already shown.
  virtual bool AddNext() = 0;
  // Sets mode: drops the first image (the one in focus moves down by one).
  virtual void DropFront() = 0;
};

// Red bars 4 pixels thick.
inline constexpr int kBrowserBar = 4;
// A chosen image, while several are, is drawn this far in from every side.
inline constexpr int kChosenInset = 8;
// "Auto" grows the line count by this much per pass.
inline constexpr double kAutoLineStep = 0.05;

struct BrowserLayout {
  // One per image, in order; an image with `shown` false lies beyond the full lines.
  struct Placed {
    BoardRect rect;
    bool shown = false;
  };
  std::vector<Placed> images;
  int32_t current_index = 0;  // after the images dropped from the front
  int scroll = 0;             // the horizontal scroll position used
  int scroll_range = 0;       // the widest line
  double lines = 1.0;         // the line count the placing pass used
  bool lines_full = false;
  // Top, bottom, left, right bars around the image in focus.
  std::optional<std::array<BoardRect, 4>> frame;
  // Across the image that shows the marked element.
  std::optional<BoardRect> mark;
};

struct LayoutArea {
  int width = 0;  // client area of the image area
  int height = 0;
  int scroll = 0;  // the horizontal scroll position
};

// Runs the layout of `display` on `tiles` (sets mode may change them, see LayoutTiles).
// Outside sets mode the image in focus is scrolled into sight unless `keep_scroll` (the
// user moved the scroll bar: the focus may leave the sight).
[[nodiscard]] BrowserLayout LayOutBrowser(const BrowserDisplay& display, LayoutArea area,
                                          LayoutTiles& tiles, int32_t current_index,
                                          bool keep_scroll = false);

}  // namespace glanoir
