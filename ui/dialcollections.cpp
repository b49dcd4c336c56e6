// The tab "Collections" and the board popup's submenu "Collections": the window side of
// the collection commands (window/collectioncommands.h), the set browser and correlation
// windows they open, and the status bar's line of a collection being built.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "collections/serieitem.h"
#include "support/console.h"
#include "support/lockhandover.h"
#include "ui/cordial.h"
#include "ui/dial.h"
#include "ui/dialogs.h"
#include "ui/longworkfilter.h"
#include "ui/seriedial.h"
#include "window/collectioncommands.h"
#include "window/dialsettings.h"

namespace glanoir {
namespace {

// In milliseconds: a running job is polled about ten times a second.
constexpr int kPollMs = 100;
constexpr char kIndexFilter[] = "Collections (*.idx)";

QString U(const std::string& text) { return QString::fromStdString(text); }

// The picture dialog's filters, as the file pickers take them.
std::vector<std::string> PictureFilters() {
  // The list is built at each call rather than kept as a constant, so the Tr captions follow the
  // language in force when the dialog opens.
  return {"Tous/Every (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)",
          "JPEG (*.jpg)",
          "JPEG (*.jpeg)",
          "Bitmaps (*.bmp)",
          Tr("Icônes (*.ico)", "Icons (*.ico)"),
          Tr("Métafichiers évolués (*.emf)", "Enhanced metafiles (*.emf)"),
          Tr("Métafichiers (*.wmf)", "Metafiles (*.wmf)")};
}

}  // namespace

// Adapter through which CollectionCommands reaches the main window: reads come from the grid and
// edit fields, questions go to the dialogs, and progress goes to the cursor and job line. It holds
// a plain reference to the TDial that owns it. CollectionCommands refers to this object in turn,
// so it must be created first and outlive the commands.
class DialCollectionWindow : public CollectionWindow {
 public:
  explicit DialCollectionWindow(TDial& dial) : dial_(dial) {}

