/*
 * Builds a small dialog that tells the user, in the language in force, that installing is not
 * available and that the program runs from its own folder; it installs and removes nothing.
 */
#include "ui/installplaceholder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "support/console.h"

namespace glanoir {

TFormInstall::TFormInstall(int install_mode, QWidget* parent) : QDialog(parent) {
  setObjectName("FormInstall");
  // Only 1 gives the installation title: 0 and any other value give the uninstallation one, while
  // the text below is the same for both.
  setWindowTitle(QString::fromUtf8(install_mode == 1 ? Tr("Installation", "Installation")
                                                     : Tr("Désinstallation", "Uninstallation")));
  auto* text = new QLabel(
      QString::fromUtf8(Tr("L'installateur n'est pas encore disponible dans cette version.\n"
                           "Glanoir fonctionne sans installation : lancez-le depuis son dossier.",
                           "The installer is not available in this version yet.\n"
                           "Glanoir runs without installation: start it from its folder.")),
      this);
  text->setObjectName("LabelPlaceholder");
  text->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The standard Close button has the reject role, so the box emits rejected() for it.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  resize(420, 140);
}

}  // namespace glanoir
