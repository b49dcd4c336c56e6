// The window's file handling on the offscreen platform: hunt files that cannot be read,
// destinations that cannot be used, the destination folder handed to the desktop.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "demo/demoserver.h"
#include "engine/colours.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/filefailure.h"
#include "support/lockhandover.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "tests/window/recordingports.h"
#include "ui/dialogs.h"
#include "ui/pass.h"

namespace glanoir {
namespace {

using testing::AnswerPasswordWhenAsked;
using testing::CancelPasswordWhenAsked;
using testing::DialHarness;
using testing::TempDir;
using testing::WaitUntil;

// Walks the root's direct children in sibling order and leaves out pages in the bin. The order is
// kept, so two lists are equal only when their pages also stand in the same order.
std::vector<std::string> PageUrls(const TWinHTTP& root) {
  std::vector<std::string> urls;
  for (const TWinHTTP* page = root.FirstChild(); page != nullptr; page = page->NextSibling()) {
    if (!page->InBin) urls.push_back(page->Url);
  }
  return urls;
}

// Counts the root's children that have a Label. Unlike PageUrls it does not look at InBin, so a
// binned page that still had its label would make this count larger than the list of addresses.
size_t Tiles(const TWinHTTP& root) {
  size_t tiles = 0;
  for (const TWinHTTP* page = root.FirstChild(); page != nullptr; page = page->NextSibling()) {
    if (page->Label != nullptr) ++tiles;
  }
  return tiles;
}

// Pages made in the window's own tree, as an analysis would make them.
void AddPages(TDial& dial, const std::vector<std::string>& urls) {
  // Held until the function returns, so the pages and their pictures are in the tree before the
  // lock is let go.
  const HandOverLockHold hold(&dial.Lock(), [] {});
  for (const std::string& url : urls) {
    TWinHTTP* page = TWinHTTP::Create(*dial.Tree().Root(), 0, "page", true, "", url);
    (void)TWinHTTP::Create(*page, 0, "", false, "", url + ".jpg");
  }
}

// A hunt file written by another session: the pages, and the password when not empty.
void WriteOtherHunt(const std::string& path, const std::string& destination,
                    const std::vector<std::string>& urls, const std::string& password = {}) {
  // The settings, lock and tree are local, apart from those of the window under test. The tree is
  // built from the other two, so they must be declared before it and are destroyed after it.
  HuntSettings settings;
  settings.destination_folder = destination;
  CommandLock lock;
  HuntTree tree(settings, lock);
  const CommandLockHold hold(&lock);
  TWinHTTP& root = tree.MakeRoot();
  for (const std::string& url : urls) {
    TWinHTTP* page = TWinHTTP::CreateStored(root, 5, "other", true, "", url);
    (void)TWinHTTP::CreateStored(*page, 5, "", false, "", url + ".jpg");
  }
  HuntFileHeader header;
  header.destination_folder = destination;
  header.address = "http://other.test/";
  header.password = password;
  // The callback writes the node list to the stream WriteHuntFile passes it. A failed ASSERT
  // returns from this helper alone; the calling test goes on with its next statement.
  ASSERT_TRUE(WriteHuntFile(path, header, settings.scramble_key,
                            [&](std::ostream& out) { return WriteNodeList(root, out); }));
}

// With GLANOIR_SCREENSHOTS set, shows the box as the user sees it (Qt's) and saves it.
void ShootBox(QWidget* parent, const ScriptedDialogs::Asked& asked, const std::string& name) {
  const char* folder = getenv("GLANOIR_SCREENSHOTS");
  if (folder == nullptr) return;
  // The timer has to run before the box opens, because the Message call at the end blocks until
  // the box is closed. Ticks that find no active message box do nothing and the next one tries
  // again. The tick that finds it saves the picture, accepts the box so that Message returns, and
  // uses deleteLater because the timer is still inside its own signal.
  auto* timer = new QTimer(parent);
  QObject::connect(timer, &QTimer::timeout, [folder, name, timer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    box->grab().save(QDir(folder).filePath(QString::fromStdString(name) + ".png"));
    box->accept();
    timer->deleteLater();
  });
  timer->start(100);
  // Goes through QtDialogs rather than the scripted dialogs, so that a real box exists to be
  // grabbed.
  QtDialogs(parent).Message(asked.text, asked.caption, MessageIcon::kError);
}

// What makes up the current hunt, as the user sees it.
struct HuntState {
  std::vector<std::string> pages;
  size_t tiles = 0;
  std::string caption, file, address, history_front;
  bool modified = false;

