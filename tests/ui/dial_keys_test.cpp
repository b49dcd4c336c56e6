// The main window's keys, its commands menu and what assistive technologies can do with
// its toolbar; Qt's own texts in the window's language; the window's size and layout.
#include <filesystem>

#include <QAccessible>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "demo/demoserver.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/lockhandover.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "ui/qttranslations.h"

namespace glanoir {
namespace {

using testing::DialHarness;
using testing::WaitUntil;

// Writes one line per node, parents before children, indented two spaces per level: a node of
// Depth 2 starts after four spaces. The flags go out as numbers so that two dumps compare as plain
// text. It takes no lock itself; Record holds the window's lock around the whole walk.
void DumpTree(const TWinHTTP& node, std::string& out) {
  out += std::string(static_cast<size_t>(node.Depth) * 2, ' ') + node.Url +
         " page=" + std::to_string(node.IsPage) + " colour=" + std::to_string(node.Colour) +
         " thumbnail=" + std::to_string(node.Thumbnail.Has()) +
         " bin=" + std::to_string(node.InBin) + "\n";
  for (const TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    DumpTree(*child, out);
  }
}

// What a command leaves in the window: the tree, the toolbar's buttons, the stop request,
// the files stored (by their place under the destination) and the address colour.
std::string Record(DialHarness& h) {
  DialControls& c = h.dial->Controls();
  std::string out;
  {
    // The tree is read under the window's lock, and the hold is given a function that runs the
    // test queue's pending work. The block ends the hold before the buttons and the files are
    // read.
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    DumpTree(*h.dial->Tree().Root(), out);
  }
  for (QToolButton* button :
       {c.SpeedButtonPage, c.SpeedButtonPlay, c.SpeedButtonReplay, c.SpeedButtonDouble,
        c.SpeedButtonImageIn, c.SpeedButtonRecordMiniatures, c.SpeedButtonRecord, c.SpeedButtonStop,
        c.SpeedButtonAspirer, c.SpeedButtonAspirer2}) {
    out += button->objectName().toStdString() + "=" + std::to_string(button->isChecked()) + " ";
  }
  out += "stop=" + std::to_string(h.dial->Workers().StopDown()) + "\n";
  // A dynamic property: when it was not set, toInt() gives 0, so an uncoloured address still has a
  // line of its own.
  out += "address=" + std::to_string(c.Adresse->property("addressColour").toInt()) + "\n";
  // Paths are kept relative to the destination because two harnesses store in different folders
  // and their records must still compare equal.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h.destination.Path())) {
    if (entry.is_regular_file()) {
      files.push_back(std::filesystem::relative(entry.path(), h.destination.Path()).string());
    }
  }
  // Directory iteration has no defined order; without the sort two equal folders could give
  // different records.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) out += file + "\n";
  return out;
}

// A site of two list pages linking to each other and to the demo gallery's addresses.
struct Site {
  // The demo server comes before the list server: the list's handler reads demo.Url() at each
  // request, and members are destroyed in reverse order, so the server that uses the address goes
  // first.
  DemoServer demo;
  TestServer list{[this](httplib::Server& s) {
    s.Get("/list.html", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<a href=\"" + demo.Url() + "\">gallery</a>\n<a href=\"more.html\">more</a>",
          "text/html");
    });
    // This page has no link of its own, so following links from the list ends here.
    s.Get("/more.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><body>nothing</body></html>", "text/html");
    });
  }};
};

// Brings the window to the front: shortcuts go to the active window.
bool Activate(DialHarness& h) {
  h.dial->activateWindow();
  // Waits up to Qt's default timeout and gives false when the window never became active, as can
  // happen on a desktop that refuses the focus.
  return QTest::qWaitForWindowActive(h.dial.get());
}

// One row of the shortcut test. The button is a pointer to member, not a widget, because each run
// builds a new window: the row is joined to the window at hand with Controls().*button.
struct Command {
  const char* what;
  QToolButton* DialControls::*button;
  QKeyCombination keys;
  // Makes the state the command starts from; then what to wait for once it ran.
  std::function<void(DialHarness&, Site&)> prepare;
  // Gives false when the awaited state did not come in time; the test asserts on it.
  std::function<bool(DialHarness&)> settled;
};

void Address(DialHarness& h, const std::string& url) {
  h.dial->Controls().Adresse->setText(QString::fromStdString(url));
}

