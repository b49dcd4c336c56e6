#include "window/seriebrowserlayout.h"

#include <algorithm>
#include <cmath>

namespace glanoir {

namespace {

// A new line is taken while the line number is below the integer part of this much more
// than the line count, so that 2.95 + 0.05 summed in floating point still gives 3 lines.
constexpr double kLineSlack = 0.025;

struct Pass {
  std::vector<BrowserLayout::Placed> images;
  size_t fitted = 0;  // images placed before the lines were full
  bool lines_full = false;
  int widest = 0;
};

// One layout pass at `lines` lines from the scroll position; sets mode may add sets.
Pass RunPass(const BrowserDisplay& display, LayoutArea area, LayoutTiles& tiles, double lines,
             int scroll) {
  Pass pass;
  const int height = static_cast<int>(area.height / lines);
  const auto per_line = static_cast<size_t>(
      std::max(1.0, std::floor((static_cast<double>(tiles.Count()) + lines - 1) / lines)));
  const int last_line = static_cast<int>(std::floor(lines + kLineSlack));
  const bool wraps_at_width = display.sets_mode || display.Auto();
  const int start = -scroll;
  int x = start;
  int y = 1;
  int line = 1;
  size_t in_line = 0;
  for (size_t i = 0;; ++i) {
    if (i == tiles.Count() && !(display.sets_mode && tiles.AddNext())) break;
    const LayoutTile tile = tiles.Tile(i);
    BrowserLayout::Placed placed;
    int width = 0;
    int tile_height = height;
    if (tile.picture.width > 0 && tile.picture.height > 0) {
      width = static_cast<int>(int64_t{tile.picture.width} * height / tile.picture.height);
      if (!display.zoom) {
        width = tile.picture.width;
        tile_height = tile.picture.height;
      }
      const bool wrap = in_line > 0 && ((wraps_at_width && x - start + width > area.width) ||
                                        (display.SetOnLines() && in_line >= per_line));
      if (wrap) {
        if (line >= last_line) {
          pass.lines_full = true;
          pass.images.push_back(placed);  // beyond the lines: not shown
          for (size_t rest = i + 1; rest < tiles.Count(); ++rest) pass.images.emplace_back();
          break;
        }
        ++line;
        x = start;
        y += height;
        in_line = 0;
      }
      ++in_line;
    }
    placed.rect = BoardRect{x, y, width, tile_height};
    placed.shown = true;
    pass.images.push_back(placed);
    ++pass.fitted;
    x += width;
    pass.widest = std::max(pass.widest, x - start);
  }
  return pass;
}

bool InSight(const BoardRect& rect, int width) {
  return rect.left >= 0 && rect.left + rect.width <= width;
}

// The scroll position that brings the rectangle into sight; one wider than the area keeps
// the position while it covers the whole area, so that it can still be scrolled through.
int ScrollToShow(const BoardRect& rect, int scroll, int width) {
  const int right = rect.left + rect.width;
  if (rect.left > 0 && right > width) return scroll + std::min(rect.left, right - width);
  if (rect.left < 0 && right < width) return scroll + std::max(rect.left, right - width);
  return scroll;
}

}  // namespace

BrowserLayout LayOutBrowser(const BrowserDisplay& display, LayoutArea area, LayoutTiles& tiles,
                            int32_t current_index, bool keep_scroll) {
  BrowserLayout layout;
  double lines = std::max(1, display.lines);
  if (display.OneImage()) lines = 1;
  int scroll = std::max(0, area.scroll);
  Pass pass = RunPass(display, area, tiles, lines, scroll);
  if (display.sets_mode) {
    while (pass.lines_full && current_index > 0 &&
           static_cast<size_t>(current_index) >= pass.fitted) {
      tiles.DropFront();
      --current_index;
      pass = RunPass(display, area, tiles, lines, scroll);
    }
  } else if (display.Auto()) {
    while ((pass.lines_full || pass.fitted < tiles.Count()) &&
           area.height / (lines + kAutoLineStep) >= 1) {
      lines += kAutoLineStep;
      pass = RunPass(display, area, tiles, lines, scroll);
    }
  }
  // Outside sets mode the image in focus is scrolled into sight, and placed again there.
  const auto current = static_cast<size_t>(std::max(0, current_index));
  if (!display.sets_mode && !keep_scroll && current < pass.images.size() &&
      pass.images[current].shown && !InSight(pass.images[current].rect, area.width)) {
    const int wanted = ScrollToShow(pass.images[current].rect, scroll, area.width);
    const int limit = std::max(0, pass.widest - area.width);
    const int moved = std::clamp(wanted, 0, std::max(limit, scroll));
    if (moved != scroll) {
      scroll = moved;
      pass = RunPass(display, area, tiles, lines, scroll);
    }
  }

  layout.current_index = current_index;
  layout.scroll = scroll;
  layout.scroll_range = pass.widest;
  layout.lines = lines;
  layout.lines_full = pass.lines_full;
  layout.images = std::move(pass.images);
  for (size_t i = 0; i < layout.images.size(); ++i) {
    BrowserLayout::Placed& placed = layout.images[i];
    if (!placed.shown) continue;
    const LayoutTile tile = i < tiles.Count() ? tiles.Tile(i) : LayoutTile{};
    BoardRect& r = placed.rect;
    if (tile.chosen && display.multi_select) {
      r = BoardRect{r.left + kChosenInset, r.top + kChosenInset,
                    std::max(0, r.width - 2 * kChosenInset),
                    std::max(0, r.height - 2 * kChosenInset)};
    }
    if (i == current && !display.OneImage()) {
      layout.frame = std::array<BoardRect, 4>{
          BoardRect{r.left, r.top, r.width, kBrowserBar},
          BoardRect{r.left, r.top + r.height - kBrowserBar, r.width, kBrowserBar},
          BoardRect{r.left, r.top, kBrowserBar, r.height},
          BoardRect{r.left + r.width - kBrowserBar, r.top, kBrowserBar, r.height}};
    }
    if (tile.marked && !layout.mark) {
      layout.mark = BoardRect{r.left, r.top + r.height / 2 - kBrowserBar / 2, r.width, kBrowserBar};
    }
  }
  return layout;
}

}  // namespace glanoir
