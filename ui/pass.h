// The access password of hunt files: the dialog that defines the current run's password
// and asks for a protected file's one.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace glanoir {

class WindowDialogs;

class TPass : public QDialog {
  Q_OBJECT

 public:
  TPass(QWidget* parent, WindowDialogs& dialogs);

  // Check mode: true when the user typed RequiredPassword (which becomes current).
  bool AskPassword();
  // Definition mode: true when the user typed the same password twice.
  bool DefinePassword();
  void SetEnglishCaptions();

  std::string RequiredPassword;
  std::string CurrentPassword;
  bool Accepted = false;

 private:
  // Shows the dialog modally with the question and one or two edits; Accepted.
  bool Run(const char* french, const char* english, bool twice);
  void ButtonOKClick();
  void ButtonAnnulerClick();
  void Refuse(const char* french, const char* english);

  WindowDialogs& dialogs_;
  QLabel* question_;
  QLineEdit* pass1_;
  QLineEdit* pass2_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace glanoir
