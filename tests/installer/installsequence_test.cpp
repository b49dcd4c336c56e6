/*
 * Runs the installation and its removal against a temporary home and distribution folder, with
 * registry hives in files and console text kept in memory. A test reads a setup, which gives the
 * folders and any earlier version, passes it with a fresh set of ports to RunInstall, and checks
 * files, shortcuts, registry keys and messages. RunInstall leaves a list of what it made in the
 * installation folder; RunUninstall goes by that list and by a setup read again after the install.
 * Smaller tests cover the list's text form and the choice of places from environment variables.
 */
#include "installer/installsequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TreeSnapshot;
using testing::WriteFile;

// A home folder, a distribution folder to install from, the two hives and both memos.
class InstallSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home() + "/.config");  // every home has one
    fs::create_directories(Dist() + "/data/help");
    WriteFile(Dist() + "/glanoir", "#!/bin/sh\necho glanoir\n");
    ASSERT_EQ(chmod((Dist() + "/glanoir").c_str(), 0755), 0);
    WriteFile(Dist() + "/data/help/fr.html", "<p>aide</p>");
    WriteFile(Dist() + "/data/pasImage.jpg", "jpeg bytes");
    file_.sections[InstallFile::kFrenchWelcome] = {"Bienvenue"};
    file_.sections[InstallFile::kEnglishWelcome] = {"Welcome"};
    file_.sections[InstallFile::kFiles] = {"glanoir", "", "data/help/fr.html", "data/pasImage.jpg"};
    file_.sections[InstallFile::kMenuShortcuts] = {"Glanoir=glanoir", "",
                                                   "Glanoir protégé=glanoir -password  secret"};
    file_.sections[InstallFile::kStartupShortcuts] = {"Glanoir au démarrage=glanoir"};
    // Naming the hive files creates nothing yet: a test below expects machine.reg to be absent
    // after a refused install.
    machine_ = std::make_unique<Registry>(Home() + "/.config/Orvane/machine.reg");
    user_ = std::make_unique<Registry>(Home() + "/.config/Orvane/user.reg");
    // MainConsole outlives the test while french_view_ does not, so TearDown must detach it before
    // the members go.
    MainConsole.AttachRichEdit(&french_view_);
    english_.AttachRichEdit(&english_view_);
  }
  void TearDown() override { MainConsole.Detach(); }

  std::string Home() const { return temp_.Path() + "/home"; }
  std::string Dist() const { return temp_.Path() + "/dist"; }

  // Copies file_ as it is now, so a test must change the sections before it calls this. The
  // English console and the hives are passed as pointers to members, so the ports must not outlive
  // the fixture.
  InstallerPorts Ports(bool with_file = true) {
    InstallerPorts ports;
    ports.english = &english_;
    ports.machine = machine_.get();
    ports.user = user_.get();
    const std::string home = Home();
    // HOME is the one variable set, so the XDG variables of the machine running the tests have no
    // effect and the places fall under the temporary home.
    ports.places = InstallPlacesFor([home](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return home;
      return std::nullopt;
    });
    if (with_file) ports.install_file = file_;
    ports.source_folder = Dist();
    ports.program_file = "glanoir";
    return ports;
  }
  // Asks the hive anew at each call: before an install it gives the default folders and no earlier
  // version, afterwards what was recorded.
  InstallerSetup ReadSetup() {
    const InstallerPorts ports = Ports();
    return ReadInstallerSetup(*machine_, ports.places, "Glanoir", "Version=1.2.14.1");
  }
  std::string French() const { return french_view_.Text(); }
  std::string English() const { return english_view_.Text(); }

  testing::TempDir temp_;
  InstallFile file_;
  std::unique_ptr<Registry> machine_, user_;
  MemoryRichView french_view_, english_view_;
  TConsole english_;
};