// The starting state for the commands that work on a loaded page: thumbnails off, the filter on
// picture extensions, then the demo gallery loaded through the play button. The wait and the
// refresh come last, so the command under test starts with the page already in the tree.
void Gallery(DialHarness& h, Site& site) {
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Extensions->setCurrentText(".jpg,.jpeg,.gif,");
  Address(h, site.demo.Url());
  c.SpeedButtonPlay->click();
  (void)h.WaitForWorkers();
  h.dial->RefreshNow();
}

// The refresh follows the wait: what the workers finished has to be taken into the window before a
// record of it is made.
bool Idle(DialHarness& h) {
  if (!h.WaitForWorkers()) return false;
  h.dial->RefreshNow();
  return true;
}

// Polls the tree instead of waiting for the workers, since a thumbnail column keeps running until
// it is stopped. The lock is taken anew at each poll, and pictures are looked for at one level
// only: the children of the root's children.
bool ThumbnailsShown(DialHarness& h) {
  return WaitUntil([&h] {
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    int with = 0;
    for (const TWinHTTP* page = h.dial->Tree().Root()->FirstChild(); page != nullptr;
         page = page->NextSibling()) {
      for (const TWinHTTP* image = page->FirstChild(); image != nullptr;
           image = image->NextSibling()) {
        with += image->Thumbnail.Has() ? 1 : 0;
      }
    }
    // The count must be exactly six: with five thumbnails the poll goes on, and a seventh would
    // keep it from ever succeeding.
    return with == 6;
  });
}

// The rows the shortcut test runs. Each gives the state to start from and the sign that the
// command is over; the stop row needs neither, as its click takes effect before it returns. A new
// shortcut needs a row here and one in the menu test's key list.
std::vector<Command> Commands() {
  return {
      {"normal page", &DialControls::SpeedButtonPlay, Qt::ControlModifier | Qt::Key_Return,
       [](DialHarness& h, Site& site) {
         // Only the settings and the address are prepared here: loading the page is the command
         // under test, so it must not have happened yet.
         h.dial->Controls().CheckBoxChargerMiniatures->setChecked(false);
         Address(h, site.demo.Url());
       },
       Idle},
      {"store", &DialControls::SpeedButtonRecord, Qt::ControlModifier | Qt::Key_D, Gallery, Idle},
      {"thumbnails", &DialControls::SpeedButtonRecordMiniatures, Qt::ControlModifier | Qt::Key_T,
       Gallery, ThumbnailsShown},
      {"stop", &DialControls::SpeedButtonStop, QKeyCombination(Qt::Key_Escape),
       [](DialHarness&, Site&) {}, [](DialHarness&) { return true; }},
      {"list", &DialControls::SpeedButtonAspirer, Qt::ControlModifier | Qt::Key_L,
       [](DialHarness& h, Site& site) {
         h.dial->Controls().CheckBoxChargerMiniatures->setChecked(false);
         Address(h, site.list.Url("/list.html"));
       },
       Idle},
      {"site", &DialControls::SpeedButtonAspirer2,
       Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_L,
       [](DialHarness& h, Site& site) {
         h.dial->Controls().CheckBoxChargerMiniatures->setChecked(false);
         Address(h, site.list.Url("/list.html"));
       },
       Idle},
  };
}

// Ends whatever still runs (a thumbnail column runs until stopped) before the window goes.
void Finish(DialHarness& h) {
  DialControls& c = h.dial->Controls();
  if (h.dial->Workers().AnyRunning()) {
    // Stop is a checkable button: clicking it while it is down would raise it and withdraw the
    // request, so it is clicked only when it is up.
    if (!c.SpeedButtonStop->isChecked()) c.SpeedButtonStop->click();
    (void)h.WaitForWorkers();
  }
  // Queued before the harness goes out of scope, so that a question asked while the window closes
  // finds its answer waiting.
  h.dialogs.answers.push_back(Answer::kNo);
}

