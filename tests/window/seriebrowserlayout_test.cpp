// The set browser's layout in each display mode, at a fixed client area: where every image
// goes, how "Auto" grows its lines, how sets mode takes and drops sets, the bars.
#include "window/seriebrowserlayout.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glanoir {
namespace {

// The images of a window over a list of sets: the window shows `shown` of them from
// `first`, and sets mode may take the next ones up to the end of the list (no wrap).
class VectorTiles : public LayoutTiles {
 public:
  // The window is the range from first_ up to, not including, end_ in all_. shown must not exceed
  // the size of all: AddNext stops when end_ equals that size, and a larger start would pass it
  // by.
  VectorTiles(std::vector<LayoutTile> all, size_t shown) : all_(std::move(all)), end_(shown) {}
  size_t Count() const override { return end_ - first_; }
  // Indexes count from the front of the window, not of the list; at() throws if the layout asks
  // beyond the list.
  LayoutTile Tile(size_t index) const override { return all_.at(first_ + index); }
  bool AddNext() override {
    if (end_ == all_.size()) return false;
    ++end_;
    ++added;
    return true;
  }
  // Shifts the index of the remaining images down by one, so the layout has to lower its current
  // index with each call. Nothing here guards against dropping from an empty window.
  void DropFront() override {
    ++first_;
    ++dropped;
  }
  int added = 0;
  int dropped = 0;

