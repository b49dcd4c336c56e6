/*
 * Runs the dialog that shows two pictures side by side, compares them and steers a search through
 * a collection for pictures that correlate. search_ holds the pair and the state of the search,
 * and the panes mirror it: ShowPane copies path and progress and requests the picture, which
 * arrives later in PictureReady. A search runs on the UI thread in slices with events processed in
 * between, so running_ keeps it from being entered twice and stop_requested_ ends it at the next
 * check. It pauses on a proposed pair until the user deletes one or asks for the next.
 */
#include "ui/cordial.h"

#include <sys/stat.h>

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "collections/ports.h"
#include "engine/thumbnails.h"
#include "support/console.h"
#include "ui/dialogs.h"
#include "ui/longworkfilter.h"

namespace glanoir {

namespace {

// Pairs compared between two looks at the user's events: a few milliseconds of work.
constexpr std::size_t kPairsPerSlice = 20000;

QString U(const std::string& text) { return QString::fromStdString(text); }

// Gives 0 for an empty path or a file that stat cannot reach, the same as for an empty file.
int64_t FileSize(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// The pane's progress bar as a collection operation's progress.
class BarProgress final : public ProgressPort {
 public:
  explicit BarProgress(QProgressBar* bar) : bar_(bar) {}
  void SetMaximum(int maximum) override {
    bar_->setMaximum(maximum);
    bar_->setValue(0);
  }
  // Lets events through at each step, so whoever passes this in must hold the user's input back,
  // as Collectionindexe1Click does.
  void Advance() override {
    bar_->setValue(bar_->value() + 1);
    QApplication::processEvents();
  }

 private:
  QProgressBar* bar_;
};

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  // The accessible name is fixed here; a later change of caption has to set it again, as
  // SetEnglishCaptions does.
  button->setAccessibleName(QString::fromUtf8(caption));
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  label->setAccessibleName(QString::fromUtf8(name));
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text, const char* accessible) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  edit->setAccessibleName(QString::fromUtf8(accessible));
  edit->setMaximumWidth(60);
  return edit;
}

}  // namespace

// ---- CorImage ----

