// The File menu: new, open, save, save as and the history entries, on the hunt-file
// routines of the engine.
#include <filesystem>

#include <QMenuBar>

#include "engine/nodelist.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "ui/dial.h"
#include "ui/dialogs.h"
#include "ui/dialports.h"
#include "ui/pass.h"

namespace glanoir {
namespace {

QString U(const std::string& text) { return QString::fromStdString(text); }

std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item != nullptr ? item->text().toStdString() : std::string();
}

constexpr const char* kBackupSuffix = ".bak";

}  // namespace

std::vector<CollectionRow> TDial::CollectionRows() const {
  std::vector<CollectionRow> rows;
  const QTableWidget* grid = c_.GridCollections;
  for (int row = 1; row < grid->rowCount(); ++row) {
    rows.push_back({Cell(grid, row, 0), Cell(grid, row, 1), Cell(grid, row, 2)});
  }
  return rows;
}

void TDial::ShowCollectionRows(const std::vector<CollectionRow>& rows) {
  QTableWidget* grid = c_.GridCollections;
  grid->setRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    grid->setItem(row, 0, new QTableWidgetItem(U(rows[i].mark)));
    grid->setItem(row, 1, new QTableWidgetItem(U(rows[i].index_path)));
    grid->setItem(row, 2, new QTableWidgetItem(U(rows[i].root)));
  }
}

HuntFileHeader TDial::HeaderFromControls() const {
  HuntFileHeader header;
  header.indirect_links = c_.CheckBoxLiensIndirects->isChecked();
  header.password = pass_->CurrentPassword;
  header.destination_folder = c_.RepertoireDestination->text().toStdString();
  header.list_date = c_.DateListe->text().toStdString();
  header.address = c_.Adresse->text().toStdString();
  header.exclusions = hunt_window_->ExclusionLines();
  header.numbering_interval = c_.EditInterval->text().toStdString();
  header.collection_paths = CollectionPaths(CollectionRows());
  return header;
}

void TDial::HeaderToControls(const HuntFileHeader& header, const HuntHeaderFields& carried) {
  if (carried.indirect_links) c_.CheckBoxLiensIndirects->setChecked(header.indirect_links);
  if (carried.destination_folder) c_.RepertoireDestination->setText(U(header.destination_folder));
  if (carried.list_date) c_.DateListe->setText(U(header.list_date));
  if (carried.address) c_.Adresse->setText(U(header.address));
  if (carried.exclusions) {
    hunt_window_->SetExclusionLines(header.exclusions);
    ChangeSettings([&header](HuntSettings& s) { s.exclusion_lines = header.exclusions; });
  }
  if (carried.numbering_interval) c_.EditInterval->setText(U(header.numbering_interval));
  if (carried.collection_paths) {
    std::vector<CollectionRow> rows = CollectionRows();
    ApplyCollectionPaths(rows, header.collection_paths);
    ShowCollectionRows(rows);
  }
}

bool TDial::WriteHunt(const std::string& path) {
  const HuntFileHeader header = HeaderFromControls();
  QProgressBar* progress = c_.ProgressBarGeneral;
  return WriteHuntFile(path, header, settings_.scramble_key, [&](std::ostream& out) {
    return WriteNodeList(*tree_.Root(), out, [progress](size_t position, size_t maximum) {
      progress->setRange(0, static_cast<int>(std::min<size_t>(maximum, INT32_MAX)));
      progress->setValue(static_cast<int>(std::min(position, maximum)));
    });
  });
}

// Blocks the window's commands for a scope: reading a hunt pumps events, and a command
// run meanwhile would change the tree that is being built.
class TDial::LoadingScope {
 public:
  explicit LoadingScope(TDial& dial) : dial_(dial) {
    dial_.loading_ = true;
    dial_.centralWidget()->setEnabled(false);
    dial_.menuBar()->setEnabled(false);
  }
  ~LoadingScope() {
    dial_.centralWidget()->setEnabled(true);
    dial_.menuBar()->setEnabled(true);
    dial_.loading_ = false;
  }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  TDial& dial_;
};