 private:
  std::vector<LayoutTile> all_;
  size_t first_ = 0;
  size_t end_;
};

// Pictures are scaled to the line height in the line modes, so there the squares count for their
// shape and not for their 100 pixels.
std::vector<LayoutTile> Squares(size_t count, int side = 100) {
  return std::vector<LayoutTile>(count, LayoutTile{PictureSize{side, side}});
}

constexpr LayoutArea kWindow{371, 290, 0};

// The defaults of BrowserDisplay already mean one image, zoomed; the helpers below change just
// what differs from that.
BrowserDisplay OneZoomed() { return BrowserDisplay{}; }
BrowserDisplay OneRealSize() {
  BrowserDisplay d;
  d.zoom = false;
  return d;
}
BrowserDisplay AutoFit() {
  BrowserDisplay d;
  // Zero slots selects the Auto mode, where the layout finds the line count itself.
  d.image_slots = 0;
  return d;
}
BrowserDisplay SetOnLines(int n) {
  BrowserDisplay d;
  // A negative slot count means one set spread over that many lines, so it has to agree with
  // lines.
  d.image_slots = -n;
  d.lines = n;
  return d;
}
BrowserDisplay SetsOnLines(int n) {
  BrowserDisplay d;
  d.sets_mode = true;
  d.lines = n;
  return d;
}

struct GeometryCase {
  const char* what;
  BrowserDisplay display;
  LayoutArea area;
  std::vector<LayoutTile> tiles;
  size_t shown;  // images the window holds before the layout
  int32_t current;
  // Expected
  std::vector<BoardRect> rects;  // of the shown images, in order
  size_t images;                 // images after the layout (shown or not)
  // Differs from current when sets were dropped from the front.
  int32_t current_after;
  double lines;
  // True when a set was taken that no longer fits the lines, false when the list ended first.
  bool lines_full;
  int scroll;
  int scroll_range;
};

TEST(SerieBrowserLayout, GeometryOfEachMode) {
  std::vector<LayoutTile> wide = {LayoutTile{PictureSize{640, 480}}};
  std::vector<LayoutTile> with_empty = Squares(3);
  // A height of 0 allows no scaling by the ratio of width to height; the image must come out 0
  // wide, with the next one at the same left edge.
  with_empty[1].picture = PictureSize{0, 0};
  // Heights are the window's 290 divided by the lines and cut to whole pixels: 96 for 3 lines, 145
  // for 2. In Auto, 2.35 lines give 123, and three squares take 369 of the 371 pixels; at 2.30 the
  // height is 126 and three would need 378. On one line with image 5 in focus, its right edge is
  // at 6 x 290 = 1740, so scrolling by 1740 - 371 = 1369 brings that edge to the window's.
  const std::vector<GeometryCase> cases = {
      {"1 image zoom: scaled to the full height",
       OneZoomed(),
       kWindow,
       wide,
       1,
       0,
       {{0, 1, 386, 290}},
       1,
       0,
       1.0,
       false,
       0,
       386},
      {"1 image real size: the picture's own size",
       OneRealSize(),
       kWindow,
       wide,
       1,
       0,
       {{0, 1, 640, 480}},
       1,
       0,
       1.0,
       false,
       0,
       640},
      {"1 set on 3 lines, 10 images: 4, 4 and 2",
       SetOnLines(3),
       kWindow,
       Squares(10),
       10,
       0,
       {{0, 1, 96, 96},
        {96, 1, 96, 96},
        {192, 1, 96, 96},
        {288, 1, 96, 96},
        {0, 97, 96, 96},
        {96, 97, 96, 96},
        {192, 97, 96, 96},
        {288, 97, 96, 96},
        {0, 193, 96, 96},
        {96, 193, 96, 96}},
       10,
       0,
       3.0,
       false,
       0,
       384},
      {"1 set on 1 line: the image in focus is scrolled into sight",
       SetOnLines(1),
       kWindow,
       Squares(10),
       10,
       5,
       {{-1369, 1, 290, 290},
        {-1079, 1, 290, 290},
        {-789, 1, 290, 290},
        {-499, 1, 290, 290},
        {-209, 1, 290, 290},
        {81, 1, 290, 290},
        {371, 1, 290, 290},
        {661, 1, 290, 290},
        {951, 1, 290, 290},
        {1241, 1, 290, 290}},
       10,
       5,
       1.0,
       false,
       1369,
       2900},
      {"a picture of no height takes no room",
       SetOnLines(1),
       kWindow,
       with_empty,
       3,
       0,
       {{0, 1, 290, 290}, {290, 1, 0, 290}, {290, 1, 290, 290}},
       3,
       0,
       1.0,
       false,
       0,
       580},
      {"Auto: 6 images fit at 2.35 lines, not before",
       AutoFit(),
       kWindow,
       Squares(6),
       6,
       0,
       {{0, 1, 123, 123},
        {123, 1, 123, 123},
        {246, 1, 123, 123},
        {0, 124, 123, 123},
        {123, 124, 123, 123},
        {246, 124, 123, 123}},
       6,
       0,
       2.35,
       false,
       0,
       369},
      {"Auto: one image fits at once",
       AutoFit(),
       kWindow,
       Squares(1),
       1,
       0,
       {{0, 1, 290, 290}},
       1,
       0,
       1.0,
       false,
       0,
       290},
      {"sets on 2 lines take sets while they fit, and one more",
       SetsOnLines(2),
       kWindow,
       Squares(10),
       1,
       0,
       {{0, 1, 145, 145}, {145, 1, 145, 145}, {0, 146, 145, 145}, {145, 146, 145, 145}},
       5,
       0,
       2.0,
       true,
       0,
       290},
      {"sets: the one in focus beyond the lines is brought in from the front",
       SetsOnLines(2),
       kWindow,
       Squares(10),
       8,
       6,
       {{0, 1, 145, 145}, {145, 1, 145, 145}, {0, 146, 145, 145}, {145, 146, 145, 145}},
       5,
       3,
       2.0,
       true,
       0,
       290},
      {"sets: fewer sets than room",
       SetsOnLines(2),
       kWindow,
       Squares(3),
       1,
       0,
       {{0, 1, 145, 145}, {145, 1, 145, 145}, {0, 146, 145, 145}},
       3,
       0,
       2.0,
       false,
       0,
       290},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.what);
    VectorTiles tiles(c.tiles, c.shown);
    const BrowserLayout layout = LayOutBrowser(c.display, c.area, tiles, c.current);
    ASSERT_EQ(layout.images.size(), c.images);
    // The layout takes and drops sets through the tiles while it works, so its own list must end
    // up the same length as theirs.
    EXPECT_EQ(tiles.Count(), c.images);
    std::vector<BoardRect> shown;
    for (const BrowserLayout::Placed& placed : layout.images) {
      // An image held but not placed on a line is still in the list. With sets on 2 lines four are
      // shown and the fifth, the one that did not fit, is not.
      if (placed.shown) shown.push_back(placed.rect);
    }
    ASSERT_EQ(shown.size(), c.rects.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE("image " + std::to_string(i));
      EXPECT_EQ(shown[i], c.rects[i]);
    }
    // With 8 sets held and the focus on 6, three are dropped from the front, so the same set is
    // found at 3.
    EXPECT_EQ(layout.current_index, c.current_after);
    // The line count is built up in steps of 0.05, which a double does not hold exactly, so it is
    // compared with a tolerance.
    EXPECT_NEAR(layout.lines, c.lines, 1e-9);
    EXPECT_EQ(layout.lines_full, c.lines_full);
    EXPECT_EQ(layout.scroll, c.scroll);
    // The range is the width of the widest line and may pass the window: four images of 96 give
    // 384 against 371.
    EXPECT_EQ(layout.scroll_range, c.scroll_range);
  }
}

