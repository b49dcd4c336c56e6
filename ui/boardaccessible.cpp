/*
 * Presents the painted board to Qt's accessibility layer as a tree of interfaces, with the canvas
 * at the root and row panels and tiles below it. Interfaces hold a tile id and ask the canvas for
 * its state on each call, so they keep no copy that could go stale. The canvas creates tile
 * interfaces on first request, keeps their Qt ids in accessible_tiles_ and deletes them when a
 * tile or the canvas goes. Child lists are cached and refreshed when the canvas's generation
 * number moves, so code that alters tiles must go through BoardCanvas::Changed.
 */
#include "ui/boardaccessible.h"

#include <algorithm>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include "ui/boardcanvas.h"

namespace glanoir {

namespace {

// The tiles in sight on a panel, read again only after the canvas changed.
class ChildrenCache {
 public:
  // The returned reference points into the cache, so its contents last only until a call that
  // refills it. The flag is needed because generation 0 and panel 0 could match the initial values
  // before anything was read.
  const std::vector<uint64_t>& Of(const BoardCanvas& canvas, uint64_t panel) const {
    if (!valid_ || generation_ != canvas.Generation() || panel_ != panel) {
      ids_ = canvas.ChildrenInSight(panel);
      generation_ = canvas.Generation();
      panel_ = panel;
      valid_ = true;
    }
    return ids_;
  }

 private:
  mutable bool valid_ = false;
  mutable uint64_t generation_ = 0;
  mutable uint64_t panel_ = 0;
  mutable std::vector<uint64_t> ids_;
};

// The negative test must come before the cast, which would turn -1 into a huge index.
QAccessibleInterface* ChildOf(BoardCanvas& canvas, const std::vector<uint64_t>& ids, int index) {
  if (index < 0 || static_cast<size_t>(index) >= ids.size()) return nullptr;
  return canvas.TileAccessible(ids[static_cast<size_t>(index)]);
}

// Comparing pointers works because TileAccessible returns the same registered interface for an id
// as long as it lives. The search also creates interfaces for the tiles it passes that had none.
int IndexIn(const std::vector<uint64_t>& ids, BoardCanvas& canvas,
            const QAccessibleInterface* child) {
  if (child == nullptr) return -1;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (canvas.TileAccessible(ids[i]) == child) return static_cast<int>(i);
  }
  return -1;
}

// The direct child of `panel` under a point of the screen, if any.
QAccessibleInterface* ChildAt(BoardCanvas& canvas, uint64_t panel, int x, int y) {
  // The chain runs from the topmost tile to the board panel, so the entry before a panel is its
  // direct child. With the chain 7, 3, 1, panel 3 yields tile 7, panel 1 yields row 3, and 7
  // itself yields nothing.
  const std::vector<uint64_t> chain = canvas.ChainAt(canvas.mapFromGlobal(QPoint(x, y)));
  const auto at = std::find(chain.begin(), chain.end(), panel);
  if (at == chain.end() || at == chain.begin()) return nullptr;
  return canvas.TileAccessible(*(at - 1));
}

// Stands for one row panel or tile. It can outlive its record or the canvas, so the overrides that
// read the record start with isValid().
class TileInterface : public QAccessibleInterface {
 public:
  TileInterface(BoardCanvas* canvas, uint64_t id) : canvas_(canvas), id_(id) {}

  bool isValid() const override { return canvas_ && canvas_->StateOf(id_) != nullptr; }
  // There is no QObject behind a painted tile, which is why these interfaces are registered by
  // hand and not found through the factory.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }

