/*
 * Shows the pictures of sets in a window and turns mouse, keyboard, menu and drop input into calls
 * on a SerieBrowser, which holds the images, the layout and the current index. The browser works
 * back through the window: Area gives it the canvas size and scroll position, and Changed
 * refreshes the title, scroll bar and canvas. SerieCanvas paints the layout and asks a picture
 * store shared by the windows for what is not decoded yet; when a picture is ready, the open
 * windows repaint and find it there.
 */
#include "ui/seriedial.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "collections/collectionindex.h"
#include "platform/shellopen.h"
#include "support/console.h"
#include "ui/filesdrop.h"

namespace glanoir {

namespace {

QString U(const std::string& text) { return QString::fromStdString(text); }
QString U(const char* text) { return QString::fromUtf8(text); }

// An image dragged between browser windows: the source window and the image's index.
constexpr const char* kImageDragType = "application/x-glanoir-browser-image";
// The mouse moves this far with the button held before a drag starts.
constexpr int kDragDistance = 5;
// What the window takes when a picture has no size (its file does not load).
constexpr PictureSize kPlaceholderSize{64, 64};
const QColor kBarColour(Qt::red);

// The English caption of a menu item, which the switch to English gives it.
constexpr const char* kEnglishProperty = "glanoirEnglish";

constexpr const char* kDropHereFrench = "Déposer ici\nune image\nde la série\nsélectionnée";
constexpr const char* kDropHereEnglish = "Drop here\none picture\nof the selected\nset";
constexpr const char* kDropNowFrench = "Déposer à présent les images à fusionner";
constexpr const char* kDropNowEnglish = "Now drop the pictures to merge";
constexpr const char* kCanvasEnglish = "Pictures of the set";

QRect ToQRect(const BoardRect& r) { return {r.left, r.top, r.width, r.height}; }

// Windows open now, so that a picture decoded on a worker reaches each of them.
std::vector<QPointer<TSerieDial>>& OpenDials() {
  // The constructor adds each window and the destructor takes it out; an entry turns null if its
  // window goes, so readers test it before use.
  static std::vector<QPointer<TSerieDial>> dials;
  return dials;
}

// The id is the address of a SerieBrowser written as a number. It is only compared with the
// windows still in the list and never turned back into a pointer, so a number that matches none of
// them gives null.
SerieBrowser* BrowserWithId(quintptr id) {
  for (DblCollection2* n = BrowserWindows.First(); n != nullptr; n = n->Next()) {
    SerieBrowser* window = static_cast<TListeDial*>(n)->Window;
    if (reinterpret_cast<quintptr>(window) == id) return window;
  }
  return nullptr;
}

}  // namespace

// ---- the window ----

BrowserPictures& TSerieDial::Pictures() {
  static BrowserPictures pictures;
  // The initialiser of a function's static runs once, so the callback is installed a single time
  // however often Pictures() is called.
  static const bool hooked = [] {
    pictures.SetReady([] {
      // The callback may come from a decoding thread, where widgets must not be touched; the
      // queued call to the application object moves the repaint to the UI thread.
      QMetaObject::invokeMethod(
          qApp,
          [] {
            // The callback does not say which picture is ready, so each window repaints and its
            // paintEvent looks its pictures up again.
            for (const QPointer<TSerieDial>& dial : OpenDials()) {
              if (dial != nullptr) dial->Canvas().update();
            }
          },
          Qt::QueuedConnection);
    });
    return true;
  }();
  (void)hooked;
  return pictures;
}

PictureSizes& TSerieDial::Sizes() {
  static PictureSizes sizes;
  return sizes;
}

TSerieDial::TSerieDial(WindowDialogs* dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
  if (dialogs_ == nullptr) {
    own_dialogs_ = std::make_unique<QtDialogs>(this);
    dialogs_ = own_dialogs_.get();
  }
  setObjectName("SerieDial");
  // Closing destroys the window, so it has to be made with new, and whoever keeps a pointer to it
  // must expect it to go.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  resize(371, 290);
  (void)Pictures();
  // Made before the canvas, which keeps a reference to it. The canvas, scroll bar and label do not
  // exist yet, so the SerieBrowser constructor must not call Area or Changed.
  browser_ = std::make_unique<SerieBrowser>(*this, Sizes(), kPlaceholderSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  canvas_ = new SerieCanvas(*this, *browser_);
  layout->addWidget(canvas_, 1);
  scroll_ = new QScrollBar(Qt::Horizontal, this);
  scroll_->setObjectName("ScrollBox1HorzScrollBar");
  scroll_->setAccessibleName(U(Tr("Défilement des images", "Scroll the pictures")));
  layout->addWidget(scroll_);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int) { browser_->Scrolled(); });
  memo_debut_ = new QLabel(canvas_);
  memo_debut_->setObjectName("MemoDebut");
  memo_debut_->setText(U(Tr(kDropHereFrench, kDropHereEnglish)));
  memo_debut_->setAccessibleName(memo_debut_->text());
  memo_debut_->move(8, 8);
  memo_debut_->adjustSize();
  drop_target_ = new TFilesDrop(this);
  drop_target_->SetDropControl(canvas_);
  drop_target_->SetEnableDrop(true);
  drop_target_->OnDrop = [this](TFilesDrop& sender) {
    browser_->DropFiles(sender.Files(), std::nullopt, nullptr);
  };
  BuildMenus();
  OpenDials().emplace_back(this);
  // Comes last because it reads the browser and writes to the label, the scroll bar and the
  // canvas, which must all exist by now.
  Changed();
}