CorImage::CorImage(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Makes a right click emit customContextMenuRequested, which BuildPane ties to the popup menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void CorImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void CorImage::paintEvent(QPaintEvent* /*event*/) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  // Proportionally stretched to fill the control, centred.
  const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  // A 400 x 200 picture in a 200 x 200 control becomes 200 x 100, drawn at (0, 50).
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

// ---- TCorDial ----

TCorDial::TCorDial(QWidget* parent, WindowDialogs* dialogs) : QDialog(parent), dialogs_(dialogs) {
  setObjectName("CorDial");
  Build();
  // A window made after the switch to English is English from the start.
  if (!LanguageFrench) SetEnglishCaptions();
  search_.on_changed_elsewhere = [this] {
    // Told from within a destruction: look at the panes once it is over.
    QMetaObject::invokeMethod(
        this,
        [this] {
          ShowBoth();
          MarkProposed(false);
        },
        Qt::QueuedConnection);
  };
  // The queued call brings the result to the dialog's thread, whatever thread reports it; the
  // picture is copied into the call.
  pictures_ = std::make_unique<PanePictures>(
      [this](int slot, const PanePicture& picture) {
        QMetaObject::invokeMethod(
            this, [this, slot, picture] { PictureReady(slot, picture); }, Qt::QueuedConnection);
      },
      kThumbnailBudgetBytes);
}

TCorDial::~TCorDial() {
  // Goes first: its callback uses the dialog, whose other members must still be there. Changes not
  // yet written are saved after it.
  pictures_.reset();
  (void)search_.WriteIfModified();
}

// The widgets belong to their Qt parents; `pane` only keeps pointers to them for the other
// methods.
QWidget* TCorDial::BuildPane(PaneControls& pane, const char* suffix, CorSide side) {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  const bool left = side == CorSide::kLeft;
  auto* top = new QHBoxLayout;
  pane.file = Label(box, left ? "File1" : "File2", "");
  pane.file->setAccessibleName(QString::fromUtf8(left ? "File1" : "File2"));
  pane.browse = new QToolButton(box);
  pane.browse->setObjectName(left ? "SpeedButtonLeft" : "SpeedButtonRight");
  pane.browse->setText("...");
  pane.browse->setToolTip(QString::fromUtf8("Parcourir"));
  pane.browse->setAccessibleName(QString::fromUtf8("Parcourir"));
  top->addWidget(pane.file, 1);
  top->addWidget(pane.browse);
  layout->addLayout(top);
  pane.size = Label(box, left ? "Taille1" : "Taille2", "");
  layout->addWidget(pane.size);
  pane.image = new CorImage(box);
  pane.image->setObjectName(QString("Image") + suffix);
  pane.image->setAccessibleName(QString("Image") + suffix);
  layout->addWidget(pane.image, 1);
  pane.progress = new QProgressBar(box);
  pane.progress->setObjectName(QString("ProgressBar") + suffix);
  pane.progress->setAccessibleName(QString("ProgressBar") + suffix);
  pane.progress->setTextVisible(false);
  layout->addWidget(pane.progress);
  pane.bottom = new QWidget(box);
  pane.bottom->setObjectName(left ? "PanelLeftBottom" : "PanelRightBottom");
  pane.bottom->setAccessibleName(pane.bottom->objectName());
  // Without it the palette colour that MarkProposed sets would not be painted.
  pane.bottom->setAutoFillBackground(true);
  auto* bottom = new QHBoxLayout(pane.bottom);
  pane.sup = Button(pane.bottom, left ? "ButtonSup1" : "ButtonSup2", "Sup.");
  pane.sup->setAccessibleName(QString::fromUtf8(left ? "Sup. 1" : "Sup. 2"));
  pane.sup->hide();
  bottom->addWidget(pane.sup);
  bottom->addStretch();
  layout->addWidget(pane.bottom);
  connect(pane.browse, &QToolButton::clicked, this, [this, side] { Browse(side); });
  connect(pane.image, &QWidget::customContextMenuRequested, this,
          [this, side, image = pane.image](const QPoint& at) {
            PopupFor(side, image->mapToGlobal(at));
          });
  connect(pane.sup, &QPushButton::clicked, this,
          [this, left] { left ? ButtonSup1Click() : ButtonSup2Click(); });
  return box;
}

void TCorDial::Build() {
  setWindowTitle(QString::fromUtf8("Correlation"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(BuildPane(left_, "Left", CorSide::kLeft), 2);

  auto* centre = new QWidget(this);
  centre->setObjectName("PanelCenterResize");
  auto* grid = new QGridLayout(centre);
  LabelHauteur = Label(centre, "LabelHauteur", "Hauteur:");
  EditHeight = Edit(centre, "EditHeight", "10", "Hauteur");
  LabelLargeur = Label(centre, "LabelLargeur", "Largeur:");
  EditWidth = Edit(centre, "EditWidth", "10", "Largeur");
  LabelSeuil = Label(centre, "LabelSeuil", "Seuil");
  EditSeuil = Edit(centre, "EditSeuil", "90", "Seuil");
  QLabel* percent = Label(centre, "Label1", "%");
  grid->addWidget(LabelHauteur, 0, 0);
  grid->addWidget(EditHeight, 0, 1);
  grid->addWidget(LabelLargeur, 1, 0);
  grid->addWidget(EditWidth, 1, 1);
  grid->addWidget(LabelSeuil, 2, 0);
  grid->addWidget(EditSeuil, 2, 1);
  grid->addWidget(percent, 2, 2);
  ButtonCorrelation = Button(centre, "ButtonCorrelation", "Calcul");
  Resultat = Label(centre, "Resultat", "Resultat");
  QLabel* resultat2 = Label(centre, "Resultat2", "Resultat2");
  ButtonCollection = Button(centre, "ButtonCollection", "Chercher des fusions");
  ButtonSeries = Button(centre, "ButtonSeries", "Serie par serie");
  ButtonSerie = Button(centre, "ButtonSerie", "1 Serie");
  QFont bold = ButtonSerie->font();
  bold.setBold(true);
  ButtonSerie->setFont(bold);
  ButtonSerieNext = Button(centre, "ButtonSerieNext", "Suivant");
  // Next has nothing to go on with until StartSearch has started a search.
  ButtonSerieNext->setEnabled(false);
  Button2 = Button(centre, "Button2", "Stop");
  // Rows 0 to 2 hold the sizes and the threshold; the eight widgets below take rows 3 to 10, and
  // row 11 then takes the spare height.
  int row = 3;
  for (QWidget* w :
       std::initializer_list<QWidget*>{ButtonCorrelation, Resultat, resultat2, ButtonCollection,
                                       ButtonSeries, ButtonSerie, ButtonSerieNext, Button2}) {
    grid->addWidget(w, row++, 0, 1, 3);
  }
  grid->setRowStretch(row, 1);
  layout->addWidget(centre, 1);
  layout->addWidget(BuildPane(right_, "Right", CorSide::kRight), 2);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Editer1 = PopupMenu1->addAction(QString::fromUtf8("Editer"));
  Editer1->setObjectName("Editer1");
  Srie1 = PopupMenu1->addAction(QString::fromUtf8("Série"));
  Srie1->setObjectName("Srie1");
  Collectionindexe1 = PopupMenu1->addAction(QString::fromUtf8("Collection indexée"));
  Collectionindexe1->setObjectName("Collectionindexe1");
  Collectionindexe1->setCheckable(true);
  Stop1 = PopupMenu1->addAction(QString::fromUtf8("Stop"));
  Stop1->setObjectName("Stop1");

  connect(ButtonCorrelation, &QPushButton::clicked, this, &TCorDial::ButtonCorrelationClick);
  connect(ButtonCollection, &QPushButton::clicked, this, &TCorDial::ButtonCollectionClick);
  connect(ButtonSeries, &QPushButton::clicked, this, &TCorDial::ButtonSeriesClick);
  connect(ButtonSerie, &QPushButton::clicked, this, &TCorDial::ButtonSerieClick);
  connect(ButtonSerieNext, &QPushButton::clicked, this, &TCorDial::ButtonSerieNextClick);
  connect(Button2, &QPushButton::clicked, this, &TCorDial::Button2Click);
  // The side is read when the action fires, so that one menu serves both panes.
  connect(Editer1, &QAction::triggered, this, [this] { EditPane(popup_side_); });
  connect(Srie1, &QAction::triggered, this, [this] { ShowSetOf(popup_side_); });
  connect(Collectionindexe1, &QAction::triggered, this, &TCorDial::Collectionindexe1Click);
  connect(Stop1, &QAction::triggered, this, &TCorDial::Button2Click);
  // "EditSizeChange": the sizes are kept but no comparison uses them (signatures are
  // always 10 x 10).
  resize(900, 480);
}

// Works in one direction only: captions are overwritten and nothing here restores the French ones.
// english_ also makes Browse use the English title.
void TCorDial::SetEnglishCaptions() {
  english_ = true;
  LabelHauteur->setText("High");
  LabelLargeur->setText("Width");
  LabelSeuil->setText("Thresold");
  ButtonCorrelation->setText("Compute");
  ButtonCollection->setText("Search fusions");
  ButtonSeries->setText("Set per Set");
  ButtonSerie->setText("1 set");
  ButtonSerieNext->setText("Next");
  Editer1->setText("Edit");
  Srie1->setText("Display set");
  Collectionindexe1->setText("Indexed collection");
  EditHeight->setAccessibleName("Height");
  EditWidth->setAccessibleName("Width");
  EditSeuil->setAccessibleName("Threshold");
  for (QPushButton* b :
       {ButtonCorrelation, ButtonCollection, ButtonSeries, ButtonSerie, ButtonSerieNext}) {
    b->setAccessibleName(b->text());
  }
}

void TCorDial::OpenCollection(TCollec* collec) {
  stop_requested_ = true;  // a running search stops at its next slice
  MarkProposed(false);
  search_.interval = interval ? interval() : 10;
  search_.Open(collec);
  Collectionindexe1->setChecked(search_.Indexed());
  ButtonSerieNext->setEnabled(false);
  ShowBoth();
  // Comes after ShowBoth, which writes the paths. EditPane and ShowSetOf read these labels, so an
  // empty one gives them nothing to act on.
  left_.file->clear();
  right_.file->clear();
  setWindowTitle(collec != nullptr ? QString::fromUtf8("Corrélation ") + U(collec->Root)
                                   : QString::fromUtf8("Correlation"));
}

void TCorDial::SetLeftItem(TSerieItem* item) { search_.SetItem(CorSide::kLeft, item); }
void TCorDial::ShowLeft() { ShowPane(CorSide::kLeft); }
void TCorDial::ShowRight() { ShowPane(CorSide::kRight); }

void TCorDial::ShowBoth() {
  ShowPane(CorSide::kLeft);
  ShowPane(CorSide::kRight);
}

void TCorDial::ShowPane(CorSide side) {
  PaneControls& c = Controls(side);
  const CorPane& pane = search_.Pane(side);
  c.file->setText(U(pane.path));
  // At least 1, because a Qt progress bar with the range 0 to 0 shows a busy animation instead of
  // an empty bar.
  c.progress->setMaximum(std::max(pane.maximum, 1));
  c.progress->setValue(std::clamp(pane.progress, 0, std::max(pane.maximum, 1)));
  if (pane.path.empty()) {
    c.size->clear();
    return;
  }
  // In device pixels: a 300 x 200 widget at ratio 2 asks for 600 x 400, so that the picture stays
  // sharp.
  const QSize box = c.image->size() * c.image->devicePixelRatioF();
  const int slot = side == CorSide::kLeft ? 0 : 1;
  // Recorded before the request, so that PictureReady can tell this picture from one asked for
  // earlier.
  requested_[slot] = pane.path;
  pictures_->Request(slot, pane.path, PictureSize{box.width(), box.height()});
}

void TCorDial::PictureReady(int slot, const PanePicture& picture) {
  const CorSide side = slot == 0 ? CorSide::kLeft : CorSide::kRight;
  PaneControls& c = Controls(side);
  // A later image was asked for. The pane's path may be gone meanwhile (a search that
  // ended empties it): its last picture still comes, since the pictures stay.
  if (picture.path != requested_[slot]) return;
  // A picture that cannot be shown leaves the previous one.
  if (picture.picture == nullptr) return;
  const Bitmap24& bitmap = *picture.picture;
  // QImage only wraps the bitmap's memory here; copy() gives the widget pixels of its own that
  // outlive the bitmap.
  c.image->SetPicture(QImage(bitmap.Row(0), bitmap.Width(), bitmap.Height(),
                             static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
                          .copy());
  // The text gives the size of the full picture; the size of the bitmap received stands in when
  // the full one is not known. An 800 x 600 picture in a file of 50000 bytes reads
  // "H=600,W=800,S=50000".
  const PictureSize full =
      picture.full.width > 0 ? picture.full : PictureSize{bitmap.Width(), bitmap.Height()};
  char text[80];
  std::snprintf(text, sizeof text, "H=%d,W=%d,S=%lld", full.height, full.width,
                static_cast<long long>(FileSize(picture.path)));
  c.size->setText(text);
  c.image->show();
}

// Both delete buttons come and go together; the yellow ground marks the one side the search
// proposes. Passing false resets both sides, which callers do when the pair on screen stops being
// a proposal.
void TCorDial::MarkProposed(bool shown) {
  left_.sup->setVisible(shown);
  right_.sup->setVisible(shown);
  for (CorSide side : {CorSide::kLeft, CorSide::kRight}) {
    QWidget* bottom = Controls(side).bottom;
    QPalette palette = bottom->palette();
    const bool yellow = shown && search_.Proposed() == side;
    palette.setColor(QPalette::Window,
                     yellow ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Button));
    bottom->setPalette(palette);
    bottom->setProperty("proposed", yellow);
  }
}

void TCorDial::StartSearch(int mode) {
  if (running_) return;
  stop_requested_ = false;
  search_.interval = interval ? interval() : 10;
  if (!search_.Start(mode)) return;
  // Enabled before the first stretch runs, so that Next stays usable if the threshold is rejected:
  // the user corrects it and goes on from there.
  ButtonSerieNext->setEnabled(true);
  ButtonSerieNextClick();
}

void TCorDial::ButtonSerieClick() { StartSearch(0); }
void TCorDial::ButtonSeriesClick() { StartSearch(1); }
void TCorDial::ButtonCollectionClick() { StartSearch(2); }

// Starts or resumes the search and returns only when it pauses, ends or is stopped; search_ keeps
// the position between calls.
void TCorDial::ButtonSerieNextClick() {
  if (running_) return;
  stop_requested_ = false;
  MarkProposed(false);
  bool ok = false;
  const double threshold = EditSeuil->text().toDouble(&ok) * 0.01;
  if (!ok) {
    MainConsole.PrintColor(kColourRed, Tr("seuil invalide: %s\n", "invalid threshold: %s\n"),
                           EditSeuil->text().toStdString().c_str());
    return;
  }
  // The processEvents call below can bring this method in again; the flag makes such a call return
  // at once.
  running_ = true;
  // Between two slices the window paints and Stop works; nothing else of the user's
  // reaches a command that could change the collection under the search.
  const LongWorkInputFilter hold(*Button2);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (;;) {
    QApplication::processEvents();
    // Checked right after the events, since Stop, closing the dialog or OpenCollection may have
    // acted during them.
    if (stop_requested_ || search_.Collection() == nullptr) break;
    const CorOutcome outcome = search_.Run(threshold, kPairsPerSlice);
    if (outcome == CorOutcome::kYield) continue;
    // A merge needs no answer from the user: the panes are refreshed and the search goes on.
    if (outcome == CorOutcome::kMerged) {
      Resultat->setText(QString::asprintf("%6.2f", search_.LastScore()));
      ShowBoth();
      continue;
    }
    // The loop ends here with the search still open; Next or one of the delete buttons takes it up
    // again.
    if (outcome == CorOutcome::kPaused) {
      Resultat->setText(QString::asprintf("%6.2f", search_.LastScore()));
      MarkProposed(true);
    } else {
      ButtonSerieNext->setEnabled(false);
    }
    break;
  }
  // Also covers a stop by the user, after which Next stays enabled only if the search can go on.
  if (!search_.Resumable()) ButtonSerieNext->setEnabled(false);
  ShowBoth();
  QApplication::restoreOverrideCursor();
  running_ = false;
}

// Takes effect at the search's next check, after at most one slice. With no search running it
// changes nothing, since each start clears the flag.
void TCorDial::Button2Click() { stop_requested_ = true; }

// The deletion comes first, then the search goes on if Next is still enabled. If a search is
// already running, ButtonSerieNextClick returns at once.
void TCorDial::ButtonSup1Click() {
  search_.DeleteLeft();
  ShowPane(CorSide::kLeft);
  MarkProposed(false);
  if (ButtonSerieNext->isEnabled()) ButtonSerieNextClick();
}

void TCorDial::ButtonSup2Click() {
  search_.DeleteRight();
  ShowBoth();
  MarkProposed(false);
  if (ButtonSerieNext->isEnabled()) ButtonSerieNextClick();
}

void TCorDial::ButtonCorrelationClick() { Resultat->setText(U(search_.Compute())); }

void TCorDial::Collectionindexe1Click() {
  // The action has already toggled its tick; the search's own state decides.
  if (running_) {
    Collectionindexe1->setChecked(search_.Indexed());
    return;
  }
  // Shared with the search, so that neither can start while the other lets events through.
  running_ = true;
  {
    // The signatures are computed item after item with events let through: the user's
    // input is held back meanwhile (no set may go under the walk).
    const LongWorkInputFilter hold(*Button2);
    BarProgress progress(left_.progress);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    (void)search_.ToggleIndexing(&progress);
    QApplication::restoreOverrideCursor();
  }
  running_ = false;
  Collectionindexe1->setChecked(search_.Indexed());
}

void TCorDial::Browse(CorSide side) {
  FileDialogRequest request;
  request.title = english_ ? "Select a jpeg picture" : "Sélectionner une image jpeg";
  request.filters = {"Image Jpeg (*.jpeg *.jpg)"};
  // Declared out here so that a dialog made for this call lives until OpenFile has returned.
  std::unique_ptr<QtDialogs> own;
  WindowDialogs* dialogs = dialogs_;
  if (dialogs == nullptr) {
    own = std::make_unique<QtDialogs>(this);
    dialogs = own.get();
  }
  const std::optional<std::string> chosen = dialogs->OpenFile(request);
  if (!chosen || chosen->empty()) return;
  search_.SetFile(side, *chosen);
  MarkProposed(false);
  ShowPane(side);
}

void TCorDial::EditPane(CorSide side) {
  const QString path = Controls(side).file->text();
  if (path.isEmpty()) return;
  // With no editor set, the system's default program opens the file; otherwise the editor runs
  // detached and can outlive this program. The path is one list element, so spaces in it need no
  // quotes.
  if (EditorPath.empty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  } else {
    QProcess::startDetached(U(EditorPath), {path});
  }
}

void TCorDial::ShowSetOf(CorSide side) {
  const std::string path = Controls(side).file->text().toStdString();
  // A file picked through Browse may belong to no set, in which case nothing happens.
  if (show_set && FindItemByPath(path) != nullptr) show_set(path);
}

void TCorDial::PopupFor(CorSide side, const QPoint& global) {
  // Set before popup(), which returns at once; the chosen action reads it later.
  popup_side_ = side;
  Srie1->setEnabled(static_cast<bool>(show_set));
  PopupMenu1->popup(global);
}

// Closing only hides a QDialog unless it is set to delete itself, so changes are written here
// rather than left to the destructor.
void TCorDial::closeEvent(QCloseEvent* event) {
  stop_requested_ = true;
  MarkProposed(false);
  (void)search_.WriteIfModified();
  QDialog::closeEvent(event);
}

}  // namespace glanoir