TEST_F(InstallSequenceTest, InstallThenUninstallLeavesTheHomeAsItWas) {
  // Taken with the hives not yet on disk, so the comparison at the end demands that the hive files
  // and the created folders, such as .local and autostart, are gone as well.
  const auto before = TreeSnapshot(Home());
  const InstallerSetup setup = ReadSetup();
  EXPECT_EQ(setup.install_folder, Home() + "/.local/opt/Glanoir");
  EXPECT_EQ(setup.menu_folder, Home() + "/.local/share/applications/Glanoir");
  EXPECT_FALSE(setup.previous_version.has_value());

  ASSERT_EQ(RunInstall(setup, true, Ports()), InstallOutcome::kSucceeded) << French();
  const std::string folder = setup.install_folder;
  EXPECT_EQ(ReadFile(folder + "/data/help/fr.html"), "<p>aide</p>");
  struct stat status {};
  ASSERT_EQ(stat((folder + "/glanoir").c_str(), &status), 0);
  // The mask drops the file type bits; the mode set on the source in SetUp must survive the copy,
  // or the program could not be run.
  EXPECT_EQ(status.st_mode & 0777, 0755u);  // the program still starts
  const std::string menu_entry = ReadFile(setup.menu_folder + "/Glanoir protégé.desktop");
  // The install file has two spaces before secret and the entry has one, because the arguments are
  // split into words and joined again.
  EXPECT_NE(menu_entry.find("Exec=" + folder + "/glanoir -password secret\n"), std::string::npos)
      << menu_entry;
  EXPECT_NE(menu_entry.find("Categories=Graphics;X-Glanoir;"), std::string::npos);
  EXPECT_TRUE(fs::exists(Home() + "/.config/autostart/Glanoir au démarrage.desktop"));
  for (const char* text : {"Copie glanoir ok\n", "Création des raccourcis\n",
                           "Enregistrement de la desinstallation\n", "Installation terminée\n"}) {
    EXPECT_NE(French().find(text), std::string::npos) << text << "\n" << French();
  }
  EXPECT_NE(English().find("Copy data/pasImage.jpg ok\n"), std::string::npos) << English();
  EXPECT_NE(English().find("Installation finished\n"), std::string::npos);

  // What the main window and the uninstaller read.
  ASSERT_TRUE(machine_->OpenKey(ProductKey("Glanoir"), false));
  EXPECT_EQ(machine_->ReadString("Program"), folder);
  EXPECT_EQ(machine_->ReadString("Version"), "Version=1.2.14.1");
  EXPECT_EQ(machine_->ReadInteger("French"), 1);
  ASSERT_TRUE(machine_->OpenKey(UninstallKey("Glanoir"), false));
  EXPECT_EQ(machine_->ReadString("DisplayName"), "Glanoir - Orvane");
  EXPECT_EQ(machine_->ReadString("UninstallString"), "\"" + folder + "/glanoir\" -uninstall");
  ASSERT_TRUE(machine_->CloseKey());

  // The main program's own settings, which uninstalling removes too.
  ASSERT_TRUE(user_->OpenKey(ProductKey("Glanoir"), true));
  ASSERT_TRUE(user_->WriteString("Destination", "/somewhere"));
  ASSERT_TRUE(user_->CloseKey());

  const InstallerSetup again = ReadSetup();
  EXPECT_EQ(again.previous_version, "Version=1.2.14.1");
  EXPECT_EQ(RunUninstall(again, Ports()), InstallOutcome::kSucceeded);
  EXPECT_EQ(TreeSnapshot(Home()), before);
  EXPECT_NE(French().find("- " + folder + "/glanoir\n"), std::string::npos) << French();
  EXPECT_NE(English().find("-entry HKEY_CURRENT_USER\\Software\\Orvane\\\n"), std::string::npos)
      << English();
  EXPECT_NE(English().find("Uninstall finished"), std::string::npos);
}

