/*
 * Drives the installer window through installing, updating and uninstalling in a temporary home.
 * Each test gets a small distribution folder, builds a form over it, finds the widgets by object
 * name, clicks them, and checks captions, messages and files on disk. The form receives its paths,
 * environment and dialogs through its options, which point it at the temporary folders. Order
 * matters between forms: an uninstall or an update message depends on what an earlier form
 * installed in the same home.
 */
#include "ui/forminstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <memory>

#include "installer/installfile.h"
#include "tests/common/tempdir.h"
#include "ui/dialogs.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TreeSnapshot;
using testing::WriteFile;

// A distribution folder (the program, a data file, install.ini) and a home to install into.
class FormInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before a test takes its snapshot of the home, so .config itself counts as already
    // present and must survive an uninstall.
    fs::create_directories(Home() + "/.config");
    fs::create_directories(Dist() + "/data");
    WriteFile(Dist() + "/glanoir", "#!/bin/sh\n");
    // A failed assertion in SetUp skips the test body, so no test runs with a program that lacks
    // its execute bits.
    ASSERT_EQ(chmod((Dist() + "/glanoir").c_str(), 0755), 0);
    WriteFile(Dist() + "/data/pasImage.jpg", "jpeg");
    // FormatInstallFile writes the text, so the test does not repeat the syntax of install.ini.
    // The file names are relative to the distribution folder, and the shortcut Glanoir=glanoir is
    // what later appears as Glanoir.desktop in the menu folder.
    InstallFile file;
    file.sections[InstallFile::kFrenchWelcome] = {"Bienvenue dans Glanoir"};
    file.sections[InstallFile::kEnglishWelcome] = {"Welcome to Glanoir"};
    file.sections[InstallFile::kFiles] = {"glanoir", "data/pasImage.jpg"};
    file.sections[InstallFile::kMenuShortcuts] = {"Glanoir=glanoir"};
    WriteFile(Dist() + "/install.ini", FormatInstallFile(file));
  }

  std::string Home() const { return temp_.Path() + "/home"; }
  std::string Dist() const { return temp_.Path() + "/dist"; }

  // Builds and shows a form. Mode 1 installs and mode 0 uninstalls; `french` selects the language
  // the form starts in. The form keeps working with dialogs_ after this returns, so it must not
  // outlive the fixture.
  std::unique_ptr<TFormInstall> Make(int mode, bool french) {
    TFormInstall::Options options;
    options.install_mode = mode;
    options.french = french;
    options.program_path = Dist() + "/glanoir";
    options.current_folder = Dist();
    const std::string home = Home();
    // HOME is the one variable answered and other names read as unset, so the settings of the
    // machine running the test cannot move the default folders. `home` is captured by value
    // because the lambda lives on after this method.
    options.env = [home](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return home;
      return std::nullopt;
    };
    options.machine_hive = Home() + "/.config/Orvane/machine.reg";
    options.user_hive = Home() + "/.config/Orvane/user.reg";
    options.dialogs = &dialogs_;
    auto form = std::make_unique<TFormInstall>(std::move(options));
    // A child widget counts as visible only while its window is shown, so the form is shown before
    // the tests ask isVisible().
    form->show();
    QApplication::processEvents();
    return form;
  }

  // Looks a child up by type and object name. A missing one is recorded as a failure that prints
  // the name, and nullptr is returned.
  template <typename T>
  static T* Find(QWidget* form, const char* name) {
    T* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Pending events run whether or not a picture is wanted, so the form goes through the same steps
  // in both cases.
  static void Shot(QWidget* form, const char* name) {
    const char* folder = getenv("GLANOIR_SCREENSHOTS");
    QApplication::processEvents();
    if (folder != nullptr) form->grab().save(QDir(folder).filePath(QString(name) + ".png"));
  }

  TempDir temp_;
  ScriptedDialogs dialogs_;
};