// Runs each command twice from the same prepared state, by a click in one window and by the key in
// another, and compares what the two windows hold afterwards.
TEST(DialKeysTest, EachShortcutRunsItsCommandAsAClickDoes) {
  // One site serves all the runs: the records contain node addresses, which would differ between
  // servers listening on different ports.
  Site site;
  ASSERT_TRUE(site.demo.Ok());
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.what);
    std::string clicked;
    {
      // The clicked window lives in its own block, so it is gone before the second one opens and
      // cannot take the key or the focus from it.
      DialHarness h;
      command.prepare(h, site);
      QToolButton* button = h.dial->Controls().*command.button;
      button->click();
      ASSERT_TRUE(command.settled(h));
      clicked = Record(h);
      Finish(h);
    }
    DialHarness h;
    command.prepare(h, site);
    // Taken after the preparation. Comparing the two windows alone would also pass for a command
    // that does nothing in either; this record shows that the key had an effect.
    const std::string before = Record(h);
    ASSERT_TRUE(Activate(h));
    QToolButton* button = h.dial->Controls().*command.button;
    // The spy starts after the preparation, so it counts what the key causes and nothing earlier.
    // One click means that the shortcut went through the button once.
    QSignalSpy clicks(button, &QToolButton::clicked);
    // The key goes to the widget with the focus, as a typed one would, so the shortcut has to work
    // even while a field could take the key. The window itself is used when nothing has the focus.
    QTest::keyClick(
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : h.dial.get(),
        command.keys.key(), command.keys.keyboardModifiers());
    ASSERT_TRUE(command.settled(h));
    EXPECT_EQ(clicks.count(), 1);
    const std::string pressed = Record(h);
    EXPECT_NE(pressed, before) << "the key changed nothing";
    EXPECT_EQ(pressed, clicked);
    Finish(h);
  }
}

TEST(DialKeysTest, TheCommandsMenuListsTheToolbarWithItsKeys) {
  DialHarness h;
  DialControls& c = h.dial->Controls();
  ASSERT_NE(c.MenuCommandes, nullptr);
  EXPECT_EQ(c.MenuCommandes->title(), "Commandes");
  // The actions are fetched once and read again after the switch to English, so the switch has to
  // change the texts of these same actions and not build new ones.
  const QList<QAction*> entries = c.MenuCommandes->actions();
  const std::vector<QToolButton*> toolbar{
      c.SpeedButtonPage,    c.SpeedButtonPlay,     c.SpeedButtonReplay,
      c.SpeedButtonDouble,  c.SpeedButtonImageIn,  c.SpeedButtonRecordMiniatures,
      c.SpeedButtonRecord,  c.SpeedButtonStop,     c.SpeedButtonSave,
      c.SpeedButtonAspirer, c.SpeedButtonAspirer2, c.SpeedButtonEffacer};
  // The loop below indexes the entries by the toolbar's positions, so a different size must end
  // the test here.
  ASSERT_EQ(static_cast<size_t>(entries.size()), toolbar.size());
  for (size_t i = 0; i < toolbar.size(); ++i) {
    SCOPED_TRACE(toolbar[i]->objectName().toStdString());
    EXPECT_EQ(entries[static_cast<qsizetype>(i)]->text(), toolbar[i]->toolTip());
  }
  struct Key {
    QToolButton* button;
    const char* keys;
  };
  for (const Key& key :
       {Key{c.SpeedButtonPlay, "Ctrl+Return"}, Key{c.SpeedButtonRecord, "Ctrl+D"},
        Key{c.SpeedButtonRecordMiniatures, "Ctrl+T"}, Key{c.SpeedButtonStop, "Esc"},
        Key{c.SpeedButtonAspirer, "Ctrl+L"}, Key{c.SpeedButtonAspirer2, "Ctrl+Shift+L"}}) {
    SCOPED_TRACE(key.keys);
    // An entry is found by its object name, \"Commande\" followed by the button's:
    // CommandeSpeedButtonPlay for the play button.
    const auto* entry = c.MenuCommandes->findChild<QAction*>("Commande" + key.button->objectName());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(QString::fromLatin1(key.keys)));
  }

  // In English the menu and its entries follow, and each tooltip says its key.
  h.dial->English1Click();
  EXPECT_EQ(c.MenuCommandes->title(), "Commands");
  // Entry 1 is the play command, second in the toolbar's order above.
  EXPECT_EQ(entries[1]->text(), "Load then Analyze a normal page");
  struct Hint {
    QToolButton* button;
    const char* tooltip;
  };
  const Hint hints[] = {
      {c.SpeedButtonPlay, "Load then Analyze a normal page (Ctrl+Return)"},
      {c.SpeedButtonRecord, "Load the pictures (Ctrl+D)"},
      {c.SpeedButtonRecordMiniatures, "Load/Display the icons (Ctrl+T)"},
      {c.SpeedButtonStop, "Stop (Esc)"},
      {c.SpeedButtonAspirer, "Analyze of list of normal pages (Ctrl+L)"},
      {c.SpeedButtonAspirer2, "download a whole site (Ctrl+Shift+L)"},
      {c.SpeedButtonReplay, "Analyze the not still analyzed pages"},  // no key: the hint alone
  };
  // The key is part of the tooltip shown, not of the toolTip() property: the property was equal to
  // the menu entry's text above. So the test sends the help event and reads what appears.
  for (const Hint& hint : hints) {
    SCOPED_TRACE(hint.tooltip);
    const QPoint at = hint.button->rect().center();
    // Stands for the mouse resting on the button; the event needs the same point in the button's
    // own coordinates and in the screen's.
    QHelpEvent help(QEvent::ToolTip, at, hint.button->mapToGlobal(at));
    QApplication::sendEvent(hint.button, &help);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(hint.tooltip));
    QToolTip::hideText();
  }
  // The language is a global of the process, so it is put back for the tests that follow.
  LanguageFrench = true;
  h.dialogs.answers.push_back(Answer::kNo);
}