  std::vector<CollectionRow> Rows() const override { return dial_.CollectionRows(); }
  int CurrentRow() const override { return dial_.c_.GridCollections->currentRow(); }
  // Adds a row at the end: with three rows, at is 3 and the count becomes 4 before the cells are
  // set, since setItem needs an existing row. Columns 0, 1 and 2 hold mark, index path and root.
  // The grid owns the new items.
  void AppendRow(const CollectionRow& row) override {
    QTableWidget* grid = dial_.c_.GridCollections;
    const int at = grid->rowCount();
    grid->setRowCount(at + 1);
    grid->setItem(at, 0, new QTableWidgetItem(U(row.mark)));
    grid->setItem(at, 1, new QTableWidgetItem(U(row.index_path)));
    grid->setItem(at, 2, new QTableWidgetItem(U(row.root)));
  }
  void RemoveRow(int row) override { dial_.c_.GridCollections->removeRow(row); }
  void SetRowRoot(int row, const std::string& root) override {
    // setItem deletes the cell's former item, so no pointer to it may be kept elsewhere.
    dial_.c_.GridCollections->setItem(row, 2, new QTableWidgetItem(U(root)));
  }
  std::string IntervalText() const override { return dial_.c_.EditInterval->text().toStdString(); }
  std::string ExtensionsText() const override {
    return dial_.c_.Extensions->currentText().toStdString();
  }
  double SimilarThreshold() const override {
    const auto* edit = dial_.CorrelationWindow().findChild<QLineEdit*>("EditSeuil");
    bool ok = false;
    const double percent = edit != nullptr ? edit->text().toDouble(&ok) : 0.0;
    if (!ok) throw std::invalid_argument("threshold");
    return percent * 0.01;
  }
  void SetModified() override { dial_.modified_ = true; }
  void ShowConsole() override { dial_.c_.PageControl1->setCurrentWidget(dial_.c_.TabSheetConsole); }
  // Qt stacks override cursors, so each call with true needs one with false, on error paths too,
  // or the wait cursor stays.
  void SetBusy(bool busy) override {
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }
  void ConversionError(const std::string& text) override {
    dial_.Dialogs().Message(
        "'" + text + Tr("' n'est pas une valeur entière valide", "' is not a valid integer value"),
        "Glanoir", MessageIcon::kError);
  }
  std::optional<std::string> ChooseFolder(const std::string& title) override {
    return dial_.Dialogs().Folder(title, std::string());
  }
  CollectionAnswer AskYesNoCancel(const std::string& text, const std::string& caption) override {
    switch (dial_.Dialogs().YesNoCancel(text, caption)) {
      case Answer::kYes:
        return CollectionAnswer::kYes;
      case Answer::kNo:
        return CollectionAnswer::kNo;
      // Whatever is neither yes nor no counts as cancel.
      default:
        return CollectionAnswer::kCancel;
    }
  }
  std::optional<std::string> ChooseIndexToSave() override {
    return dial_.Dialogs().SaveFile({"Nom du fichier index", {kIndexFilter}, "idx", true});
  }
  std::optional<std::string> ChooseIndexToOpen() override {
    return dial_.Dialogs().OpenFile(
        {"Selectionner un index de collection", {kIndexFilter}, "idx", false});
  }
  std::optional<std::string> ChooseMergeDestination(const std::string& preset) override {
    // The pickers have no preset name: the title carries the set's pattern.
    const std::string title =
        std::string(Tr("Sélectionner une destination répertoire/préfixe ou élément de série où "
                       "fusionner",
                       " Sélect a destination folder/prefix or item of set where merge")) +
        " (" + preset + ")";
    return dial_.Dialogs().SaveFile({title, PictureFilters(), "", false});
  }
  void Warn(const std::string& text, const std::string& caption) override {
    dial_.Dialogs().Message(text, caption, MessageIcon::kWarning);
  }
  void Error(const std::string& text, const std::string& caption) override {
    dial_.Dialogs().Message(text, caption, MessageIcon::kError);
  }
  // Opens a new, independent browser window at each call. Its callbacks and interval are set
  // before it is shown, and a file is loaded just when there is an item and the opening is not
  // kEmpty.
  void OpenSetBrowser(TSerieItem* item, BrowserOpening how) override {
    auto* browser = new TSerieDial(dial_.options_.dialogs);  // closes itself
    dial_.WireSetBrowser(*browser);
    const std::optional<int32_t> interval = ParseEditInteger(IntervalText());
    // An interval that is not a whole number is passed over without a message, and the browser
    // keeps the value it started with.
    if (interval) browser->SetInterval(*interval);
    browser->show();
    if (item == nullptr || how == BrowserOpening::kEmpty) return;
    browser->Browser().ShowFile(ItemPath(*item));
    if (how == BrowserOpening::kSetsOnFour) {
      browser->Browser().ShowSetsOnLines(4);
    } else {
      browser->Browser().ShowAuto();
    }
  }
  void OpenCorrelation(TCollec& collec, TSerieItem* left) override {
    TCorDial& cor = dial_.CorrelationWindow();
    // The collection is opened before the left item is set, the same order as in WireSetBrowser.
    // Without a left item the window shows the collection alone. raise brings it forward when it
    // was already open behind others.
    cor.OpenCollection(&collec);
    if (left != nullptr) {
      cor.SetLeftItem(left);
      cor.ShowLeft();
    }
    cor.show();
    cor.raise();
  }
  // Keeps the poll timer running just while a job runs, so an idle window does no periodic work.
  // The timer must exist before a job can start, which is why ConnectCollections creates it.
  void JobChanged() override {
    if (dial_.collection_commands_->JobRunning()) {
      dial_.collection_poll_->start();
    } else {
      dial_.collection_poll_->stop();
    }
    dial_.ShowJobLine(std::string());
  }
  // Must be paired with EndLongWork: the filter lives in between, and the cursor pushed here is
  // popped there.
  void BeginLongWork() override {
    filter_ = std::make_unique<LongWorkInputFilter>(*dial_.c_.SpeedButtonStop);
    QApplication::setOverrideCursor(Qt::BusyCursor);
  }
  void LongWorkStep(const std::string& /*line*/) override {
    dial_.ShowJobLine(std::string());
    // The work holds the event loop, so pending events are handled here; otherwise the job line
    // would not be repainted between steps.
    QApplication::processEvents();
  }
  void EndLongWork() override {
    filter_.reset();
    QApplication::restoreOverrideCursor();
    dial_.ShowJobLine(std::string());
  }

