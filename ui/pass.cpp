/*
 * Asks for a password in one modal dialog that serves two modes, checking and defining.
 * AskPassword and DefinePassword both go through Run, which resets the edits, shows or hides the
 * second one and blocks in exec(); the OK handler reads the mode back from that second edit.
 * RequiredPassword must be set before a check. A wrong entry keeps the dialog open with a yellow
 * question, and a good one leaves its text in CurrentPassword.
 */
#include "ui/pass.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/console.h"
#include "ui/dialogs.h"

namespace glanoir {
namespace {

constexpr const char* kYellowQuestion = "background-color: yellow;";

}  // namespace

TPass::TPass(QWidget* parent, WindowDialogs& dialogs) : QDialog(parent), dialogs_(dialogs) {
  setObjectName("Pass");
  setWindowTitle(QString::fromUtf8("Mot de passe"));
  setModal(true);
  question_ = new QLabel(QString::fromUtf8("Entrez le  mot de passe deux fois :"), this);
  question_->setObjectName("question");
  pass1_ = new QLineEdit(this);
  pass1_->setObjectName("Pass1");
  pass1_->setEchoMode(QLineEdit::Password);
  pass2_ = new QLineEdit(this);
  pass2_->setObjectName("Pass2");
  pass2_->setEchoMode(QLineEdit::Password);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("ButtonOK");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Annuler", this);
  cancel_->setObjectName("ButtonAnnuler");
  question_->setBuddy(pass1_);
  pass1_->setAccessibleName(QString::fromUtf8("Mot de passe"));
  pass2_->setAccessibleName(QString::fromUtf8("Mot de passe (confirmation)"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question_);
  layout->addWidget(pass1_);
  layout->addWidget(pass2_);
  layout->addLayout(buttons);
  setFixedWidth(320);

  connect(ok_, &QPushButton::clicked, this, &TPass::ButtonOKClick);
  connect(cancel_, &QPushButton::clicked, this, &TPass::ButtonAnnulerClick);
  // Closing by the frame or Escape refuses as Annuler does.
  connect(this, &QDialog::rejected, this, [this] { Accepted = false; });
}

bool TPass::Run(const char* french, const char* english, bool twice) {
  question_->setText(QString::fromUtf8(Tr(french, english)));
  question_->setStyleSheet(QString());
  pass1_->clear();
  pass2_->clear();
  // This visibility is the only record of the mode: ButtonOKClick compares the two edits when the
  // second is shown, and compares with RequiredPassword when it is not.
  pass2_->setVisible(twice);
  Accepted = false;
  pass1_->setFocus();
  exec();
  return Accepted;
}

bool TPass::AskPassword() { return Run("Entrez le mot de passe", "Password input", false); }

bool TPass::DefinePassword() {
  return Run("Entrez le mot de passe deux fois", "Enter twice the password", true);
}

// Run sets the question again through Tr at each opening, so the question given here lasts only
// until then.
void TPass::SetEnglishCaptions() {
  setWindowTitle("Password");
  question_->setText("Enter twice the password");
  ok_->setText("OK");
  cancel_->setText("Cancel");
  pass1_->setAccessibleName("Password");
  pass2_->setAccessibleName("Password (again)");
}

// Leaves the typed text and the running exec() alone, so the user can correct the entry; the
// yellow stays until the next Run clears the style sheet.
void TPass::Refuse(const char* french, const char* english) {
  question_->setText(QString::fromUtf8(Tr(french, english)));
  question_->setStyleSheet(kYellowQuestion);
}

void TPass::ButtonOKClick() {
  const std::string first = pass1_->text().toStdString();
  // isHidden() reflects the explicit setVisible(false) of a check, whereas isVisible() would also
  // depend on the dialog being on screen.
  if (!pass2_->isHidden()) {
    if (first != pass2_->text().toStdString()) {
      Refuse("Passes différents, recommencez", "Pass differents, try again");
      return;
    }
    CurrentPassword = first;
    Accepted = true;
    dialogs_.Message(Tr("Le mot de passe est enregistré", "Password stored"),
                     Tr("Entrée de mot de passe", "Password input"), MessageIcon::kInformation);
    done(QDialog::Accepted);
    return;
  }
  // The UTF-8 bytes are compared as typed: case and spaces count.
  if (first != RequiredPassword) {
    Refuse("Ce n'est pas le bon mot, recommencez", "Not correct, try again");
    return;
  }
  CurrentPassword = first;
  Accepted = true;
  done(QDialog::Accepted);
}

void TPass::ButtonAnnulerClick() {
  Accepted = false;
  done(QDialog::Rejected);
}

}  // namespace glanoir