TEST_F(InstallSequenceTest, UninstallKeepsWhatChangedOrWasNotInstalled) {
  const InstallerSetup setup = ReadSetup();
  ASSERT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kSucceeded);
  // Two kinds of file must survive: one that was installed but no longer has the recorded
  // contents, and one that the list does not name. Both keep the data folder in place, while
  // data/help, empty once fr.html goes, is removed. Keeping them is no failure.
  WriteFile(setup.install_folder + "/data/pasImage.jpg", "edited by the user");
  WriteFile(setup.install_folder + "/data/my notes.txt", "mine");
  EXPECT_EQ(RunUninstall(ReadSetup(), Ports()), InstallOutcome::kSucceeded);
  EXPECT_EQ(ReadFile(setup.install_folder + "/data/pasImage.jpg"), "edited by the user");
  EXPECT_EQ(ReadFile(setup.install_folder + "/data/my notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(setup.install_folder + "/glanoir"));
  EXPECT_FALSE(fs::exists(setup.install_folder + "/data/help"));
  EXPECT_NE(English().find(setup.install_folder +
                           "/data/pasImage.jpg changed since the installation: kept\n"),
            std::string::npos)
      << English();
}

TEST_F(InstallSequenceTest, AFailedCopyMakesNoShortcutsAndFails) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* english;  // said in red
  };
  // The first list fails at its second entry, after glanoir and before pasImage.jpg, which shows
  // that copying stops there. The other two are refused by their path alone, whether it climbs out
  // with .. or is absolute.
  const Case cases[] = {
      {"a missing file",
       {"glanoir", "missing.bin", "data/pasImage.jpg"},
       "Unable to open for reading "},
      {"a path leaving the folder",
       {"../../evil"},
       "../../evil refused: the path would leave the installation folder\n"},
      {"an absolute path",
       {"/etc/passwd"},
       "/etc/passwd refused: the path would leave the installation folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.sections[InstallFile::kFiles] = c.files;
    // The console keeps the text of earlier cases, so just what follows this length is searched.
    const size_t said = English().size();
    const InstallerSetup setup = ReadSetup();
    EXPECT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kFailed);
    const std::string english = English().substr(said);
    EXPECT_NE(english.find(c.english), std::string::npos) << english;
    EXPECT_EQ(english.find("Installation finished"), std::string::npos);
    EXPECT_FALSE(fs::exists(setup.menu_folder + "/Glanoir.desktop"));
    EXPECT_FALSE(fs::exists(temp_.Path() + "/evil"));
    EXPECT_FALSE(fs::exists(setup.install_folder + "/data/pasImage.jpg"));  // copying stopped
    // A failed install must still leave enough of a record to be removed. This also clears the
    // ground for the next case, whose checks expect no leftovers.
    EXPECT_EQ(RunUninstall(ReadSetup(), Ports()), InstallOutcome::kSucceeded);
    EXPECT_FALSE(fs::exists(setup.install_folder));
  }
}

TEST_F(InstallSequenceTest, AShortcutThatCannotBeMadeEndsItsSectionOnly) {
  // A slash cannot be part of a file name, so the first menu entry fails and the good one after it
  // is not tried. The start-up section still runs, but the outcome stays kFailed.
  file_.sections[InstallFile::kMenuShortcuts] = {"a/b=glanoir", "Glanoir=glanoir"};
  const InstallerSetup setup = ReadSetup();
  EXPECT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kFailed);
  EXPECT_NE(English().find("unable to create the shortcut " + setup.menu_folder + "/a/b.desktop\n"),
            std::string::npos)
      << English();
  EXPECT_FALSE(fs::exists(setup.menu_folder + "/Glanoir.desktop"));  // the rest is skipped
  EXPECT_TRUE(fs::exists(Home() + "/.config/autostart/Glanoir au démarrage.desktop"));
}

TEST_F(InstallSequenceTest, WithoutAnInstallFileNothingIsCopied) {
  const InstallerSetup setup = ReadSetup();
  EXPECT_EQ(RunInstall(setup, false, Ports(false)), InstallOutcome::kSucceeded);
  EXPECT_FALSE(fs::exists(setup.install_folder + "/glanoir"));
  // The list is written even when no file is copied, and the uninstall below then takes the folder
  // away too.
  EXPECT_TRUE(fs::exists(setup.install_folder + "/" + kInstalledListName));
  EXPECT_EQ(RunUninstall(ReadSetup(), Ports(false)), InstallOutcome::kSucceeded);
  EXPECT_FALSE(fs::exists(setup.install_folder));
}

TEST_F(InstallSequenceTest, AnUpdateKeepsTheEarlierListSoUninstallingRemovesBoth) {
  const InstallerSetup setup = ReadSetup();
  ASSERT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kSucceeded);
  // The update names glanoir alone. Had it replaced the earlier list, the help page and the
  // picture would be unknown to the uninstaller and would keep the folder alive. The recorded hash
  // of glanoir must be the new one too, or the program would be kept as a changed file.
  file_.sections[InstallFile::kFiles] = {"glanoir"};
  WriteFile(Dist() + "/glanoir", "#!/bin/sh\necho version 2\n");
  ASSERT_EQ(RunInstall(ReadSetup(), false, Ports()), InstallOutcome::kSucceeded);
  EXPECT_EQ(ReadFile(setup.install_folder + "/glanoir"), "#!/bin/sh\necho version 2\n");
  EXPECT_EQ(RunUninstall(ReadSetup(), Ports()), InstallOutcome::kSucceeded);
  EXPECT_FALSE(fs::exists(setup.install_folder)) << English();
}