  QAccessibleInterface* parent() const override {
    if (!isValid()) return nullptr;
    const uint64_t panel = canvas_->StateOf(id_)->parent;
    // The board panel is not exposed as a level of its own: the canvas's interface takes its place
    // as the parent of the rows.
    if (panel == 0 || panel == canvas_->BoardPanelId()) {
      return QAccessible::queryAccessibleInterface(canvas_.data());
    }
    return canvas_->TileAccessible(panel);
  }
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    return isValid() ? ChildOf(*canvas_, Children(), index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return isValid() ? IndexIn(Children(), *canvas_, child) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return isValid() ? ChildAt(*canvas_, id_, x, y) : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const BoardTileState& state = *canvas_->StateOf(id_);
    switch (t) {
      case QAccessible::Name:
        return canvas_->AccessibleName(id_);
      case QAccessible::Value:
        if (state.kind == BoardControlKind::kProgressBar && state.maximum > 0) {
          // Integer division drops the fraction: position 1 of 3 reads 33%. A maximum of 0 has no
          // percentage and gives an empty value.
          return QString::number(state.position * 100 / state.maximum) + QLatin1Char('%');
        }
        return {};
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = canvas_->RectOf(id_);
    return {canvas_->mapToGlobal(r.topLeft()), r.size()};
  }
  QAccessible::Role role() const override {
    if (!isValid()) return QAccessible::NoRole;
    switch (canvas_->StateOf(id_)->kind) {
      case BoardControlKind::kBoardPanel:
      case BoardControlKind::kRowPanel:
        return QAccessible::Grouping;
      case BoardControlKind::kLabel:
        return QAccessible::StaticText;
      case BoardControlKind::kImage:
        return QAccessible::Graphic;
      case BoardControlKind::kProgressBar:
        return QAccessible::ProgressBar;
    }
    return QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // Invisible means that the tile or a panel above it is hidden; offscreen means that its
    // rectangle lies outside the canvas. A tile scrolled away is offscreen without being
    // invisible.
    s.invisible = !canvas_->Shown(id_);
    s.offscreen = !canvas_->RectOf(id_).intersects(canvas_->rect());
    return s;
  }

 private:
  const std::vector<uint64_t>& Children() const {
    // A shared empty list lets the function return a reference even when there is nothing to
    // cache.
    static const std::vector<uint64_t> none;
    if (!isValid() || canvas_->StateOf(id_)->kind != BoardControlKind::kRowPanel) return none;
    return children_.Of(*canvas_, id_);
  }

  QPointer<BoardCanvas> canvas_;
  uint64_t id_;
  ChildrenCache children_;
};

// The root interface. It takes the widget behaviour from Qt and replaces the child queries, since
// the children are painted and not widgets.
class CanvasInterface : public QAccessibleWidget {
 public:
  explicit CanvasInterface(BoardCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::Client) {}

  QString text(QAccessible::Text t) const override {
    // The board is named after the container it covers.
    if (t == QAccessible::Name && Canvas()->parentWidget() != nullptr) {
      return Canvas()->parentWidget()->accessibleName();
    }
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    return ChildOf(*Canvas(), Children(), index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return IndexIn(Children(), *Canvas(), child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return ChildAt(*Canvas(), Canvas()->BoardPanelId(), x, y);
  }

 private:
  // The cast holds because Factory creates this class for a BoardCanvas only.
  BoardCanvas* Canvas() const { return static_cast<BoardCanvas*>(widget()); }
  // Zero asks for the board panel; ChildrenInSight replaces it with the current panel's id.
  const std::vector<uint64_t>& Children() const { return children_.Of(*Canvas(), 0); }

  ChildrenCache children_;
};

// Qt offers every object to the factory; null for other classes lets it try elsewhere.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<BoardCanvas*>(object)) return new CanvasInterface(canvas);
  return nullptr;
}

}  // namespace

void InstallBoardAccessibility() {
  // The static's initialiser runs once, even with several callers, so the factory is not installed
  // twice.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

QAccessibleInterface* BoardCanvas::TileAccessible(uint64_t id) {
  if (StateOf(id) == nullptr) return nullptr;
  const auto found = accessible_tiles_.find(id);
  if (found != accessible_tiles_.end()) {
    // The stored id is checked with Qt first: if the interface is no longer registered, a new one
    // is made and its id replaces the old.
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second)) {
      return known;
    }
  }
  // Qt owns the interface once registered; the canvas deletes it when the tile goes.
  auto* made = new TileInterface(this, id);
  accessible_tiles_[id] = QAccessible::registerAccessibleInterface(made);
  return made;
}

// Destroy calls this for each tile, but an interface exists only for tiles that were asked for, so
// an unknown id is normal.
void BoardCanvas::ForgetAccessibleTile(uint64_t id) {
  const auto found = accessible_tiles_.find(id);
  if (found == accessible_tiles_.end()) return;
  QAccessible::deleteAccessibleInterface(found->second);
  accessible_tiles_.erase(found);
}

void BoardCanvas::ForgetAccessibleTiles() {
  for (const auto& [id, accessible] : accessible_tiles_) {
    QAccessible::deleteAccessibleInterface(accessible);
  }
  accessible_tiles_.clear();
}

}  // namespace glanoir