  // Fills the fields by position, in the order they are declared. Four of them are strings in a
  // row, so swapping two would still compile and would mix up the values. The history is tested
  // for emptiness first, since front() on an empty container is undefined.
  static HuntState Of(TDial& dial) {
    return {PageUrls(*dial.Tree().Root()),
            Tiles(*dial.Tree().Root()),
            dial.windowTitle().toStdString(),
            dial.CurrentHuntFile(),
            dial.Controls().Adresse->text().toStdString(),
            dial.History().Entries().empty() ? "" : dial.History().Entries().front(),
            dial.Modified()};
  }
  // Defaulted, so a field added to the struct takes part in the comparison by itself; PrintTo has
  // to be extended by hand.
  bool operator==(const HuntState&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails. Pages
// are printed as a count: two states with the same number of pages but other addresses print
// alike.
void PrintTo(const HuntState& s, std::ostream* out) {
  *out << "{" << s.pages.size() << " pages, " << s.tiles << " tiles, caption " << s.caption
       << ", file " << s.file << ", address " << s.address << ", history " << s.history_front
       << ", modified " << s.modified << "}";
}

// The cases run one after the other on the same window, each between two HuntState snapshots that
// must be equal. The test ends with a file that does load, which shows that the same command
// replaces the hunt when nothing is wrong.
TEST(DialFileTest, AHuntFileThatCannotBeReadLeavesTheCurrentHuntWhole) {
  DialHarness h;
  TDial& dial = *h.dial;
  TempDir files;
  // The current hunt: two pages on the board, saved, then changed again.
  AddPages(dial, {"http://current.test/a.html", "http://current.test/b.html"});
  dial.Controls().Adresse->setText("http://current.test/");
  const std::string current = files.File("current.glane");
  // The scripted dialogs take the chosen path from this queue, so it must be pushed before the
  // command that asks for it.
  h.dialogs.files.push_back(current);
  ASSERT_TRUE(dial.FichierEnregistrerSousClick());

  // A sound file of another hunt, and faulty copies of it.
  const std::string sound = files.File("other.glane");
  WriteOtherHunt(sound, h.destination.Path(), {"http://other.test/1.html"});
  const std::string whole = testing::ReadFile(sound);
  // Makes sure that the edits below stay inside the file: one drops the last 5 bytes, the other
  // overwrites bytes 9 to 12.
  ASSERT_GT(whole.size(), 40u);
  const std::string cut = files.File("cut.glane");
  testing::WriteFile(cut, whole.substr(0, whole.size() - 5));
  // Read low byte first, the four bytes put in make 0x7fffffff, or 2147483647, a length far beyond
  // the end of the file.
  std::string garbled = whole;
  // The destination folder's length, past the version, the links byte and the password.
  garbled.replace(9, 4, "\xff\xff\xff\x7f");
  const std::string damaged = files.File("damaged.glane");
  testing::WriteFile(damaged, garbled);
  const std::string locked = files.File("locked.glane");
  WriteOtherHunt(locked, h.destination.Path(), {"http://other.test/1.html"}, "Ailleurs");
  const std::string folder = files.File("folder.glane");
  std::filesystem::create_directory(folder);

  struct Case {
    const char* name;
    std::string path;
    bool from_history;  // reopened from the history rather than through Open
    bool modified;      // the current hunt has unsaved changes
    std::string reason;
  };
  // Stops before the offset, so the cases do not depend on the exact byte at which reading gives
  // up. Tr gives the wording of the language in use, as it does for the window's own text.
  const std::string damage = Tr("endommagé à l'octet ", "damaged at byte ");
  const Case cases[] = {
      {"missing", files.File("none.glane"), false, false,
       FileFailureReason(FailureOfErrno(ENOENT))},
      {"a folder", folder, false, true, FileFailureReason(FailureOfErrno(EISDIR))},
      {"cut", cut, false, false, damage},
      {"damaged", damaged, true, true, damage},
      {"password refused", locked, false, true, Tr("mot de passe refusé", "password refused")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.modified) dial.SetModified();
    // Taken after SetModified, so the flag is part of what must survive. The two ASSERTs below
    // keep the comparison meaningful: a hunt already emptied by an earlier case would otherwise
    // equal itself.
    const HuntState before = HuntState::Of(dial);
    ASSERT_EQ(before.pages.size(), 2u);
    ASSERT_EQ(before.tiles, 2u);
    h.dialogs.asked.clear();
    // Set up before the command, because the password is asked for while the open call is still
    // running.
    if (c.path == locked) CancelPasswordWhenAsked(dial);
    if (c.from_history) {
      // The current file is added last so that it is at the front again, as in the snapshot. With
      // c.path alone, history_front would differ before the command had even run.
      dial.History().Add(c.path);
      dial.History().Add(current);
      dial.FichierSeparateurClick(c.path);
    } else {
      h.dialogs.files.push_back(c.path);
      dial.FichierOuvrirClick();
    }
    const HuntState after = HuntState::Of(dial);
    EXPECT_EQ(after, before);
    ASSERT_FALSE(h.dialogs.asked.empty());
    // The last box is the one to look at: going through Open also records the "open" box ahead of
    // the message.
    const auto& box = h.dialogs.asked.back();
    EXPECT_EQ(box.kind, "message");
    EXPECT_NE(box.text.find(c.path), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(c.reason), std::string::npos) << box.text;
    ShootBox(&dial, box, std::string("box-hunt-") + c.name);
  }

  // The right password typed for a file that then turns out cut: the current hunt keeps
  // its own password too.
  const std::string locked_cut = files.File("locked-cut.glane");
  const std::string locked_whole = testing::ReadFile(locked);
  testing::WriteFile(locked_cut, locked_whole.substr(0, locked_whole.size() - 5));
  const std::string password_before = dial.Pass().CurrentPassword;
  AnswerPasswordWhenAsked(dial, "Ailleurs");
  h.dialogs.files.push_back(locked_cut);
  dial.FichierOuvrirClick();
  // The typed password was right and reading failed only afterwards, so this checks that a
  // password accepted on the way is not left behind.
  EXPECT_EQ(dial.Pass().CurrentPassword, password_before);
  EXPECT_EQ(HuntState::Of(dial).file, current);

  // The sound file replaces the current hunt.
  h.dialogs.asked.clear();
  h.dialogs.files.push_back(sound);
  dial.FichierOuvrirClick();
  // The file choice is the one box shown: no error message, and no other question before the hunt
  // is replaced.
  ASSERT_EQ(h.dialogs.asked.size(), 1u);
  EXPECT_EQ(h.dialogs.asked[0].kind, "open");
  const HuntState opened = HuntState::Of(dial);
  EXPECT_EQ(opened.pages, std::vector<std::string>{"http://other.test/1.html"});
  EXPECT_EQ(opened.tiles, 1u);
  EXPECT_EQ(opened.file, sound);
  EXPECT_EQ(opened.history_front, sound);
  EXPECT_EQ(opened.caption, "Glanoir - " + sound);
  EXPECT_EQ(opened.address, "http://other.test/");
  EXPECT_FALSE(opened.modified);
  // Nothing in the test asks anything after this line; the answer is there for a question the
  // window may put while the harness is torn down.
  h.dialogs.answers.push_back(Answer::kNo);
}

using testing::RecordingShell;

// Counts boxes of kind "message" whose text contains the given one. An empty text is found in any
// string, so it counts all the messages.
size_t MessagesNaming(const ScriptedDialogs& dialogs, const std::string& text) {
  return static_cast<size_t>(
      std::count_if(dialogs.asked.begin(), dialogs.asked.end(), [&](const auto& asked) {
        return asked.kind == "message" && asked.text.find(text) != std::string::npos;
      }));
}

TEST(DialFileTest, AnUnusableDestinationIsSaidOncePerCommandInABoxAndOnTheConsole) {
  DemoServer site;
  ASSERT_TRUE(site.Ok());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  TempDir files;
  // Tests run as root: only a path under a regular file is sure to be refused.
  const std::string plain = files.File("plain");
  // With a regular file as the parent, "plain/hunts" cannot be created whatever the user's rights,
  // and the system answers ENOTDIR, the reason looked for further down.
  testing::WriteFile(plain, "not a folder");
  const std::string destination = plain + "/hunts";
  c.RepertoireDestination->setText(QString::fromStdString(destination));
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Extensions->setCurrentText(".jpg,.jpeg,.gif,");
  c.Adresse->setText(QString::fromStdString(site.Url()));

  // Each command meets the destination several times (its page, the page's file): one
  // box per command.
  for (size_t command = 1; command <= 2; ++command) {
    SCOPED_TRACE(command);
    c.SpeedButtonPlay->click();
    ASSERT_TRUE(h.WaitForWorkers());
    // The box may come after the workers have ended, so it is given up to 5 seconds. The asked
    // list is not cleared between commands, so the total to reach is the command's number: 1, then
    // 2. The result is not tested here, as the EXPECT below does that.
    WaitUntil([&] { return MessagesNaming(h.dialogs, destination) >= command; },
              std::chrono::seconds(5));
    // A condition that is never true makes the wait last its full 100 ms, which leaves time for an
    // unwanted extra box to appear before the count.
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));  // no second box
    EXPECT_EQ(MessagesNaming(h.dialogs, destination), command);
    if (command == 1) h.Shot("destination-unusable");
  }
  const auto box = std::find_if(h.dialogs.asked.begin(), h.dialogs.asked.end(),
                                [](const auto& asked) { return asked.kind == "message"; });
  ASSERT_NE(box, h.dialogs.asked.end());
  EXPECT_NE(box->text.find(FileFailureReason(FailureOfErrno(ENOTDIR))), std::string::npos)
      << box->text;
  EXPECT_NE(c.Memo1->toPlainText().toStdString().find(destination), std::string::npos);
  ShootBox(h.dial.get(), *box, "box-destination-unusable");
  EXPECT_FALSE(std::filesystem::is_directory(destination));
  h.dialogs.answers.push_back(Answer::kNo);
}

TEST(DialFileTest, TheDestinationFolderIsHandedToTheDesktopOnlyWhenItExists) {
  // Declared before the harness, which keeps a pointer to it, so that it is destroyed after the
  // window.
  RecordingShell shell;
  DialHarness h({}, &shell);
  TDial& dial = *h.dial;
  DialControls& c = dial.Controls();
  TWinHTTP* made = nullptr;     // a page whose folder was made
  TWinHTTP* waiting = nullptr;  // a page of a read hunt whose folder is not made yet
  {
    const HandOverLockHold hold(&dial.Lock(), [] {});
    // Create makes the page's folder at once, as the ASSERT below confirms, while CreateStored
    // takes the folder number it is given, 42, and leaves the disk alone.
    made = TWinHTTP::Create(*dial.Tree().Root(), 0, "made", true, "", "http://a.test/");
    waiting =
        TWinHTTP::CreateStored(*dial.Tree().Root(), 42, "waiting", true, "", "http://b.test/");
  }
  const std::string made_folder = dial.Tree().NumberedFolder(made->FolderNumber);
  ASSERT_TRUE(std::filesystem::is_directory(made_folder));
  const std::string waiting_folder = dial.Tree().NumberedFolder(42);
  const std::string missing = h.destination.File("not yet");

  struct Case {
    const char* name;
    TWinHTTP* popup;  // null: the File menu
    std::string destination;
    std::string failure;  // what the desktop answers
    std::string opened;   // handed to the desktop; empty: nothing
    std::string said;     // in the message box; empty: no box
  };
  const std::string cannot = Tr("Impossible d'ouvrir le dossier ", "Cannot open the folder ");
  // A folder that does not exist is named in a box and nothing is handed over. In the last row
  // both opened and said are filled: the folder exists, so the desktop gets it, and its failure
  // then comes back in a box.
  const Case cases[] = {
      {"the destination", nullptr, h.destination.Path(), "", h.destination.Path(), ""},
      {"a destination not made yet", nullptr, missing, "", "", missing},
      {"a page's folder", made, h.destination.Path(), "", made_folder, ""},
      {"a page's folder not made yet", waiting, h.destination.Path(), "", "", waiting_folder},
      {"the root's popup", dial.Tree().Root(), h.destination.Path(), "", h.destination.Path(), ""},
      {"no file manager", nullptr, h.destination.Path(), "no program", h.destination.Path(),
       cannot + h.destination.Path() + Tr(" : ", ": ") + "no program"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.RepertoireDestination->setText(QString::fromStdString(k.destination));
    shell.opened.clear();
    shell.failure = k.failure;
    h.dialogs.asked.clear();
    if (k.popup == nullptr) {
      c.FichierOuvrirRangement->trigger();
    } else {
      // Does the work of the right-click that chooses the node. The root has no numbered folder to
      // show here: its row expects the destination itself.
      dial.GetBoard().SetContextNode(k.popup);
      c.OuvrirRangement1->trigger();
    }
    // Compares the whole list, so a folder handed over twice fails as well.
    EXPECT_EQ(shell.opened,
              k.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.opened});
    if (k.said.empty()) {
      EXPECT_TRUE(h.dialogs.asked.empty());
    } else {
      ASSERT_EQ(h.dialogs.asked.size(), 1u);
      EXPECT_EQ(h.dialogs.asked[0].kind, "message");
      EXPECT_NE(h.dialogs.asked[0].text.find(k.said), std::string::npos) << h.dialogs.asked[0].text;
      ShootBox(&dial, h.dialogs.asked[0], std::string("box-folder-") + k.name);
    }
    // Opening a folder makes none.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Checked after every case, so that a command aimed at another folder cannot create this one
    // unnoticed.
    EXPECT_FALSE(std::filesystem::exists(waiting_folder));
  }
  h.dialogs.answers.push_back(Answer::kNo);
}

TEST(DialFileTest, HelpWithNoBrowserSaysSoInABox) {
  RecordingShell shell;
  DialHarness h({}, &shell);
  DialControls& c = h.dial->Controls();
  // canonical resolves links and ".." so that the text can be compared with the path handed to the
  // desktop; it throws when the help page does not exist.
  const std::string page =
      std::filesystem::canonical(std::string(GLANOIR_SOURCE_DIR) + "/data/help/fr.html").string();
  struct Case {
    const char* name;
    std::string failure;
  };
  const Case cases[] = {{"a browser", ""}, {"no browser", "no program installed to open it"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    shell.opened.clear();
    shell.failure = k.failure;
    h.dialogs.asked.clear();
    c.AideIndex->trigger();
    EXPECT_EQ(shell.opened, std::vector<std::string>{page});
    EXPECT_EQ(MessagesNaming(h.dialogs, page), k.failure.empty() ? 0u : 1u);
    // In the first case the failure is empty and matches any message, so a count of 0 means that
    // no message box was shown at all.
    EXPECT_EQ(MessagesNaming(h.dialogs, k.failure), k.failure.empty() ? 0u : 1u);
    if (!k.failure.empty()) ShootBox(h.dial.get(), h.dialogs.asked.back(), "box-help-no-browser");
  }
}

// The numbered folders of the destination that hold nothing.
std::vector<std::string> EmptyFolders(const std::string& destination) {
  std::vector<std::string> empty;
  for (const auto& entry : std::filesystem::directory_iterator(destination)) {
    if (entry.is_directory() && std::filesystem::is_empty(entry.path())) {
      empty.push_back(entry.path().filename().string());
    }
  }
  // directory_iterator gives entries in no set order, so the names are sorted to make the result
  // stable.
  std::sort(empty.begin(), empty.end());
  return empty;
}

TEST(DialFileTest, FailedPagesOfAListHuntLeaveNoEmptyFolder) {
  // Lives outside the block below because the address is needed after that server is gone, and
  // outlasts the main server, whose handler holds a reference to it.
  std::string refused;
  {
    // A port that was listening a moment ago and is closed now.
    TestServer closed([](httplib::Server&) {});
    refused = closed.Url("/gone.html");
  }
  TestServer server([&refused](httplib::Server& s) {
    // Of the five links, four must fail: "missing.html" has no handler and gets a 404,
    // "picture.html" is served as an image, "empty.html" has no content and the last one meets a
    // closed port. "good.html" is the one that works.
    s.Get("/list.html", [&refused](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<a href=\"good.html\">good</a>\n"
          "<a href=\"missing.html\">missing</a>\n"
          "<a href=\"picture.html\">picture</a>\n"
          "<a href=\"empty.html\">empty</a>\n"
          "<a href=\"" +
              refused + "\">refused</a>\n",
          "text/html");
    });
    s.Get("/good.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><body><a href=\"p.jpg\">p</a></body></html>", "text/html");
    });
    s.Get("/picture.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string("\xff\xd8\xff\xe0", 4), "image/jpeg");
    });
    s.Get("/empty.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("", "text/html");
    });
    s.Get("/p.jpg", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string("\xff\xd8\xff\xe0", 4), "image/jpeg");
    });
  });
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Adresse->setText(QString::fromStdString(server.Url("/list.html")));
  c.SpeedButtonAspirer->click();
  // The tree is read below without taking its lock, so the workers must have finished first.
  ASSERT_TRUE(h.WaitForWorkers());
  // Each failed page took its folder away; only pages that worked may keep an empty one
  // (the list page, a page whose pictures are not stored yet).
  HuntTree& tree = h.dial->Tree();
  std::vector<std::string> failed, kept;
  for (const TWinHTTP* page = tree.Root()->FirstChild(); page != nullptr;
       page = page->NextSibling()) {
    const std::string folder = tree.NumberedFolder(page->FolderNumber);
    const std::string name = std::filesystem::path(folder).filename().string();
    if (page->Colour == kStateFailed) {
      failed.push_back(page->Url);
      EXPECT_FALSE(std::filesystem::exists(folder)) << page->Url << " " << page->FailureText;
    } else {
      kept.push_back(name);
    }
  }
  EXPECT_EQ(failed.size(), 4u);
  // Starts from the disk rather than the tree, so it also catches an empty folder that no
  // remaining page refers to. kept holds bare folder names for this reason, the form EmptyFolders
  // returns.
  for (const std::string& empty : EmptyFolders(h.destination.Path())) {
    EXPECT_NE(std::find(kept.begin(), kept.end(), empty), kept.end()) << empty;
  }
  h.dialogs.answers.push_back(Answer::kNo);
}

}  // namespace
}  // namespace glanoir