bool TDial::ReadHunt(const std::string& path) {
  const LoadingScope loading(*this);
  HuntFileHeader header = HeaderFromControls();
  HuntReadOptions options;
  options.accept_password = [this](const std::string& stored) {
    if (stored == pass_->CurrentPassword) return true;
    pass_->RequiredPassword = stored;
    return pass_->AskPassword();
  };
  QProgressBar* progress = c_.ProgressBarGeneral;
  bool applied = false;
  const HuntFileReadResult read = ReadHuntFile(
      path, header, settings_.scramble_key,
      [&](std::istream& in, int version) {
        // The header is in force before the nodes are made: their folders are made in
        // the destination folder it names. Fields the file did not carry still hold the
        // window's values, so applying every field changes only what the file gave.
        HeaderToControls(header, {true, true, true, true, true, true, true, true});
        applied = true;
        const HandOverLockHold hold = HoldLock();
        modified_ = true;
        tree_.ClearTree();
        return ReadNodeList(
            *tree_.Root(), in, version, [progress](size_t position, size_t maximum) {
              progress->setRange(0, static_cast<int>(std::min<size_t>(maximum, INT32_MAX)));
              progress->setValue(static_cast<int>(std::min(position, maximum)));
            });
      },
      options);
  if (read.header.password_refused) {
    c_.Adresse->clear();
    current_hunt_file_.clear();
    history_.SetTitle("Nouveau");
    modified_ = false;
    return false;
  }
  if (!applied) HeaderToControls(header, read.header.carried);
  progress->setValue(progress->maximum());
  modified_ = false;
  return read.success;
}

void TDial::FichierNouveauClick() {
  if (loading_) return;
  {
    const HandOverLockHold hold = HoldLock();
    try {
      tree_.ClearTree();
    } catch (...) {
    }
  }
  c_.Adresse->clear();
  current_hunt_file_.clear();
  history_.SetTitle("Nouveau");
  c_.Filtrage2->clear();
  modified_ = false;
}

void TDial::FichierOuvrirClick() {
  if (loading_) return;
  FileDialogRequest request;
  request.title = "Lire une précédante chasse ...";
  // Save as gives ".sav" to a name typed without extension: such files are offered too.
  request.filters = {"Configurations (*.glane *.sav)", "backup (*.bak)"};
  const auto chosen = Dialogs().OpenFile(request);
  if (!chosen) return;
  FichierNouveauClick();
  std::string path = *chosen;
  if (ReadHunt(path)) {
    if (path.size() > 4 && path.ends_with(kBackupSuffix)) path.resize(path.size() - 4);
    current_hunt_file_ = path;
    history_.Add(path);
  }
  modified_ = false;
}

void TDial::FichierSeparateurClick(const std::string& entry) {
  if (entry.empty() || loading_) return;
  std::error_code error;
  if (!std::filesystem::exists(entry, error)) {
    Dialogs().Message(Tr("Fichier de chasse non trouvée", "File not found"),
                      Tr("Attention", "Warning"), MessageIcon::kWarning);
    return;
  }
  FichierNouveauClick();
  if (ReadHunt(entry)) {
    current_hunt_file_ = entry;
    history_.Add(entry);
    modified_ = false;
  }
}

TDial::SaveOutcome TDial::Save() {
  const HandOverLockHold hold = HoldLock();
  c_.SpeedButtonSave->setChecked(true);
  SaveOutcome outcome = SaveOutcome::kFailed;
  if (current_hunt_file_.empty()) {
    outcome = SaveAs();
  } else if (WriteHunt(current_hunt_file_)) {
    outcome = SaveOutcome::kSaved;
    modified_ = false;
  }
  // A hunt that did not reach the disk stays marked as changed.
  c_.SpeedButtonSave->setChecked(false);
  return outcome;
}

TDial::SaveOutcome TDial::SaveAs() {
  const HandOverLockHold hold = HoldLock();
  FileDialogRequest request;
  request.title = "Enregistrer cette chasse sous...";
  // The ".sav" given to a name typed without extension must not hide the file.
  request.filters = {"Configurations (*.glane *.sav)"};
  request.default_suffix = "sav";
  request.confirm_overwrite = true;
  const auto chosen = Dialogs().SaveFile(request);
  if (!chosen) return SaveOutcome::kCancelled;
  if (!WriteHunt(*chosen)) return SaveOutcome::kFailed;
  // Only a file that was written becomes the current one and enters the history.
  current_hunt_file_ = *chosen;
  history_.Add(*chosen);
  modified_ = false;
  return SaveOutcome::kSaved;
}

bool TDial::FichierEnregistrerClick() { return !loading_ && Save() == SaveOutcome::kSaved; }

bool TDial::FichierEnregistrerSousClick() { return !loading_ && SaveAs() == SaveOutcome::kSaved; }

}  // namespace glanoir
