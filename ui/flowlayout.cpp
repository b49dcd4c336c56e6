/*
 * Wraps items into rows with one routine, Arrange, which both measures and places. heightForWidth
 * calls it to measure and setGeometry to place, so the height promised to the parent and the rows
 * laid out follow the same rule. The layout owns its items from addItem until takeAt or its own
 * destruction.
 */
#include "ui/flowlayout.h"

#include <algorithm>

#include <QWidget>

namespace glanoir {

FlowLayout::FlowLayout(int spacing) : spacing_(spacing) {}

FlowLayout::~FlowLayout() = default;

void FlowLayout::addItem(QLayoutItem* item) { items_.emplace_back(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // The caller of takeAt becomes the owner. Without the release, erasing the entry would delete
  // the item just returned.
  QLayoutItem* item = items_[static_cast<size_t>(index)].release();
  items_.erase(items_.begin() + index);
  return item;
}

int FlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  int widest = 0;
  for (const auto& item : items_) {
    if (!item->isEmpty()) widest = std::max(widest, item->minimumSize().width());
  }
  const QMargins margins = contentsMargins();
  const int width = widest + margins.left() + margins.right();
  return {width, heightForWidth(width)};
}

QSize FlowLayout::sizeHint() const {
  // Everything on one row.
  int width = 0;
  int height = 0;
  for (const auto& item : items_) {
    if (item->isEmpty()) continue;
    if (width > 0) width += spacing_;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  (void)Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  // Rows first, then each item centred on its row's height.
  struct Row {
    size_t first = 0, end = 0;
    int height = 0;
  };
  std::vector<Row> rows;
  int x = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const QLayoutItem& item = *items_[i];
    if (item.isEmpty()) continue;
    const QSize size = item.sizeHint();
    // With a width of 100 and a spacing of 5, items of 40 and 50 share a row (95), and one of 30
    // starts the next (130). An item wider than the area still gets a row, because a row is not
    // broken while x is 0.
    if (rows.empty() || (x > 0 && x + spacing_ + size.width() > area.width())) {
      rows.push_back({i, i, 0});
      x = 0;
    } else if (x > 0) {
      x += spacing_;
    }
    x += size.width();
    rows.back().end = i + 1;
    rows.back().height = std::max(rows.back().height, size.height());
  }
  int y = area.top();
  for (const Row& row : rows) {
    int left = area.left();
    for (size_t i = row.first; i < row.end; ++i) {
      QLayoutItem& item = *items_[i];
      // Empty items inside the row's index range were not measured, so they must take no spacing
      // here either.
      if (item.isEmpty()) continue;
      QSize size = item.sizeHint().boundedTo(QSize(area.width(), row.height));
      // An item that may grow upright fills its row's height, as in a row of boxes.
      if (item.widget() != nullptr &&
          (item.widget()->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag) != 0) {
        size.setHeight(std::min(row.height, item.maximumSize().height()));
      }
      if (place) item.setGeometry(QRect(QPoint(left, y + (row.height - size.height()) / 2), size));
      left += size.width() + spacing_;
    }
    y += row.height + spacing_;
  }
  const QMargins margins = contentsMargins();
  // The loop adds a spacing after the last row too, which is taken off: two rows of 20 with a
  // spacing of 5 bring y to 50 and give 45.
  return (rows.empty() ? 0 : y - spacing_ - area.top()) + margins.top() + margins.bottom();
}

}  // namespace glanoir