TEST(SerieBrowserLayout, AutoGrowsByTwentiethsOfALine) {
  // 30 images in a short window: each pass grows the count by 0.05 from 1 until all fit,
  // which at 100 pixels high first happens at 3 lines of 33 pixels (11 per line).
  VectorTiles tiles(Squares(30), 30);
  const BrowserLayout layout = LayOutBrowser(AutoFit(), LayoutArea{371, 100, 0}, tiles, 0);
  EXPECT_NEAR(layout.lines, 3.0, 1e-9);
  EXPECT_FALSE(layout.lines_full);
  // One place more than the three lines expected, so an image on a fourth line is counted there
  // and fails the comparison below.
  std::vector<int> per_line(4, 0);
  for (const BrowserLayout::Placed& placed : layout.images) {
    ASSERT_TRUE(placed.shown);
    EXPECT_EQ(placed.rect.height, 33);
    // Tops start at 1 and step by 33, so a top of 67 gives (67 - 1) / 33 = 2, the third line.
    ++per_line.at(static_cast<size_t>((placed.rect.top - 1) / 33));
  }
  EXPECT_EQ(per_line, (std::vector<int>{11, 11, 8, 0}));
  // The growth is in steps: the line count is 1 plus a whole number of steps.
  const double steps = (layout.lines - 1.0) / kAutoLineStep;
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
}

TEST(SerieBrowserLayout, SetsDropFromTheFrontOnlyUntilTheOneInFocusFits) {
  VectorTiles tiles(Squares(10), 8);
  const BrowserLayout layout = LayOutBrowser(SetsOnLines(2), kWindow, tiles, 6);
  // Two lines of two squares have four places. Dropping two sets would leave the one in focus at
  // 4, just outside; dropping three brings it to 3.
  EXPECT_EQ(tiles.dropped, 3);  // the one in focus is now the last that fits
  EXPECT_EQ(layout.current_index, 3);
  ASSERT_TRUE(layout.images[3].shown);
  // The set after the one in focus is still held by the window but has no place on the lines.
  EXPECT_FALSE(layout.images[4].shown);
}

struct BarCase {
  const char* what;
  BrowserDisplay display;
  int32_t current;
  int chosen;  // index, or -1
  int marked;  // index, or -1
  bool frame;
  BoardRect focus;  // the rectangle of the image in focus
  // Compared just when marked is set; the other rows leave it empty.
  BoardRect mark;
};

