// A layout that places its items left to right and starts a new row where the next one
// would not fit: the toolbar wraps in a narrow window instead of squeezing its controls
// over one another. Its minimum is the widest item, with the height the rows need at
// that width, so that a window held at its minimum size still shows every item whole.
#pragma once

#include <memory>
#include <vector>

#include <QLayout>

namespace glanoir {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(int spacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (placing them when `place`); the height used.
  int Arrange(const QRect& rect, bool place) const;

  int spacing_;
  std::vector<std::unique_ptr<QLayoutItem>> items_;
};

}  // namespace glanoir
