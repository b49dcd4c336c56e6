// The console tab "Renommer/Console": files dropped from the file manager on Memo1 are
// renamed with the masks, turned to lower case, or (merge box checked) their sets merged.
// A drop takes no command lock and leaves the hunt unmodified: it touches only files and
// collections, never the hunt.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include "ui/dial.h"
#include "ui/filesdrop.h"
#include "window/renaming.h"

namespace glanoir {

void TDial::ConnectRenaming() {
  rename_merge_ = std::make_unique<RenameMerge>();
  files_drop_ = new TFilesDrop(this);
  // Drops reach the text area's viewport, the part of Memo1 under the pointer.
  auto attach = [this] {
    if (c_.PageControl1->currentWidget() != c_.TabSheetConsole) return;
    files_drop_->SetDropControl(c_.Memo1->viewport());
    files_drop_->OnDrop = [this](TFilesDrop& sender) { RenameDroppedFiles(sender.Files()); };
    files_drop_->SetEnableDrop(true);
  };
  connect(c_.PageControl1, &QTabWidget::currentChanged, this, attach);
  attach();
  connect(c_.CheckBoxFusion, &QCheckBox::toggled, this,
          [this](bool checked) { rename_merge_->ModeChanged(checked); });
  connect(c_.ButtonEffacerConsole, &QPushButton::clicked, this, [this] {
    c_.MasqueSource->setText("*.*");
    c_.MasqueDestination->setText("*.*");
    c_.Memo1->clear();
  });
}

void TDial::RenameDroppedFiles(const std::vector<std::string>& files) {
  if (c_.CheckBoxFusion->isChecked()) {
    const std::string interval = c_.EditInterval->text().toStdString();
    if (rename_merge_->Drop(files, interval) == RenameMerge::DropOutcome::kMerged) {
      c_.CheckBoxFusion->setChecked(false);  // which says that merging stopped
    }
    return;
  }
  if (c_.CheckBoxLower->isChecked()) {
    (void)RenameToLowerCase(files);
    return;
  }
  MaskOptions masks;
  masks.source = c_.MasqueSource->text().toStdString();
  masks.destination = c_.MasqueDestination->text().toStdString();
  masks.test = c_.CheckBoxTest->isChecked();
  (void)RenameWithMasks(files, masks);
}

}  // namespace glanoir