TEST(SerieBrowserLayout, FrameChosenInsetAndMark) {
  BrowserDisplay multi = SetOnLines(1);
  multi.multi_select = true;
  // The mark is 4 high and halfway down the image: 1 + (290 - 4) / 2 = 144. The inset of 8 on
  // every side turns 290 into 290 - 16 = 274 and the top into 9, and the mark, 9 + (274 - 4) / 2,
  // stays at 144 but narrows to 274. In the second row the image runs from 290 to 580, so
  // scrolling by 580 - 371 = 209 puts its left edge at 81.
  const std::vector<BarCase> cases = {
      {"one image: no frame", OneZoomed(), 0, -1, 0, false, {0, 1, 290, 290}, {0, 144, 290, 4}},
      {"set on a line: frame on the one in focus, scrolled into sight",
       SetOnLines(1),
       1,
       -1,
       -1,
       true,
       {81, 1, 290, 290},
       {}},
      {"chosen without multi-selection: not inset",
       SetOnLines(1),
       0,
       0,
       -1,
       true,
       {0, 1, 290, 290},
       {}},
      {"chosen with multi-selection: 8 in from every side",
       multi,
       0,
       0,
       0,
       true,
       {8, 9, 274, 274},
       {8, 144, 274, 4}},
      {"sets mode: frame and mark",
       SetsOnLines(1),
       0,
       -1,
       0,
       true,
       {0, 1, 290, 290},
       {0, 144, 290, 4}},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Three squares of 290 are wider than the window, which gives the row with the focus on 1
    // something to scroll.
    std::vector<LayoutTile> all = Squares(c.display.OneImage() ? 1 : 3);
    if (c.chosen >= 0) all[static_cast<size_t>(c.chosen)].chosen = true;
    if (c.marked >= 0) all[static_cast<size_t>(c.marked)].marked = true;
    VectorTiles tiles(all, all.size());
    const BrowserLayout layout = LayOutBrowser(c.display, kWindow, tiles, c.current);
    const BoardRect focus = layout.images.at(static_cast<size_t>(layout.current_index)).rect;
    EXPECT_EQ(focus, c.focus);
    ASSERT_EQ(layout.frame.has_value(), c.frame);
    if (c.frame) {
      const BoardRect& r = c.focus;
      // The four bars, top, bottom, left and right, are 4 thick, lie inside the rectangle and
      // overlap at the corners. For {0, 1, 290, 290} the bottom bar starts at 1 + 290 - 4 = 287
      // and the right one at 286.
      EXPECT_EQ((*layout.frame)[0], (BoardRect{r.left, r.top, r.width, 4}));
      EXPECT_EQ((*layout.frame)[1], (BoardRect{r.left, r.top + r.height - 4, r.width, 4}));
      EXPECT_EQ((*layout.frame)[2], (BoardRect{r.left, r.top, 4, r.height}));
      EXPECT_EQ((*layout.frame)[3], (BoardRect{r.left + r.width - 4, r.top, 4, r.height}));
    }
    ASSERT_EQ(layout.mark.has_value(), c.marked >= 0);
    if (layout.mark) {
      EXPECT_EQ(*layout.mark, c.mark);
    }
  }
}

}  // namespace
}  // namespace glanoir

namespace glanoir {
namespace {

TEST(SerieBrowserLayout, ScrollBarMovesAwayFromTheFocusOnlyWhenAsked) {
  struct Row {
    bool keep_scroll;
    int scroll;  // expected afterwards
  };
  // Both rows start scrolled to 1000 with the focus on image 0, which is then out of sight. With
  // keep_scroll the position stays; without it the layout goes back to 0 to show the focus. The
  // line is 2900 wide, so 1000 is well within what can be scrolled.
  for (const Row& row : {Row{true, 1000}, Row{false, 0}}) {
    SCOPED_TRACE(row.keep_scroll ? "scroll bar moved" : "relaid out");
    VectorTiles tiles(Squares(10), 10);
    const BrowserLayout layout =
        LayOutBrowser(SetOnLines(1), LayoutArea{371, 290, 1000}, tiles, 0, row.keep_scroll);
    EXPECT_EQ(layout.scroll, row.scroll);
    // The scroll position is already taken off the rectangles: image 0 would be at 0 and lands at
    // -1000.
    EXPECT_EQ(layout.images[0].rect.left, -row.scroll);
  }
}

}  // namespace
}  // namespace glanoir