 private:
  TDial& dial_;
  // Set between BeginLongWork and EndLongWork, null the rest of the time.
  std::unique_ptr<LongWorkInputFilter> filter_;
};

// Creates the window at the first call and returns the same one afterwards, so its collection and
// threshold field are shared by all callers. It is a child of the main window, which deletes it.
// Creating it does not show it.
TCorDial& TDial::CorrelationWindow() {
  if (cor_dial_ == nullptr) {
    cor_dial_ = new TCorDial(this, options_.dialogs);
    cor_dial_->setObjectName("CorDial");
    cor_dial_->interval = [this] {
      // The field is read at each call, so a later edit counts: "25" gives 25, while text that is
      // no whole number gives 10.
      return ParseEditInteger(c_.EditInterval->text().toStdString()).value_or(10);
    };
    cor_dial_->show_set = [this](const std::string& path) {
      // Each set shown gets its own browser window, wired like those of OpenSetBrowser.
      auto* browser = new TSerieDial(options_.dialogs);
      WireSetBrowser(*browser);
      browser->SetInterval(cor_dial_->interval());
      browser->show();
      browser->Browser().ShowFile(path);
      browser->Browser().ShowSetOnLines(4);
    };
    cor_dial_->EditorPath = c_.EditeurImage->text().toStdString();
    if (!LanguageFrench) cor_dial_->SetEnglishCaptions();
  }
  return *cor_dial_;
}

// Gives a browser its two ways back to the main window. Both callbacks capture this, so the TDial
// must outlive the browser. The editor path is read when asked for, so a change in the field
// reaches browsers already open.
void TDial::WireSetBrowser(TSerieDial& browser) {
  browser.editor = [this] { return c_.EditeurImage->text().toStdString(); };
  browser.correlation = [this](TSerieItem& item) {
    TCorDial& cor = CorrelationWindow();
    // The item's own collection is opened first, since it may differ from the one the shared
    // window shows now.
    cor.OpenCollection(item.Collection());
    cor.SetLeftItem(&item);
    cor.ShowLeft();
    cor.show();
    cor.raise();
  };
}

// Builds the adapter, the commands that refer to it, then the timer, and connects the controls
// last. The controls in c_ must already exist. The timer is not started here; JobChanged does
// that.
void TDial::ConnectCollections() {
  collection_window_ = std::make_unique<DialCollectionWindow>(*this);
  collection_commands_ =
      std::make_unique<CollectionCommands>(*collection_window_, session_.Lock(), hand_overs_);
  collection_poll_ = new QTimer(this);
  collection_poll_->setInterval(kPollMs);
  connect(collection_poll_, &QTimer::timeout, this, [this] {
    (void)collection_commands_->Poll();
    ShowJobLine(std::string());
  });
  // Stop ends a collection being built as it ends the hunt's work.
  connect(c_.SpeedButtonStop, &QToolButton::clicked, this,
          [this] { collection_commands_->StopJob(); });

  using Command = void (CollectionCommands::*)();
  // Sender and signal are generic so that buttons and actions share one helper. The lambda takes
  // no parameters, which drops the checked flag both signals carry.
  auto bind = [this](auto* sender, auto signal, Command command) {
    connect(sender, signal, this, [this, command] { (collection_commands_.get()->*command)(); });
  };
  bind(c_.ButtonNew, &QPushButton::clicked, &CollectionCommands::ButtonNewClick);
  bind(c_.ButtonAjouter, &QPushButton::clicked, &CollectionCommands::ButtonAjouterClick);
  bind(c_.ButtonRecharger, &QPushButton::clicked, &CollectionCommands::ButtonRechargerClick);
  bind(c_.ButtonSerie, &QPushButton::clicked, &CollectionCommands::ButtonSerieClick);
  bind(c_.Delete2, &QAction::triggered, &CollectionCommands::Delete2Click);
  bind(c_.Renumrote1, &QAction::triggered, &CollectionCommands::Renumrote1Click);
  bind(c_.Vrifie1, &QAction::triggered, &CollectionCommands::Vrifie1Click);
  bind(c_.Vrifieaveclesprcdants1, &QAction::triggered,
       &CollectionCommands::Vrifieaveclesprcdants1Click);
  bind(c_.Changerderpertoire1, &QAction::triggered, &CollectionCommands::Changerderpertoire1Click);
  bind(c_.Reconstruire1, &QAction::triggered, &CollectionCommands::Reconstruire1Click);
  bind(c_.Ouvrirunrpertoire1, &QAction::triggered, &CollectionCommands::Ouvrirunrpertoire1Click);
  bind(c_.CollectionCorrelation, &QAction::triggered,
       &CollectionCommands::CollectionCorrelationClick);
  connect(c_.Ouvrirenalatoire1, &QAction::triggered, this,
          [this] { collection_commands_->Ouvrirenalatoire1Click(); });
  // A double click does the same as the menu entry. The cell's row and column are dropped; the
  // adapter's CurrentRow tells the commands which row is current.
  connect(c_.GridCollections, &QTableWidget::cellDoubleClicked, this,
          [this](int, int) { collection_commands_->Ouvrirenalatoire1Click(); });
  connect(c_.GridCollections, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    const QModelIndex index = c_.GridCollections->indexAt(at);
    // The row under the pointer becomes current before the menu opens, so the entries act on it
    // and not on an earlier selection. A click below the last row leaves the current row as it
    // was.
    if (index.isValid()) c_.GridCollections->setCurrentCell(index.row(), index.column());
    c_.PopupMenuGrid->popup(c_.GridCollections->viewport()->mapToGlobal(at));
  });
  // A row dragged elsewhere takes its place in the list: the grid's rows are kept in the
  // order shown, which is the order of the commands and of the hunt file. The header row
  // stays first.
  connect(c_.GridCollections->verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int from, int to) {
            QTableWidget* grid = c_.GridCollections;
            QHeaderView* header = grid->verticalHeader();
            {
              // A drag moves just the header's visual order, so it is undone first and the real
              // rows are moved below. moveSection would emit sectionMoved again and re-enter this
              // handler, hence the blocker, which ends with the block.
              const QSignalBlocker blocker(header);
              header->moveSection(to, from);
            }
            // A drag from or to row 0 stops here, with its visual move already undone.
            if (from == 0 || to == 0) return;
            std::vector<QTableWidgetItem*> items;
            for (int column = 0; column < grid->columnCount(); ++column) {
              // takeItem hands the items over to this code; left in the grid, they would be
              // deleted by removeRow.
              items.push_back(grid->takeItem(from, column));
            }
            grid->removeRow(from);
            // The target needs no correction after the removal. With four rows, moving 1 to 3
            // leaves three rows and inserts at 3, the end; moving 3 to 1 inserts at 1.
            grid->insertRow(to);
            for (int column = 0; column < grid->columnCount(); ++column) {
              grid->setItem(to, column, items[static_cast<size_t>(column)]);
            }
            // The moved row becomes current before the commands are told of the new order.
            grid->setCurrentCell(to, 1);
            collection_commands_->GridCollectionsRowMoved();
          });

  using PopupCommand = void (CollectionCommands::*)(TWinHTTP*);
  // The context node is taken when the entry is chosen, not when it is connected. It is passed on
  // untested, so each of these commands has to accept a null node.
  auto popup = [this](QAction* action, PopupCommand command) {
    connect(action, &QAction::triggered, this,
            [this, command] { (collection_commands_.get()->*command)(board_->TakeContextNode()); });
  };
  connect(c_.Collectionner1, &QAction::triggered, this,
          [this] { collection_commands_->Collectionner1Click(board_->TakeContextNode(), false); });
  // Same command as Collectionner1, told apart by the flag alone.
  connect(c_.Trouversimilaire1, &QAction::triggered, this,
          [this] { collection_commands_->Collectionner1Click(board_->TakeContextNode(), true); });
  popup(c_.Ranger1, &CollectionCommands::Ranger1Click);
  popup(c_.Nav1, &CollectionCommands::Nav1Click);
  popup(c_.Corlation1, &CollectionCommands::Corlation1Click);
}

// Just the commands are destroyed here. The adapter they refer to stays, so it is still valid
// while they shut down.
void TDial::CloseCollections() {
  // A build still running is stopped and waited for; its collection is dropped.
  collection_commands_.reset();
}

}  // namespace glanoir
