// TSerieDial, the set browser window: one widget paints the images in sight from the
// model's layout (window/seriebrowser.h), pictures decoded off the window's thread at the
// size shown; the window forwards mouse, keys, menus and drops to the model. Any number
// may be open; images drag from one to another. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "ui/dialogs.h"
#include "window/seriebrowser.h"

class QLabel;
class QMenu;
class QScrollBar;

namespace glanoir {

class TFilesDrop;
class SerieCanvas;

class TSerieDial : public QWidget, public SerieBrowserView, public MessageBoxPort {
  Q_OBJECT

 public:
  // `dialogs` null: Qt's own boxes over this window.
  explicit TSerieDial(WindowDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TSerieDial() override;

  [[nodiscard]] SerieBrowser& Browser() { return *browser_; }
  [[nodiscard]] SerieCanvas& Canvas() { return *canvas_; }
  // The interval of the numbering commands; the main window sets it.
  void SetInterval(int32_t interval) { interval_ = interval; }
  // Every picture of the browser windows is decoded through this one cache.
  [[nodiscard]] static BrowserPictures& Pictures();
  [[nodiscard]] static PictureSizes& Sizes();

  // SerieBrowserView
  [[nodiscard]] LayoutArea Area() const override;
  void Changed() override;
  void RedisplayLater() override;
  void CloseLater() override;
  [[nodiscard]] bool Confirm(const std::string& text, const std::string& caption) override;
  [[nodiscard]] std::optional<std::string> ChooseDestination(const std::string& title,
                                                             const std::string& name) override;
  void OpenAnother(TSerieItem& item, bool beside) override;
  [[nodiscard]] MessageBoxPort* Boxes() override { return this; }
  [[nodiscard]] int32_t Interval() const override { return interval_; }
  // MessageBoxPort
  void ShowError(const std::string& text, const std::string& caption) override;

  // Made in the language of the moment; the switch to English gives an open window its
  // English captions (nothing switches back to French before the next start).
  void SetEnglishCaptions();

  // The main window's image editor (empty: none) for "Editer/ouvrir", and the
  // correlation window for "Correlation" on the current item. Unset: the system's handler
  // opens the folder, and "Correlation" does nothing.
  std::function<std::string()> editor;
  std::function<void(TSerieItem& item)> correlation;

  // The menus, built with their French and English captions.
  [[nodiscard]] QMenu* ImageMenu() const { return popup_; }
  [[nodiscard]] QMenu* EmptyMenu() const { return popup_debut_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void Browse();
  void UpdateScrollBar();

  std::unique_ptr<QtDialogs> own_dialogs_;
  WindowDialogs* dialogs_;
  std::unique_ptr<SerieBrowser> browser_;
  SerieCanvas* canvas_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QLabel* memo_debut_ = nullptr;
  QMenu* popup_ = nullptr;
  QMenu* popup_debut_ = nullptr;
  TFilesDrop* drop_target_ = nullptr;
  int32_t interval_ = 10;
  bool redisplay_posted_ = false;
};

// The image area: paints the images in sight and the red bars, takes presses, drags and
// drops. UI thread.
class SerieCanvas : public QWidget {
  Q_OBJECT

 public:
  SerieCanvas(TSerieDial& dial, SerieBrowser& browser);

  // The image under the point, or none.
  [[nodiscard]] std::optional<size_t> ImageAt(QPoint at) const;
  // The images painted by the last paint, and the pictures it found ready.
  [[nodiscard]] size_t PaintedImages() const { return painted_; }
  [[nodiscard]] size_t PaintedReady() const { return painted_ready_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TSerieDial& dial_;
  SerieBrowser& browser_;
  std::optional<QPoint> press_at_;
  size_t painted_ = 0;
  size_t painted_ready_ = 0;
};

// Opens a browser window on the set of `file` in the collection of `index_path` (read when
// no open collection has that index), showing `file` as one zoomed picture. Null, with a
// red message, when the index cannot be read.
TSerieDial* OpenSerieBrowser(const std::string& index_path, const std::string& file);

}  // namespace glanoir