TEST_F(FormInstallTest, InstallsThenQuitsAndUninstallsLeavingNothing) {
  // The distribution folder lies beside the home and not inside it, so the comparison at the end
  // covers just what the installation added to the home and the uninstallation removed.
  const auto before = TreeSnapshot(Home());
  {
    std::unique_ptr<TFormInstall> form = Make(1, true);
    auto* memo_french = Find<QTextEdit>(form.get(), "MemoFrench");
    auto* memo_english = Find<QTextEdit>(form.get(), "MemoEnglish");
    auto* button = Find<QPushButton>(form.get(), "ButtonInstaller");
    EXPECT_TRUE(memo_french->isVisible());
    EXPECT_FALSE(memo_english->isVisible());
    // Both memos are filled from the start and the language choice merely decides which one is
    // visible. That is why the result of the installation is checked in both further down.
    EXPECT_TRUE(memo_french->toPlainText().startsWith("Bienvenue dans Glanoir"));
    EXPECT_TRUE(memo_english->toPlainText().startsWith("Welcome to Glanoir"));
    EXPECT_EQ(Find<QLineEdit>(form.get(), "Repertoire")->text().toStdString(),
              Home() + "/.local/opt/Glanoir");
    EXPECT_EQ(button->text(), "Installer");
    Shot(form.get(), "install-fr");

    // The language buttons translate the captions.
    QTest::mouseClick(Find<QRadioButton>(form.get(), "RadioEnglish"), Qt::LeftButton);
    EXPECT_EQ(button->text(), "Install");
    EXPECT_EQ(Find<QGroupBox>(form.get(), "GroupBox1")->title(), "Folders");
    EXPECT_EQ(Find<QPushButton>(form.get(), "ButtonCancel")->text(), "Cancel");
    EXPECT_TRUE(memo_english->isVisible());
    EXPECT_FALSE(memo_french->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    // The installation has finished by the time the click returns, so nothing waits here. The same
    // button now has a second role: its next click closes the form with Accepted.
    EXPECT_EQ(button->text(), "Quit");
    EXPECT_TRUE(memo_english->toPlainText().contains("Installation finished"))
        << memo_english->toPlainText().toStdString();
    EXPECT_TRUE(memo_french->toPlainText().contains(QString::fromUtf8("Installation terminée")));
    EXPECT_EQ(memo_english->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_TRUE(fs::exists(Home() + "/.local/opt/Glanoir/glanoir"));
    EXPECT_TRUE(fs::exists(Home() + "/.local/share/applications/Glanoir/Glanoir.desktop"));
    Shot(form.get(), "install-done-en");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
  }
  {
    // The first form is already destroyed at the end of its block; this one finds the installation
    // through the home alone.
    std::unique_ptr<TFormInstall> form = Make(0, false);
    auto* button = Find<QPushButton>(form.get(), "ButtonInstaller");
    // The title reads the same in an English form, while the button's caption follows the
    // language.
    EXPECT_EQ(form->windowTitle(), "Desinstallation");
    EXPECT_EQ(button->text(), "Uninstall");
    EXPECT_FALSE(Find<QPushButton>(form.get(), "ButtonParcourirRepertoire")->isVisible());
    auto* memo_english = Find<QTextEdit>(form.get(), "MemoEnglish");
    EXPECT_TRUE(memo_english->toPlainText().contains("You are uninstalling Glanoir"));
    QTest::mouseClick(Find<QRadioButton>(form.get(), "RadioFrench"), Qt::LeftButton);
    EXPECT_EQ(button->text(), "Desinstaller");
    Shot(form.get(), "uninstall-fr");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "Quitter");
    EXPECT_TRUE(Find<QTextEdit>(form.get(), "MemoFrench")
                    ->toPlainText()
                    .contains(QString::fromUtf8("Desinstallation Terminée")));
  }
  EXPECT_EQ(TreeSnapshot(Home()), before);
}

TEST_F(FormInstallTest, AnUpdateSaysSoAndAMissingInstallFileIsSaid) {
  {
    // This form just leaves an installation behind. The next one, made on the same home, must
    // recognise it before a button is pressed.
    std::unique_ptr<TFormInstall> form = Make(1, false);
    QTest::mouseClick(Find<QPushButton>(form.get(), "ButtonInstaller"), Qt::LeftButton);
  }
  {
    std::unique_ptr<TFormInstall> form = Make(1, false);
    // The text is compared up to the equals sign, which leaves the version that follows open.
    EXPECT_TRUE(Find<QTextEdit>(form.get(), "MemoEnglish")
                    ->toPlainText()
                    .contains("Update from the version Version="));
  }
  // The two messages below are expected without a click, so the absence of the file is found while
  // the form is being made and shown.
  fs::remove(Dist() + "/install.ini");
  std::unique_ptr<TFormInstall> form = Make(1, true);
  EXPECT_TRUE(Find<QTextEdit>(form.get(), "MemoFrench")
                  ->toPlainText()
                  .contains("Fichier d'installation introuvable"));
  EXPECT_TRUE(Find<QTextEdit>(form.get(), "MemoEnglish")
                  ->toPlainText()
                  .contains("Installation file not found"));
}

TEST_F(FormInstallTest, TheBrowseButtonsTakeTheChosenFolder) {
  std::unique_ptr<TFormInstall> form = Make(1, true);
  // Answers are used in order: the first dialog returns a folder, and the second returns nullopt,
  // which stands for a cancel.
  dialogs_.files = {std::string("/opt/elsewhere"), std::nullopt};
  QTest::mouseClick(Find<QPushButton>(form.get(), "ButtonParcourirRepertoire"), Qt::LeftButton);
  // The choice is taken as the parent folder, so /opt/elsewhere becomes /opt/elsewhere/Glanoir.
  EXPECT_EQ(Find<QLineEdit>(form.get(), "Repertoire")->text(), "/opt/elsewhere/Glanoir");
  const QString menu = Find<QLineEdit>(form.get(), "Menu")->text();
  QTest::mouseClick(Find<QPushButton>(form.get(), "ButtonParcourirMenu"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>(form.get(), "Menu")->text(), menu);  // cancelled: unchanged
  // The size is asserted first because the lines below index both entries.
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[0].caption,
            QString::fromUtf8("Choisir où placer le sous-répertoire Glanoir").toStdString());
  EXPECT_EQ(dialogs_.asked[1].caption, "Choisir où placer le sous-menu Glanoir");
}

}  // namespace
}  // namespace glanoir