TSerieDial::~TSerieDial() {
  auto& dials = OpenDials();
  dials.erase(
      std::remove_if(dials.begin(), dials.end(),
                     [this](const QPointer<TSerieDial>& d) { return d == this || d == nullptr; }),
      dials.end());
  // The model leaves BrowserWindows before the widgets it reports to go.
  browser_.reset();
}

void TSerieDial::BuildMenus() {
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  popup_debut_ = new QMenu(this);
  popup_debut_->setObjectName("PopupMenuDebut");
  // Stores the English text on the action beside the one shown, so that SetEnglishCaptions can
  // relabel it without a list of items. Submenus do not pass through here and need the property
  // set by hand, as below.
  auto add = [this](QMenu* menu, const char* name, const char* french, const char* english,
                    auto handler) {
    QAction* action = menu->addAction(U(Tr(french, english)));
    action->setObjectName(name);
    action->setProperty(kEnglishProperty, U(english));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // Each context menu gets its own Display submenu. The actions inside carry the same object names
  // in both, so a search by name has to start from the right menu.
  for (QMenu* root : {popup_, popup_debut_}) {
    QMenu* display = root->addMenu(U(Tr("Affichage", "Display")));
    display->menuAction()->setProperty(kEnglishProperty, U("Display"));
    display->setObjectName(root == popup_ ? "Affichage1" : "AffichageDebut");
    add(display, "N1imagetaillerelle1", "1 image taille réelle", "1 picture real size",
        [this] { browser_->ShowOneRealSize(); });
    add(display, "N1image1", "1 image zoom", "1 zoomed picture",
        [this] { browser_->ShowOneZoomed(); });
    add(display, "Auto1", "Auto", "Auto", [this] { browser_->ShowAuto(); });
    QMenu* one_set = display->addMenu(U(Tr("1 série", "1 Set")));
    one_set->menuAction()->setProperty(kEnglishProperty, U("1 Set"));
    one_set->setObjectName("lignes1");
    const struct {
      const char* name;
      int lines;
    } set_lines[] = {{"Toutes1", 1},   {"N2lignes1", 2},   {"N3lignes1", 3},
                     {"N4lignes1", 4}, {"N5lignes1", 5},   {"N6lignes1", 6},
                     {"N8lignes1", 8}, {"N10lignes1", 10}, {"N15lignes1", 15}};
    for (const auto& entry : set_lines) {
      const std::string fr =
          std::to_string(entry.lines) + (entry.lines == 1 ? " ligne" : " lignes");
      const std::string en = std::to_string(entry.lines) + " lines";
      // A local copy, captured by value, because the handler runs long after the loop's entry is
      // gone.
      const int lines = entry.lines;
      add(one_set, entry.name, fr.c_str(), en.c_str(),
          [this, lines] { browser_->ShowSetOnLines(lines); });
    }
    QMenu* sets = display->addMenu(U(Tr("séries", "Sets")));
    sets->menuAction()->setProperty(kEnglishProperty, U("Sets"));
    sets->setObjectName("Sries1");
    const struct {
      const char* name;
      int lines;
    } sets_lines[] = {{"N1srie1", 1},         {"N5images1", 2}, {"N6sries3lignes1", 3},
                      {"N6sries4lignes1", 4}, {"N10sries1", 5}, {"N12sries3lignes1", 6},
                      {"N7lignes1", 7},       {"N15sries1", 8}, {"N20sries1", 10}};
    // The count that matters is the lines field, not the number in the object name: "N10sries1"
    // asks for 5 lines and "N20sries1" for 10.
    for (const auto& entry : sets_lines) {
      const std::string fr =
          std::to_string(entry.lines) + (entry.lines == 1 ? " ligne" : " lignes");
      const std::string en = std::to_string(entry.lines) + (entry.lines == 1 ? " line" : " lines");
      const int lines = entry.lines;
      add(sets, entry.name, fr.c_str(), en.c_str(),
          [this, lines] { browser_->ShowSetsOnLines(lines); });
    }
    QAction* ignore =
        add(display, "Ignorersries1image1", "Ignorer séries 1 image",
            "ignore set with only one picture", [this] { browser_->ToggleIgnoreSingleSets(); });
    ignore->setCheckable(true);
  }
  add(popup_, "Renomme1", "Renomme/déplace", "Rename/Move", [this] { browser_->RenameOrMove(); });
  add(popup_, "Renumrote1", "Renumérote la série", "Renumber the set",
      [this] { browser_->Renumber(); });
  add(popup_, "Reconstruit1", "Reconstruit la série", "Rebuild the set",
      [this] { browser_->Rebuild(); });
  add(popup_, "Eclaterlasrie1", "Eclater la série", "explode the set",
      [this] { browser_->Explode(); });
  add(popup_, "Raz1", "Nouvelle série", "New set", [this] { browser_->MakeEmpty(); });
  add(popup_, "Supprimer1", "Supprimer le/les fichiers", "Delete the file(s)",
      [this] { browser_->Delete(); });
  add(popup_, "Ouvriruneautrefentre1", "Ouvrir une autre fenêtre", "Open another window",
      [this] { browser_->OpenAnother(); });
  add(popup_, "Editerouvrir1", "Editer/ouvrir", "Edit/Open", [this] {
    // The editor callback may be unset, and the browser then receives an empty string. No target
    // means nothing to open, and a target with an empty program goes to the desktop's default
    // opener.
    const std::optional<SerieBrowser::EditTarget> target =
        browser_->EditOpenTarget(editor ? editor() : std::string());
    if (!target) return;
    if (target->program.empty()) {
      (void)OpenWithDefaultHandler(target->path);
    } else {
      (void)StartProgram(target->program, target->path);
    }
  });
  add(popup_, "Correlationimage1", "Correlation", "Correlation", [this] {
    // Does nothing without a current picture or when no correlation callback was given to the
    // window.
    if (TSerieItem* item = browser_->CurrentItem(); item != nullptr && correlation) {
      correlation(*item);
    }
  });
  add(popup_debut_, "ParcourirSlectionner1", "Parcourir/Sélectionner", "Browser to select",
      [this] { Browse(); });
}

void TSerieDial::Browse() {
  FileDialogRequest request;
  request.title = Tr("Parcourir/Sélectionner", "Browser to select");
  request.filters = {"Images (*.jpg *.jpeg *.gif *.bmp)"};
  const std::optional<std::string> file = dialogs_->OpenFile(request);
  // A cancelled dialog leaves the window and its tooltip as they were.
  if (!file) return;
  browser_->ShowFile(*file);
  canvas_->setToolTip(U(Tr(kDropNowFrench, kDropNowEnglish)));
}

void TSerieDial::SetEnglishCaptions() {
  // findChildren goes down through the nested submenus, so their actions are met too; an action
  // without the property keeps its text.
  for (QAction* action : findChildren<QAction*>()) {
    const QVariant english = action->property(kEnglishProperty);
    if (english.isValid()) action->setText(english.toString());
  }
  scroll_->setAccessibleName(U("Scroll the pictures"));
  memo_debut_->setText(U(kDropHereEnglish));
  memo_debut_->setAccessibleName(memo_debut_->text());
  memo_debut_->adjustSize();
  canvas_->setAccessibleName(U(kCanvasEnglish));
  // The tooltip is empty until Browse has shown a file, and it must stay empty until then.
  if (!canvas_->toolTip().isEmpty()) canvas_->setToolTip(U(kDropNowEnglish));
  Changed();  // the caption of an empty window
}

LayoutArea TSerieDial::Area() const {
  return LayoutArea{canvas_->width(), canvas_->height(), scroll_->value()};
}

void TSerieDial::UpdateScrollBar() {
  const BrowserLayout& layout = browser_->Layout();
  // Without the blocker, setRange and setValue could emit valueChanged and run Scrolled() for a
  // move that the browser made itself.
  const QSignalBlocker block(scroll_);
  // The layout's own scroll counts in the maximum, so that setValue below does not cut it. With a
  // range of 1000 and a canvas 371 wide the maximum is 629, but a scroll of 700 raises it to 700;
  // content narrower than the canvas gives 0.
  scroll_->setRange(0, std::max({0, layout.scroll_range - canvas_->width(), layout.scroll}));
  scroll_->setPageStep(std::max(1, canvas_->width()));
  scroll_->setValue(layout.scroll);
}

void TSerieDial::Changed() {
  setWindowTitle(U(browser_->Caption()));
  memo_debut_->setVisible(browser_->Empty());
  UpdateScrollBar();
  canvas_->update();
}

// Groups the requests made before the event loop runs again into one redisplay. The flag is
// cleared before Redisplay(), so a request made during it posts a new one instead of being lost.
void TSerieDial::RedisplayLater() {
  if (redisplay_posted_) return;
  redisplay_posted_ = true;
  QTimer::singleShot(0, this, [this] {
    redisplay_posted_ = false;
    browser_->Redisplay();
  });
}

// Waits for the event loop, so that the code that asked for the close finishes before the window
// starts to go.
void TSerieDial::CloseLater() {
  QTimer::singleShot(0, this, [this] { close(); });
}

bool TSerieDial::Confirm(const std::string& text, const std::string& caption) {
  return dialogs_->Confirm(text, caption);
}

std::optional<std::string> TSerieDial::ChooseDestination(const std::string& title,
                                                         const std::string& /*name*/) {
  FileDialogRequest request;
  request.title = title;
  return dialogs_->SaveFile(request);
}

void TSerieDial::OpenAnother(TSerieItem& item, bool beside) {
  // The new window has no parent and can outlive this one. Dialogs owned by this window would die
  // with it, so the other window then gets null and makes its own; dialogs supplied from outside
  // are passed on.
  auto* other = new TSerieDial(dialogs_ == own_dialogs_.get() ? nullptr : dialogs_);
  other->SetInterval(interval_);
  other->editor = editor;
  other->correlation = correlation;
  other->Browser().ShowFile(ItemPath(item));
  other->Browser().ShowAuto();
  if (beside) {
    other->move(pos() + QPoint(100, 100));
    other->show();
  } else {
    other->showMaximized();
  }
}

void TSerieDial::ShowError(const std::string& text, const std::string& caption) {
  dialogs_->Message(text, caption, MessageIcon::kError);
}

void TSerieDial::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  std::optional<BrowserKey> key;
  switch (event->key()) {
    case Qt::Key_Delete:
      key = BrowserKey::kDelete;
      break;
    case Qt::Key_C:
      if (ctrl) key = BrowserKey::kCopy;
      break;
    case Qt::Key_V:
      if (ctrl) key = BrowserKey::kPaste;
      break;
    case Qt::Key_PageDown:
      key = BrowserKey::kPageDown;
      break;
    case Qt::Key_PageUp:
      key = BrowserKey::kPageUp;
      break;
    case Qt::Key_Right:
      key = BrowserKey::kRight;
      break;
    case Qt::Key_Left:
      key = BrowserKey::kLeft;
      break;
    case Qt::Key_Plus:
      // Only the keypad's plus and minus count; the same signs on the main keys fall through to
      // the base class, as do C and V without Ctrl.
      if (keypad) key = BrowserKey::kPlus;
      break;
    case Qt::Key_Minus:
      if (keypad) key = BrowserKey::kMinus;
      break;
    default:
      break;
  }
  if (!key) {
    QWidget::keyPressEvent(event);
    return;
  }
  browser_->Key(*key);
  event->accept();
}

