// The installer's window: the program's version, two memos (French on MainConsole, English
// on the installer's own console: every message is said in both), the installation and
// menu folders, and the button that installs or uninstalls (installer/installsequence.h
// does the work).
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "installer/installsequence.h"
#include "support/console.h"
#include "support/registry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;

namespace glanoir {

class QtConsoleView;
class WindowDialogs;

class TFormInstall : public QDialog {
  Q_OBJECT

 public:
  struct Options {
    int install_mode = 1;        // 1 install, 0 uninstall
    bool french = true;          // the language the window starts in (SystemIsFrench)
    std::string program_path;    // the running program: its version table and file name
    std::string current_folder;  // where "install.ini" and its files are read
    EnvironmentLookup env;       // HOME and the XDG folders; the process's when empty
    std::string machine_hive;    // the hive files; the settings store's own when empty
    std::string user_hive;
    WindowDialogs* dialogs = nullptr;  // the folder pickers; Qt's own when null
  };

  explicit TFormInstall(Options options, QWidget* parent = nullptr);
  ~TFormInstall() override;

  // The handlers of the window's controls.
  void ButtonInstallerClick();
  void ButtonCancelClick();
  void ButtonParcourirRepertoireClick();
  void ButtonParcourirMenuClick();
  void RadioFrenchClick();
  void RadioEnglishClick();

  // The installer's English console (the French one is MainConsole).
  TConsole& EnglishConsole() { return english_console_; }

 private:
  void Build();
  void FillVersion();
  void ShowInstallMode();
  void ShowUninstallMode();
  void ColourMemos(uint32_t colour);
  [[nodiscard]] InstallerPorts Ports();
  void TranslateButton(bool french);

  Options options_;
  TConsole english_console_;
  std::unique_ptr<Registry> machine_;
  std::unique_ptr<Registry> user_;
  std::unique_ptr<WindowDialogs> own_dialogs_;
  InstallPlaces places_;
  InstallerSetup setup_;
  std::optional<InstallFile> install_file_;

  QLabel* product_name_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* societe_ = nullptr;
  QLabel* trade_mark_ = nullptr;
  QLabel* legal_ = nullptr;
  QStackedWidget* memos_ = nullptr;
  QTextEdit* memo_french_ = nullptr;
  QTextEdit* memo_english_ = nullptr;
  QRadioButton* radio_french_ = nullptr;
  QRadioButton* radio_english_ = nullptr;
  QGroupBox* group_box1_ = nullptr;
  QLabel* label_repertoire_ = nullptr;
  QLineEdit* repertoire_ = nullptr;
  QLineEdit* menu_ = nullptr;
  QPushButton* browse_folder_ = nullptr;
  QPushButton* browse_menu_ = nullptr;
  QPushButton* button_installer_ = nullptr;
  QPushButton* button_cancel_ = nullptr;
  std::unique_ptr<QtConsoleView> french_view_;
  std::unique_ptr<QtConsoleView> english_view_;
};

}  // namespace glanoir