TEST(InstalledListTest, ReadsBackAndSkipsBadLines) {
  const std::vector<InstalledEntry> entries = {
      {InstalledEntry::kFolder, "", "/home/u/.local/opt/Glanoir"},
      {InstalledEntry::kFile, std::string(40, 'a'), "/home/u/.local/opt/Glanoir/a b\tc"},
  };
  const std::string text = FormatInstalledList(entries);
  // Fields are parted by the first two tabs, so the tab in the second path survives. Of the four
  // lines added, one has a hash that is too short, one an unknown kind, one a relative path and
  // one no tabs; all are skipped, leaving the two entries.
  const std::vector<InstalledEntry> back =
      ParseInstalledList(text + "file\tshort\t/x\nother\t-\t/y\nfolder\t-\trelative\nno tabs\n");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].kind, InstalledEntry::kFolder);
  EXPECT_EQ(back[0].path, entries[0].path);
  EXPECT_EQ(back[1].sha1, entries[1].sha1);
  EXPECT_EQ(back[1].path, entries[1].path);
}

TEST(InstallPlacesTest, FollowTheXdgVariables) {
  // XDG_DATA_HOME moves the applications folder to /data/applications. XDG_CONFIG_HOME is relative
  // and must be ignored, as the XDG rules ask, so autostart falls back to .config under HOME. The
  // programs folder goes by HOME.
  const std::map<std::string, std::string> env = {
      {"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "relative/ignored"}};
  const InstallPlaces places =
      InstallPlacesFor([&](const std::string& name) -> std::optional<std::string> {
        auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
      });
  EXPECT_EQ(places.programs, "/home/u/.local/opt");
  EXPECT_EQ(places.applications, "/data/applications");
  EXPECT_EQ(places.autostart, "/home/u/.config/autostart");
}

}  // namespace
}  // namespace glanoir