void TSerieDial::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The places of the pictures depend on the canvas size, so the layout is computed again.
  browser_->RunLayout();
}

void TSerieDial::closeEvent(QCloseEvent* event) { event->accept(); }

// ---- the image area ----

SerieCanvas::SerieCanvas(TSerieDial& dial, SerieBrowser& browser)
    : QWidget(&dial), dial_(dial), browser_(browser) {
  setObjectName("ScrollBox1");
  setAccessibleName(U(Tr("Images de la série", kCanvasEnglish)));
  setAcceptDrops(true);
  setMinimumSize(1, 1);
}

std::optional<size_t> SerieCanvas::ImageAt(QPoint at) const {
  const auto& placed = browser_.Layout().images;
  // The layout and the image list are separate vectors whose lengths may differ, so the loop stops
  // at the shorter one. A picture out of sight is skipped even when its rectangle contains the
  // point.
  for (size_t i = 0; i < placed.size() && i < browser_.Images().size(); ++i) {
    if (placed[i].shown && ToQRect(placed[i].rect).contains(at)) return i;
  }
  return std::nullopt;
}

void SerieCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().window());
  const BrowserLayout& layout = browser_.Layout();
  const auto& images = browser_.Images();
  BrowserPictures& pictures = TSerieDial::Pictures();
  std::vector<std::pair<std::string, PictureSize>> wanted;
  painted_ = 0;
  painted_ready_ = 0;
  for (size_t i = 0; i < layout.images.size() && i < images.size(); ++i) {
    const BrowserLayout::Placed& placed = layout.images[i];
    const QRect rect = ToQRect(placed.rect);
    // Only the pictures that touch the area to repaint are drawn, counted and asked for.
    if (!placed.shown || rect.isEmpty() || !rect.intersects(event->rect())) continue;
    ++painted_;
    const BrowserImage& image = images[i];
    // An image without a path has nothing to decode: it is drawn as a grey cell with a cross.
    if (image.path.empty()) {
      painter.fillRect(rect, QColor(0xc0, 0xc0, 0xc0));
      painter.setPen(Qt::darkGray);
      painter.drawLine(rect.topLeft(), rect.bottomRight());
      painter.drawLine(rect.topRight(), rect.bottomLeft());
      continue;
    }
    // The size on screen goes with the path in the lookup, and the same pair goes into wanted when
    // the picture is not ready.
    const PictureSize shown{rect.width(), rect.height()};
    const BrowserPictures::Lookup found = pictures.Picture(image.path, shown);
    if (found.state == BrowserPictures::State::kReady && found.picture != nullptr) {
      // The QImage below points into this bitmap's rows, so the bitmap must stay alive until
      // drawImage returns. The stride is passed because rows may be longer than three bytes per
      // pixel.
      const Bitmap24& bitmap = *found.picture;
      // Wraps the decoded rows without copying them.
      const QImage view(bitmap.Bytes().data(), bitmap.Width(), bitmap.Height(),
                        static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
      painter.drawImage(rect, view);
      ++painted_ready_;
    } else if (found.state == BrowserPictures::State::kFailed) {
      // A failed picture stays grey and is not added to wanted, so a file that does not load is
      // not asked for again at each repaint.
      painter.fillRect(rect, QColor(0xc0, 0xc0, 0xc0));
    } else {
      painter.fillRect(rect, QColor(0xe8, 0xe8, 0xe8));
      wanted.emplace_back(image.path, shown);
    }
  }
  // The one in focus first: it is decoded before the rest of the sight.
  const auto focus = static_cast<size_t>(std::max(0, browser_.CurrentIndex()));
  // A negative current index has been raised to 0, which makes the first image the focus; this
  // test covers an empty list.
  if (focus < images.size()) {
    const auto first = std::find_if(wanted.begin(), wanted.end(),
                                    [&](const auto& w) { return w.first == images[focus].path; });
    // The rotation moves one entry to the front and keeps the order of the others: a, b, c, d with
    // the focus on c becomes c, a, b, d.
    if (first != wanted.end()) std::rotate(wanted.begin(), first, first + 1);
  }
  pictures.Want(wanted);
  // The red bars are drawn after the pictures, which would otherwise cover them.
  if (layout.frame) {
    for (const BoardRect& bar : *layout.frame) painter.fillRect(ToQRect(bar), kBarColour);
  }
  if (layout.mark) painter.fillRect(ToQRect(*layout.mark), kBarColour);
}