// Qt offers a checkable button "Toggle" alone, which would show it pressed and run
// nothing: each command button's action runs its command.
TEST(DialKeysTest, AssistiveTechnologiesRunTheToolbarsCommands) {
  DemoServer site;
  ASSERT_TRUE(site.Ok());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  Address(h, site.Url());
  // The tree is counted under the lock, since workers may be adding to it while the wait below
  // polls.
  auto pages = [&h] {
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    return h.dial->Tree().Root()->ChildCount();
  };
  struct Case {
    QToolButton* button;
    std::function<bool()> ran;
  };
  // Play comes before Stop, because Stop leaves its request standing. The two end differently:
  // play comes up again with one page in the tree, stop stays down.
  const Case cases[] = {
      {c.SpeedButtonPlay, [&] { return pages() == 1 && !c.SpeedButtonPlay->isChecked(); }},
      {c.SpeedButtonStop,
       [&] { return c.SpeedButtonStop->isChecked() && h.dial->Workers().StopDown(); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.button->objectName().toStdString());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(test.button);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // The press action has to be the first one offered, since the first is the one run below.
    EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    QSignalSpy clicks(test.button, &QToolButton::clicked);
    // The condition must be false beforehand, or its being true afterwards would prove nothing.
    EXPECT_FALSE(test.ran());
    actions->doAction(actions->actionNames().first());
    // The effect is polled for and need not be there when doAction returns. Exactly one click is
    // required: a second would raise Stop again.
    EXPECT_TRUE(WaitUntil([&] { return clicks.count() == 1 && test.ran(); }));
  }
  // The toggle action is a click too: Stop comes up again and the request goes.
  QAccessibleActionInterface* stop =
      QAccessible::queryAccessibleInterface(c.SpeedButtonStop)->actionInterface();
  ASSERT_TRUE(stop->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  stop->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(WaitUntil([&] { return !c.SpeedButtonStop->isChecked(); }));
  EXPECT_FALSE(h.dial->Workers().StopDown());
  // The expected key is written in the platform's native form, the one given to assistive
  // technologies, so the comparison holds where keys have other names.
  EXPECT_EQ(stop->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
            QStringList{QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)});
  h.dialogs.answers.push_back(Answer::kNo);
}

TEST(DialKeysTest, QtsOwnTextsFollowTheWindowsLanguage) {
  // Without this file a French lookup would return the English source text, so the test is skipped
  // where it is not installed.
  const QString file = QtTranslationsFolder() + "/qtbase_fr.qm";
  if (!QFile::exists(file))
    GTEST_SKIP() << "Qt's French texts are not installed: " << file.toStdString();
  // Looks the text up at each call, so the result follows the translator installed at that moment.
  auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
  DialHarness h;
  ASSERT_TRUE(LanguageFrench);
  EXPECT_EQ(cancel(), "Annuler");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Voir dans :");
  h.dial->English1Click();
  // With the French translator gone, translate() falls back on the source text, which is English.
  EXPECT_EQ(cancel(), "Cancel");
  h.dial->Franais1Click();  // its message says the rest follows at the next start
  EXPECT_EQ(cancel(), "Annuler");
  h.dialogs.answers.push_back(Answer::kNo);
}

// Sibling widgets shown under `parent` that cover one another.
std::vector<std::string> Overlaps(const QWidget& parent) {
  std::vector<QWidget*> shown;
  // Only direct children are compared: their geometries share the parent's coordinates. Hidden
  // ones cover nothing, and names starting with qt_ are Qt's own helper widgets.
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible() && !child->objectName().startsWith("qt_")) shown.push_back(child);
  }
  std::vector<std::string> overlaps;
  for (size_t i = 0; i < shown.size(); ++i) {
    // Starting at i + 1 takes each pair once. Touching edges do not count: a widget 10 wide at x =
    // 0 covers 0 to 9, so a neighbour at x = 10 is clear and one at x = 9 overlaps.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (shown[i]->geometry().intersects(shown[j]->geometry())) {
        overlaps.push_back(shown[i]->objectName().toStdString() + " / " +
                           shown[j]->objectName().toStdString());
      }
    }
  }
  return overlaps;
}

