// The installer's window stands here until the installer exists: it says so and closes.
#pragma once

#include <QDialog>

namespace glanoir {

class TFormInstall : public QDialog {
  Q_OBJECT

 public:
  // install_mode: 1 to install, 0 to uninstall.
  TFormInstall(int install_mode, QWidget* parent = nullptr);
};

}  // namespace glanoir