void SerieCanvas::mousePressEvent(QMouseEvent* event) {
  const std::optional<size_t> index = ImageAt(event->position().toPoint());
  // Cleared before the hit test, so that a press beside the pictures cannot leave an older
  // starting point for a drag.
  press_at_.reset();
  if (!index) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  browser_.Press(*index,
                 ClickModifiers{(mods & Qt::ShiftModifier) != 0, (mods & Qt::ControlModifier) != 0},
                 event->button() == Qt::LeftButton);
  if (event->button() == Qt::LeftButton) press_at_ = event->position().toPoint();
}

void SerieCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!press_at_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is the sum of both axes: 3 pixels across and 2 down make 5 and start the drag, 4
  // across alone do not.
  if ((event->position().toPoint() - *press_at_).manhattanLength() < kDragDistance) return;
  // Cleared before the drag runs its own event loop, so that one press starts one drag at most.
  press_at_.reset();
  const int32_t index = browser_.CurrentIndex();
  if (index < 0 || static_cast<size_t>(index) >= browser_.Images().size()) return;
  auto* mime = new QMimeData;
  // The data reads "address:index" in decimal, which dropEvent splits at the colon. The address
  // has a meaning only inside this process.
  mime->setData(kImageDragType, QByteArray::number(reinterpret_cast<quintptr>(&browser_)) + ":" +
                                    QByteArray::number(index));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

