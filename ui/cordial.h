// TCorDial, the correlation window: two images of one collection side by side, the
// searches that find images that are the same picture (within one set, set after set, or
// across the collection to merge sets), deletion of one image of a similar pair, the
// comparison of any two files, and the indexing of the collection's signatures. The
// searching itself is CorSearch (window/corsearch.h); this window shows its panes, runs
// it in slices between which it stays responsive, and decodes its pictures off its own
// thread. Controls carry the names the rest of the program and the tests know them by.
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDialog>
#include <QImage>

#include "window/corsearch.h"
#include "window/panepictures.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace glanoir {

class WindowDialogs;

// An image pane's picture, stretched proportionally to fill the control.
class CorImage : public QWidget {
  Q_OBJECT

 public:
  explicit CorImage(QWidget* parent);
  void SetPicture(QImage picture);
  [[nodiscard]] bool HasPicture() const { return !picture_.isNull(); }
  [[nodiscard]] QSize PictureSize() const { return picture_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TCorDial : public QDialog {
  Q_OBJECT

 public:
  // `dialogs` answers the file picker (Qt's own when null).
  explicit TCorDial(QWidget* parent = nullptr, WindowDialogs* dialogs = nullptr);
  ~TCorDial() override;

  // The main window's interval for the numbering of merged sets (10 without one).
  std::function<int32_t()> interval;
  // Shows the set of an image in a set browser window; the menu item "Série" is disabled
  // while none is given.
  std::function<void(const std::string& path)> show_set;
  // The external image editor; empty: the system's program for the file.
  std::string EditorPath;

  void OpenCollection(TCollec* collec);
  void SetLeftItem(TSerieItem* item);
  void ShowLeft();
  void ShowRight();
  // The English captions (the window is made with them while the language is English);
  // the language switch gives them to open windows. Nothing switches back to French.
  void SetEnglishCaptions();
  [[nodiscard]] CorSearch& Search() { return search_; }
  // The search is running (between its slices).
  [[nodiscard]] bool Running() const { return running_; }

  void ButtonSerieClick();
  void ButtonSeriesClick();
  void ButtonCollectionClick();
  void ButtonSerieNextClick();
  void Button2Click();
  void ButtonSup1Click();
  void ButtonSup2Click();
  void ButtonCorrelationClick();
  void Collectionindexe1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct PaneControls {
    QLabel* file = nullptr;
    QLabel* size = nullptr;
    CorImage* image = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* bottom = nullptr;
    QPushButton* sup = nullptr;
    QToolButton* browse = nullptr;
  };

  void Build();
  QWidget* BuildPane(PaneControls& pane, const char* suffix, CorSide side);
  void StartSearch(int mode);
  void ShowPane(CorSide side);
  void ShowBoth();
  void PictureReady(int slot, const PanePicture& picture);
  void MarkProposed(bool shown);
  void Browse(CorSide side);
  void EditPane(CorSide side);
  void ShowSetOf(CorSide side);
  void PopupFor(CorSide side, const QPoint& global);
  [[nodiscard]] PaneControls& Controls(CorSide side) {
    return side == CorSide::kLeft ? left_ : right_;
  }

  CorSearch search_;
  WindowDialogs* dialogs_;
  PaneControls left_;
  PaneControls right_;
  QLineEdit* EditHeight = nullptr;
  QLineEdit* EditWidth = nullptr;
  QLineEdit* EditSeuil = nullptr;
  QLabel* LabelHauteur = nullptr;
  QLabel* LabelLargeur = nullptr;
  QLabel* LabelSeuil = nullptr;
  QLabel* Resultat = nullptr;
  QPushButton* ButtonCorrelation = nullptr;
  QPushButton* ButtonCollection = nullptr;
  QPushButton* ButtonSeries = nullptr;
  QPushButton* ButtonSerie = nullptr;
  QPushButton* ButtonSerieNext = nullptr;
  QPushButton* Button2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Editer1 = nullptr;
  QAction* Srie1 = nullptr;
  QAction* Collectionindexe1 = nullptr;
  QAction* Stop1 = nullptr;
  CorSide popup_side_ = CorSide::kLeft;
  bool english_ = false;
  bool stop_requested_ = false;
  bool running_ = false;
  // Made last and destroyed first: its thread calls back into this window.
  std::unique_ptr<PanePictures> pictures_;
  std::string requested_[2];  // the picture last asked for in each pane
};

}  // namespace glanoir
