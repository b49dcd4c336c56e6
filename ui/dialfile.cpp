// The File menu: new, open, save, save as and the history entries, on the hunt-file
// routines of the engine.
#include <filesystem>

#include <QMenuBar>

#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/filefailure.h"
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
  const bool was_modified = modified_;
  // A password typed for a file that then fails to read is not the current hunt's.
  const std::string was_current_password = pass_->CurrentPassword;
  const std::string was_required_password = pass_->RequiredPassword;
  HuntFileHeader header = HeaderFromControls();
  HuntReadOptions options;
  options.accept_password = [this](const std::string& stored) {
    if (stored == pass_->CurrentPassword) return true;
    pass_->RequiredPassword = stored;
    return pass_->AskPassword();
  };
  // The stored folder is made only once the hunt replaces the current one.
  options.resolve_destination = [](const std::string& stored, const std::string&) {
    return stored;
  };
  QProgressBar* progress = c_.ProgressBarGeneral;
  // The hunt is built aside: until the whole file has been read, the tree, the board and
  // the controls keep the current hunt.
  std::unique_ptr<TWinHTTP> aside;
  const HuntFileReadResult read = ReadHuntFile(
      path, header, settings_.scramble_key,
      [&](std::istream& in, int version) {
        const HandOverLockHold hold = HoldLock();
        aside = tree_.MakeDetachedRoot();
        return ReadNodeList(*aside, in, version, [progress](size_t position, size_t maximum) {
          progress->setRange(0, static_cast<int>(std::min<size_t>(maximum, INT32_MAX)));
          progress->setValue(static_cast<int>(std::min(position, maximum)));
        });
      },
      options);
  if (!read.Complete()) {
    {
      const HandOverLockHold hold = HoldLock();
      aside.reset();
    }
    progress->reset();
    modified_ = was_modified;
    pass_->CurrentPassword = was_current_password;
    pass_->RequiredPassword = was_required_password;
    const std::string reason = read.header.password_refused
                                   ? std::string(Tr("mot de passe refusé", "password refused"))
                                   : FileFailureReason(read.failure);
    Dialogs().Message(std::string(Tr("Impossible de lire la chasse ", "Cannot read the hunt ")) +
                          path + Tr(" : ", ": ") + reason +
                          Tr(".\nLa chasse en cours est gardée.", ".\nThe current hunt is kept."),
                      Tr("Erreur de lecture", "Read error"), MessageIcon::kError);
    return false;
  }
  // What New clears, then the file's settings: their destination folder is in force
  // before the pages' folders are made in it.
  c_.Adresse->clear();
  c_.Filtrage2->clear();
  if (read.header.carried.destination_folder) {
    header.destination_folder = ResolveDestinationFolder(
        header.destination_folder, c_.RepertoireDestination->text().toStdString());
  }
  HeaderToControls(header, read.header.carried);
  {
    const HandOverLockHold hold = HoldLock();
    try {
      tree_.AdoptPages(*aside);
    } catch (const std::exception& error) {
      // What was adopted stays; what was not goes with the detached root. Said, not hidden.
      MainConsole.PrintColor(kColourRed, Tr("lecture incomplète de %s : %s\n",
                                            "incomplete read of %s: %s\n"),
                             path.c_str(), error.what());
      modified_ = true;
    }
    aside.reset();
  }
  progress->setValue(progress->maximum());
  modified_ = false;
  return true;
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
  // A file that cannot be read leaves the current hunt as it is.
  std::string path = *chosen;
  if (!ReadHunt(path)) return;
  if (path.size() > 4 && path.ends_with(kBackupSuffix)) path.resize(path.size() - 4);
  current_hunt_file_ = path;
  history_.Add(path);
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

// Destination and folders ----------------------------------------------------------

void TDial::ConnectFileHandling() {
  // Said by a worker or by a command, under the lock: the box waits for this thread's
  // event loop, where no lock is held for it.
  tree_.ui.destination_unusable = [this](const std::string& folder, const std::string& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, folder, reason] {
          Dialogs().Message(std::string(Tr("Le dossier de rangement ", "The destination folder ")) +
                                folder + Tr(" est inutilisable : ", " cannot be used: ") + reason +
                                ".",
                            Tr("Dossier de rangement", "Destination folder"), MessageIcon::kError);
        },
        Qt::QueuedConnection);
  };
  connect(c_.FichierOuvrirRangement, &QAction::triggered, this, [this] {
    if (!loading_) OpenNodeFolder(tree_.Root());
  });
  connect(c_.OuvrirRangement1, &QAction::triggered, this,
          [this] { OpenNodeFolder(board_->TakeContextNode()); });
}

void TDial::OpenNodeFolder(TWinHTTP* node) {
  std::string folder;
  {
    const HandOverLockHold hold = HoldLock();
    if (node == nullptr) return;
    // Only the path: opening a folder makes none.
    folder =
        node->IsRoot() ? settings_.destination_folder : tree_.NumberedFolder(node->FolderNumber);
  }
  OpenFolder(folder);
}

void TDial::OpenFolder(const std::string& folder) {
  const char* caption = Tr("Ouvrir le répertoire de rangement", "Open the destination folder");
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(folder, error);
  if (error) path = folder;
  const std::string shown = path.lexically_normal().string();
  if (!std::filesystem::is_directory(path, error)) {
    const bool exists = std::filesystem::exists(path, error);
    Dialogs().Message(
        exists ? std::string(Tr("Ce n'est pas un dossier : ", "This is not a folder: ")) + shown
               : std::string(Tr("Le dossier ", "The folder ")) + shown +
                     Tr(" n'existe pas encore : rien n'y a été rangé.",
                        " does not exist yet: nothing was stored in it."),
        caption, MessageIcon::kInformation);
    return;
  }
  Shell().OpenLocal(shown, [this, shown, caption](const std::string& reason) {
    Dialogs().Message(
        std::string(Tr("Impossible d'ouvrir le dossier ", "Cannot open the folder ")) + shown +
            Tr(" : ", ": ") + reason + ".",
        caption, MessageIcon::kError);
  });
}

}  // namespace glanoir