void SerieCanvas::mouseDoubleClickEvent(QMouseEvent* /*event*/) { browser_.OpenAnother(); }

void SerieCanvas::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = browser_.Empty() ? dial_.EmptyMenu() : dial_.ImageMenu();
  // popup() returns at once, and the choice arrives later through the action's handler; the menus
  // belong to the window, so nothing is freed here.
  menu->popup(event->globalPos());
}

void SerieCanvas::dragEnterEvent(QDragEnterEvent* event) {
  // Takes only pictures dragged from a browser window; dropped files go through the TFilesDrop
  // that the window sets on this canvas.
  if (event->mimeData()->hasFormat(kImageDragType)) event->acceptProposedAction();
}

void SerieCanvas::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(kImageDragType)) return;
  event->acceptProposedAction();
  // Near the sides of an image, the neighbour is brought into sight.
  const QPoint at = event->position().toPoint();
  const std::optional<size_t> index = ImageAt(at);
  if (!index) return;
  const QRect rect = ToQRect(browser_.Layout().images[*index].rect);
  const size_t count = browser_.Images().size();
  int shift = 0;
  // The outer quarters of a picture scroll by a quarter of its width. For one 200 wide starting at
  // x 100, a pointer beyond 249 scrolls by 50 and one before 150 by -50. The first picture does
  // not scroll left and the last does not scroll right, as they have no neighbour there.
  if (at.x() > rect.right() - rect.width() / 4 && *index + 1 < count) shift = rect.width() / 4;
  if (at.x() < rect.left() + rect.width() / 4 && *index > 0) shift = -rect.width() / 4;
  // setValue keeps the result inside the bar's range, and its valueChanged signal makes the
  // browser follow.
  if (shift != 0) dial_.findChild<QScrollBar*>()->setValue(dial_.Area().scroll + shift);
}