TEST(DialKeysTest, AtItsMinimumSizeNothingOverlaps) {
  DialHarness h;
  DialControls& c = h.dial->Controls();
  // Takes the larger value in each direction: a set minimum of 520 × 410 with a layout hint of 500
  // × 430 would give 520 × 430.
  const QSize minimum = h.dial->minimumSize().expandedTo(h.dial->minimumSizeHint());
  // It fits a screen of 640 × 480.
  EXPECT_LE(minimum.width(), 640);
  EXPECT_LE(minimum.height(), 480);
  h.dial->resize(minimum);
  // Lets the layouts place their widgets at the new size before any geometry is read.
  QApplication::processEvents();
  EXPECT_EQ(h.dial->size(), minimum);
  h.Shot("minimum-main");
  // Compared with an empty list rather than tested for emptiness, so a failure prints the pairs
  // that overlap.
  EXPECT_EQ(Overlaps(*c.Panel1), std::vector<std::string>{});
  EXPECT_EQ(Overlaps(*c.TabSheetMain), std::vector<std::string>{});
  // Every control of the toolbar stays whole inside its panel.
  for (QWidget* widget : c.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!widget->isVisible()) continue;
    EXPECT_TRUE(c.Panel1->rect().contains(widget->geometry()))
        << widget->objectName().toStdString();
  }
  // The page has to be the current one: Overlaps skips hidden widgets and would find nothing to
  // compare on a page behind another.
  c.PageControl1->setCurrentWidget(c.TabSheetParametres);
  QApplication::processEvents();
  h.Shot("minimum-configuration");
  const QWidget* form = c.ProxyServer->parentWidget()->parentWidget();  // the proxy group's page
  ASSERT_NE(form, nullptr);
  // Guards the check below: on a form with no groups, no overlap would mean nothing.
  EXPECT_GE(form->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly).size(), 5);
  EXPECT_EQ(Overlaps(*form), std::vector<std::string>{});
  h.dialogs.answers.push_back(Answer::kNo);
}

// The expected sizes follow one rule for each direction: the wanted size cut to the screen, then
// raised to the minimum. For a 400 × 300 screen, 900 is cut to 400 and raised to 520, and 640 is
// cut to 300 and raised to 410. An empty rectangle leaves the wanted size as it is.
TEST(FirstWindowSize, FitsTheAvailableScreenAndKeepsTheMinimum) {
  struct Case {
    const char* what;
    QSize wanted, minimum;
    QRect available;
    QSize first;
  };
  const Case cases[] = {
      {"a large screen", {900, 640}, {520, 410}, {0, 0, 1920, 1050}, {900, 640}},
      {"a small screen", {900, 640}, {520, 410}, {0, 0, 640, 480}, {640, 480}},
      {"a scale of two on 1280 x 1024, a panel taken",
       {900, 640},
       {520, 410},
       {0, 20, 640, 492},
       {640, 492}},
      {"narrower than the minimum", {900, 640}, {520, 410}, {0, 0, 400, 300}, {520, 410}},
      {"no screen known", {900, 640}, {520, 410}, {}, {900, 640}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(FirstWindowSize(test.wanted, test.minimum, test.available), test.first);
  }
}

TEST(DialKeysTest, TheFirstWindowFitsItsScreen) {
  DialHarness h;
  const QRect available = h.dial->screen()->availableGeometry();
  // On a screen narrower than the minimum the window may exceed it, so the limit is the larger of
  // the two; the height follows the same rule.
  EXPECT_LE(h.dial->width(), std::max(available.width(), h.dial->minimumWidth()));
  EXPECT_LE(h.dial->height(), std::max(available.height(), h.dial->minimumHeight()));
  h.Shot("first-main");
  h.dial->Controls().PageControl1->setCurrentWidget(h.dial->Controls().TabSheetParametres);
  QApplication::processEvents();
  h.Shot("first-configuration");
  h.dialogs.answers.push_back(Answer::kNo);
}

}  // namespace
}  // namespace glanoir