namespace glanoir {
namespace {

TEST_F(InstallSequenceTest, NothingIsWrittenWithoutAbsoluteFolders) {
  struct Case {
    const char* name;
    std::string install, menu;
    bool home;
  };
  // The menu folder is good in the last two cases, so the install folder alone causes the refusal.
  // The third is absolute, but /a/../../b climbs above the home.
  const Case cases[] = {
      {"no home", "", "", false},
      {"a relative folder", "opt/Glanoir", Home() + "/m", true},
      {"a folder with ..", Home() + "/a/../../b", Home() + "/m", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerPorts ports = Ports();
    if (!c.home) ports.places = InstallPlaces{};
    InstallerSetup setup = ReadSetup();
    setup.install_folder = c.install;
    setup.menu_folder = c.menu;
    const size_t said = English().size();
    EXPECT_EQ(RunInstall(setup, false, ports), InstallOutcome::kFailed);
    EXPECT_NE(English().substr(said).find("unusable installation folder"), std::string::npos)
        << English().substr(said);
    // The folders must be checked before the hives are touched, or a refused install would leave a
    // product key behind.
    EXPECT_FALSE(fs::exists(Home() + "/.config/Orvane/machine.reg")) << "no registry entry";
  }
  EXPECT_FALSE(fs::exists("opt/Glanoir"));
}

TEST_F(InstallSequenceTest, WhatSomebodyElseWroteIsNeitherReplacedNorRemoved) {
  // The user's own start-up entry of the same name stays as it is.
  fs::create_directories(Home() + "/.config/autostart");
  const std::string own = Home() + "/.config/autostart/Glanoir au démarrage.desktop";
  WriteFile(own, "[Desktop Entry]\nName=mine\n");
  const InstallerSetup setup = ReadSetup();
  // Fails for the start-up entry alone: the files and their list are in place, which the steps
  // below need.
  EXPECT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kFailed);
  EXPECT_EQ(ReadFile(own), "[Desktop Entry]\nName=mine\n");
  EXPECT_NE(English().find(own + " already exists and was not installed: kept"), std::string::npos)
      << English();

  // A list that names a file outside the installation's folders: uninstalling keeps it, and
  // keeps listing what stayed.
  const std::string elsewhere = temp_.Path() + "/elsewhere.txt";
  WriteFile(elsewhere, "precious");
  const std::string list = setup.install_folder + "/" + kInstalledListName;
  std::vector<InstalledEntry> entries = ParseInstalledList(ReadFile(list));
  // The hash is the file's true one, so its contents give no reason to keep it; its place outside
  // the installation's folders must be enough.
  entries.push_back({InstalledEntry::kFile, FileSha1Hex(elsewhere), elsewhere});
  WriteFile(list, FormatInstalledList(entries));
  EXPECT_EQ(RunUninstall(ReadSetup(), Ports()), InstallOutcome::kSucceeded);
  EXPECT_EQ(ReadFile(elsewhere), "precious");
  EXPECT_EQ(ReadFile(own), "[Desktop Entry]\nName=mine\n");
  ASSERT_TRUE(fs::exists(list)) << "what stayed is still listed";
  EXPECT_NE(ReadFile(list).find(elsewhere), std::string::npos);
  EXPECT_EQ(ReadSetup().install_folder, setup.install_folder) << "and still recorded";
  // The folder compared above is also the default, so opening the key is what shows that the
  // registration is still there.
  ASSERT_TRUE(machine_->OpenKey(ProductKey("Glanoir"), false));
  ASSERT_TRUE(machine_->CloseKey());
  EXPECT_FALSE(fs::exists(setup.install_folder + "/glanoir"));

  // The list's own name is no file to install.
  file_.sections[InstallFile::kFiles] = {kInstalledListName};
  const size_t said = English().size();
  EXPECT_EQ(RunInstall(ReadSetup(), false, Ports()), InstallOutcome::kFailed);
  EXPECT_NE(English().substr(said).find("refused"), std::string::npos) << English().substr(said);
}

}  // namespace
}  // namespace glanoir

namespace glanoir {
namespace {

TEST_F(InstallSequenceTest, AnUpdateThatFailsKeepsTheEarlierFilesAndNoLinkLeadsOut) {
  const InstallerSetup setup = ReadSetup();
  ASSERT_EQ(RunInstall(setup, false, Ports()), InstallOutcome::kSucceeded);
  const std::string installed = setup.install_folder + "/data/pasImage.jpg";
  ASSERT_EQ(ReadFile(installed), "jpeg bytes");

  // The new version's file opens but cannot be read (a folder): the installed one stays
  // whole, nothing is left beside it.
  fs::remove(Dist() + "/data/pasImage.jpg");
  fs::create_directories(Dist() + "/data/pasImage.jpg");
  EXPECT_EQ(RunInstall(ReadSetup(), false, Ports()), InstallOutcome::kFailed);
  // Writing straight into the installed file would have emptied it before the read failed.
  EXPECT_EQ(ReadFile(installed), "jpeg bytes");
  EXPECT_FALSE(fs::exists(installed + ".installing"));

  // A folder of the installation that is a link to elsewhere is not written through.
  const std::string elsewhere = temp_.Path() + "/elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, setup.install_folder + "/linked");
  fs::remove(Dist() + "/data/pasImage.jpg");
  WriteFile(Dist() + "/data/pasImage.jpg", "jpeg bytes");
  fs::create_directories(Dist() + "/linked");
  WriteFile(Dist() + "/linked/x.jpg", "x");
  // glanoir comes first and copies normally. The text of linked/x.jpg stays inside the folder, but
  // through the link it would land in elsewhere/x.jpg, so the refusal must come from looking at
  // the folders on disk and not at the path alone.
  file_.sections[InstallFile::kFiles] = {"glanoir", "linked/x.jpg"};
  const size_t said = English().size();
  EXPECT_EQ(RunInstall(ReadSetup(), false, Ports()), InstallOutcome::kFailed);
  EXPECT_FALSE(fs::exists(elsewhere + "/x.jpg"));
  EXPECT_NE(English().substr(said).find("linked/x.jpg refused"), std::string::npos)
      << English().substr(said);
}

}  // namespace
}  // namespace glanoir