void SerieCanvas::dropEvent(QDropEvent* event) {
  const QList<QByteArray> parts = event->mimeData()->data(kImageDragType).split(':');
  // Data without the image type comes back empty and splits into a single part, so it stops here.
  if (parts.size() != 2) return;
  SerieBrowser* source = BrowserWithId(parts[0].toULongLong());
  bool index_ok = false;
  const auto source_index = static_cast<size_t>(parts[1].toULongLong(&index_ok));
  // The source window may have closed or changed its images since the drag began, so the id and
  // the index are checked against what is there now.
  if (source == nullptr || !index_ok || source_index >= source->Images().size()) return;
  event->acceptProposedAction();
  const QPoint at = event->position().toPoint();
  const std::optional<size_t> target = ImageAt(at);
  if (!target) {
    const TSerieItem* item = source->Images()[source_index].item;
    // A drop beside the pictures counts only in an empty window, which then shows the dragged
    // picture; a window that has images stays as it is.
    if (browser_.Empty() && item != nullptr) browser_.ShowFile(ItemPath(*item));
    return;
  }
  const QRect rect = ToQRect(browser_.Layout().images[*target].rect);
  // The last argument is true for the left half of the target: with a picture 200 wide from x 100
  // the centre is 199, so a drop at 150 gives true and one at 250 false.
  browser_.DropImage(*source, source_index, *target, at.x() < rect.center().x());
}

// ---- opening ----

TSerieDial* OpenSerieBrowser(const std::string& index_path, const std::string& file) {
  // A collection already loaded from this index is used again instead of being read a second time.
  if (FindCollectionByIndex(index_path) == nullptr) {
    // A collection lives in the global list once made; it leaves it when destroyed.
    auto collec = std::make_unique<TCollec>();
    // The unique_ptr still owns the collection here, so a failed read destroys it, which takes it
    // out of the global list; after a good read, release() leaves it there for later calls.
    if (!ReadIndexFrom(*collec, index_path)) return nullptr;
    collec->IndexPath = index_path;
    (void)collec.release();
  }
  auto* dial = new TSerieDial();
  dial->Browser().ShowFile(file);
  dial->show();
  // The window deletes itself when closed, so the caller must not delete it and can use the
  // pointer only until then.
  return dial;
}

}  // namespace glanoir
