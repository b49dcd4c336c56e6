/*
 * Plays scripted entries into the password dialog while its modal loop runs, then checks the
 * result. Drive() starts a timer and enters DefinePassword() or AskPassword(); the timer's handler
 * fills the edits and clicks a button inside that loop, one step per tick. Texts depend on the
 * global LanguageFrench, so a test that compares them sets it first.
 */
#include "ui/pass.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/console.h"
#include "ui/dialogs.h"

namespace glanoir {
namespace {

// Types into the dialog once it is shown modally: each step fills the edits and presses a
// button, then the next step runs when the dialog is still open.
struct Step {
  std::string first;
  // The repeated entry of a definition; the password checks leave it empty.
  std::string second;
  bool ok;  // false: Annuler
};

struct Outcome {
  bool accepted;
  std::vector<std::string> questions;  // the question after each step that kept it open
};

Outcome Drive(TPass& pass, bool define, std::vector<Step> steps) {
  Outcome outcome{};
  size_t next = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // A tick that comes before the dialog is visible uses up no step.
    if (!pass.isVisible() || next >= steps.size()) return;
    const Step& step = steps[next++];
    pass.findChild<QLineEdit*>("Pass1")->setText(QString::fromStdString(step.first));
    pass.findChild<QLineEdit*>("Pass2")->setText(QString::fromStdString(step.second));
    pass.findChild<QPushButton*>(step.ok ? "ButtonOK" : "ButtonAnnuler")->click();
    // click() has handled the entry when it returns, so a dialog still visible here has refused it
    // and its label holds the new question.
    if (pass.isVisible()) {
      outcome.questions.push_back(pass.findChild<QLabel*>("question")->text().toStdString());
    }
  });
  timer.start();
  outcome.accepted = define ? pass.DefinePassword() : pass.AskPassword();
  return outcome;
}

TEST(PassTest, DefinitionNeedsTwoEqualEntriesAndConfirms) {
  LanguageFrench = true;
  ScriptedDialogs dialogs;
  TPass pass(nullptr, dialogs);
  // The pair abc and abd is refused and gives the one question; the Secret pair is accepted and
  // gives the one message.
  const Outcome outcome = Drive(pass, true, {{"abc", "abd", true}, {"Secret", "Secret", true}});
  EXPECT_TRUE(outcome.accepted);
  EXPECT_EQ(pass.CurrentPassword, "Secret");
  ASSERT_EQ(outcome.questions.size(), 1u);
  EXPECT_EQ(outcome.questions[0], "Passes différents, recommencez");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, "Le mot de passe est enregistré");
  EXPECT_EQ(dialogs.asked[0].caption, "Entrée de mot de passe");
}

TEST(PassTest, EmptyDefinitionSucceeds) {
  ScriptedDialogs dialogs;
  TPass pass(nullptr, dialogs);
  pass.CurrentPassword = "old";
  EXPECT_TRUE(Drive(pass, true, {{"", "", true}}).accepted);
  // An empty pair replaces the old password with none and is not refused.
  EXPECT_EQ(pass.CurrentPassword, "");
}

TEST(PassTest, CheckAcceptsOnlyTheExactPassword) {
  LanguageFrench = false;
  ScriptedDialogs dialogs;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool accepted;
    std::string current;
    size_t refusals;
  };
  // In the last case nope is refused once, then cancelling closes the dialog without another
  // question and leaves CurrentPassword at "mine".
  const Case cases[] = {
      {"right at once", {{"Key", "", true}}, true, "Key", 0},
      {"case matters, then right", {{"key", "", true}, {"Key", "", true}}, true, "Key", 1},
      {"wrong then Annuler", {{"nope", "", true}, {"", "", false}}, false, "mine", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPass pass(nullptr, dialogs);
    pass.CurrentPassword = "mine";
    pass.RequiredPassword = "Key";
    const Outcome outcome = Drive(pass, false, c.steps);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(pass.CurrentPassword, c.current);
    ASSERT_EQ(outcome.questions.size(), c.refusals);
    for (const std::string& question : outcome.questions) {
      EXPECT_EQ(question, "Not correct, try again");
    }
  }
  // The language is global to the process, so it is put back for the tests that follow.
  LanguageFrench = true;
}

}  // namespace
}  // namespace glanoir
