// The hunt commands against a real site on 127.0.0.1: from an address to stored files,
// run buttons, failed pages, deletions, keys, criteria and dates.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "engine/growth.h"
#include "engine/nodeops.h"
#include "tests/window/window_testutil.h"
#include "tests/platform/testports.h"

namespace glanoir::window_testing {
namespace {

namespace fs = std::filesystem;

using CommandsTest = WindowTest;

// Two commands in a row on the same page: Play builds the page's children and fetches their
// thumbnails, then Record stores the full images. The second half needs the children made by the
// first.
TEST_F(CommandsTest, NormalPageFromAddressToStoredFiles) {
  ASSERT_TRUE(site.Running());
  window.address = site.Url("/g/1.html");
  window.load_thumbnails = true;
  window.hunt_buttons[HuntButton::kPlay] = true;  // the click pressed it
  window.hunt_buttons[HuntButton::kStop] = true;  // left down by an earlier stop
  commands.SpeedButtonPlayClick();

  EXPECT_EQ(window.address_colour, AddressColour::kLime);
  EXPECT_FALSE(window.ButtonDown(HuntButton::kPlay));
  EXPECT_FALSE(window.ButtonDown(HuntButton::kStop)) << "the command raises Stop";
  EXPECT_GT(window.modified, 0);
  EXPECT_FALSE(lock.HeldByCurrentThread());
  ASSERT_EQ(LiveChildren(*root).size(), 1u);
  TWinHTTP* page = LiveChildren(*root).front();
  ASSERT_EQ(page->ChildCount(), static_cast<size_t>(Site::kThumbnails));

  // "Afficher" started a thumbnail worker on the page.
  ASSERT_TRUE(WaitNone(WorkerKind::kThumbnails));
  Refresh();  // the board collects the finished downloads
  for (TWinHTTP* image : LiveChildren(*page)) {
    SCOPED_TRACE(image->Url);
    const std::shared_ptr<const Bitmap24> picture = image->Thumbnail.Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 24);
  }

  // Stop is put down again so that the stored images below show that an earlier stop does not hold
  // Record back.
  window.hunt_buttons[HuntButton::kStop] = true;
  commands.SpeedButtonRecordClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  for (TWinHTTP* image : LiveChildren(*page)) {
    SCOPED_TRACE(image->Url);
    EXPECT_EQ(image->Colour, kStateLoaded);
    EXPECT_EQ(testing::ReadFile(image->LocalPath()), site.Jpeg());
    // The images go into the folder "000" under the test's directory; the path is compared as well
    // as the bytes, so a right file in a wrong folder fails.
    EXPECT_EQ(fs::path(image->LocalPath()).parent_path(), fs::path(dir.File("000")));
  }
}

// A button that is already up when its handler runs stands for a second click on a running
// command. The handler must only put the button down again and return: no lock, no request, no
// node and no change to the modified count.
TEST_F(CommandsTest, RunButtonClickedWhileItsCommandRunsStaysDownAndTakesNoLock) {
  // The address is a page that exists, so a command that started by mistake would show up as a
  // request or as a child of the root.
  window.address = site.Url("/g/1.html");
  struct Case {
    const char* name;
    HuntButton button;
    void (HuntCommands::*command)();
  };
  const Case cases[] = {
      {"Play", HuntButton::kPlay, &HuntCommands::SpeedButtonPlayClick},
      {"ImageIn", HuntButton::kImageIn, &HuntCommands::SpeedButtonImageInClick},
      {"Double", HuntButton::kDouble, &HuntCommands::SpeedButtonDoubleClick},
      {"Aspirer", HuntButton::kAspirer, &HuntCommands::SpeedButtonAspirerClick},
      {"Aspirer2", HuntButton::kAspirer2, &HuntCommands::SpeedButtonAspirer2Click},
      {"Replay", HuntButton::kReplay, &HuntCommands::SpeedButtonReplayClick},
  };
  // Another thread holds the lock: a command that wanted it could not return.
  std::promise<void> held, done;
  // Two promises order the threads: "held" tells the test that the lock is taken, and "done" keeps
  // it taken until every case has run. Without the first, a command could run before the lock was
  // held and prove nothing.
  std::thread holder([&] {
    const CommandLockHold hold(&lock);
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  const size_t requests = site.Requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.hunt_buttons[c.button] = false;  // the second click raised it
    const int modified = window.modified;
    auto call = std::async(std::launch::async, [&] { (commands.*c.command)(); });
    const bool returned = call.wait_for(kPatience) == std::future_status::ready;
    EXPECT_TRUE(returned);
    if (!returned) break;
    EXPECT_TRUE(window.ButtonDown(c.button));
    EXPECT_EQ(window.modified, modified);
  }
  done.set_value();
  holder.join();
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_EQ(site.Requests(), requests);
}

// A failed page stays in the tree, coloured as failed, whichever command asked for it. The normal
// and large-image commands also bin it and turn the address red; page to pages and list leave it
// live and put the address back to the window colour.
TEST_F(CommandsTest, PageThatCannotBeLoaded) {
  const int port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  struct Case {
    const char* name;
    void (HuntCommands::*command)();
    HuntButton button;
    std::string address;
    AddressColour colour;
    bool binned;
  };
  // Nothing listens on this port, so the connection itself fails, whereas /missing.html gets an
  // answer from a running site.
  const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/g/1.html";
  const Case cases[] = {
      {"normal, not found", &HuntCommands::SpeedButtonPlayClick, HuntButton::kPlay,
       site.Url("/missing.html"), AddressColour::kRed, true},
      {"normal, refused", &HuntCommands::SpeedButtonPlayClick, HuntButton::kPlay, refused,
       AddressColour::kRed, true},
      {"large images", &HuntCommands::SpeedButtonImageInClick, HuntButton::kImageIn,
       site.Url("/missing.html"), AddressColour::kRed, true},
      {"page to pages", &HuntCommands::SpeedButtonDoubleClick, HuntButton::kDouble,
       site.Url("/missing.html"), AddressColour::kWindow, false},
      {"list", &HuntCommands::SpeedButtonAspirerClick, HuntButton::kAspirer,
       site.Url("/missing.html"), AddressColour::kWindow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // ClearTree runs under the lock, and the scope ends before the command so that the command
      // starts with the lock free.
      const CommandLockHold hold(&lock);
      tree.ClearTree();
    }
    window.address = c.address;
    // Lime is expected by no case, so a colour that the command left untouched fails.
    window.address_colour = AddressColour::kLime;
    window.hunt_buttons[c.button] = true;
    (commands.*c.command)();
    EXPECT_EQ(window.address_colour, c.colour);
    EXPECT_FALSE(window.ButtonDown(c.button));
    // ChildCount includes binned nodes, which is why it is 1 in every case; LiveChildren leaves
    // them out, and so shows the effect of Recuperer further down.
    ASSERT_EQ(root->ChildCount(), 1u);
    TWinHTTP* node = root->FirstChild();
    EXPECT_EQ(node->Colour, kStateFailed);
    EXPECT_EQ(node->InBin != 0, c.binned);
    EXPECT_FALSE(window.deletion);
    if (c.binned) {
      commands.Recuperer1Click(root);
      EXPECT_EQ(node->InBin, 0) << "Recuperer restores it";
      EXPECT_EQ(LiveChildren(*root).size(), 1u);
    }
  }
}

// The steps build on each other: a refused tab, a cancelled question on the root, a tile binned
// without a question, then a confirmed question. The confirmed one removes the nodes altogether,
// the one already in the bin included, so the child count falls to 0.
TEST_F(CommandsTest, DeleteAsksOnTheRootAndBinsATile) {
  TWinHTTP* first = LoadedPage("http://a.test/1.html", "");
  TWinHTTP* second = LoadedPage("http://a.test/2.html", "");
  Image(*second, "http://a.test/x.jpg");
  bool flag_during_question = false;
  // The deletion flag is down again when the command returns, so it can be seen raised only from
  // inside the question.
  window.on_confirm = [&] { flag_during_question = window.deletion; };

  window.main_tab = false;
  EXPECT_FALSE(commands.Delete1Click(second)) << "only on the main tab";
  EXPECT_EQ(second->InBin, 0);
  window.main_tab = true;

  window.confirm_answer = false;
  EXPECT_TRUE(commands.Delete1Click(root));
  EXPECT_EQ(window.confirms, (std::vector<std::string>{"D'accord ?|Tout effacer"}));
  EXPECT_TRUE(flag_during_question);
  EXPECT_EQ(LiveChildren(*root).size(), 2u) << "Cancel keeps every node";
  EXPECT_EQ(second->ChildCount(), 1u);
  EXPECT_FALSE(window.deletion);
  EXPECT_FALSE(lock.HeldByCurrentThread());

  EXPECT_TRUE(commands.Delete1Click(second));
  EXPECT_EQ(second->InBin, 1);
  EXPECT_EQ(first->InBin, 0) << "a tile's Delete bins that node only";
  // Still the one question asked for the root: binning a tile asks nothing.
  EXPECT_EQ(window.confirms.size(), 1u);

  window.confirm_answer = true;
  EXPECT_TRUE(commands.Delete1Click(root));
  EXPECT_EQ(root->ChildCount(), 0u);
}

// The pages stand in the order a, b, c, d, and only c has a child. Starting from a, the run takes
// a and b and ends at c; d is childless too but lies beyond c, so it stays. From the root the
// command returns true yet bins nothing.
TEST_F(CommandsTest, NettoyerBinsAChildlessRunButNotFromTheRoot) {
  TWinHTTP* a = LoadedPage("http://a.test/a.html", "");
  TWinHTTP* b = LoadedPage("http://a.test/b.html", "");
  TWinHTTP* c = LoadedPage("http://a.test/c.html", "");
  Image(*c, "http://a.test/c.jpg");
  TWinHTTP* d = LoadedPage("http://a.test/d.html", "");

  EXPECT_TRUE(commands.Nettoyer1Click(root));
  EXPECT_EQ(tree.Bin().Count(), 0u);
  EXPECT_FALSE(lock.HeldByCurrentThread());
  EXPECT_FALSE(window.deletion);

  EXPECT_TRUE(commands.Nettoyer1Click(a));
  EXPECT_EQ(a->InBin + b->InBin, 2) << "the run of childless pages from the node";
  EXPECT_EQ(c->InBin + d->InBin, 0) << "up to the first page with children";
}

TEST_F(CommandsTest, DeleteAndInsertKeys) {
  TWinHTTP* a = LoadedPage("http://a.test/a.html", "");
  TWinHTTP* b = LoadedPage("http://a.test/b.html", "");
  int cursor_moves = 0;
  const auto move_off = [&] { ++cursor_moves; };

  commands.FormKeyDown(HuntKey::kDelete, b, move_off);
  EXPECT_EQ(b->InBin, 1);
  EXPECT_EQ(cursor_moves, 1);
  // The address box sees the same key press after the form does. Once the form has used Delete on
  // a node, the box turns that key into Insert, a single time: the next Delete passes through
  // unchanged.
  HuntKey key = HuntKey::kDelete;
  commands.AdresseKeyDown(key);
  EXPECT_EQ(key, HuntKey::kInsert) << "the address box deletes no character";
  key = HuntKey::kDelete;
  commands.AdresseKeyDown(key);
  EXPECT_EQ(key, HuntKey::kDelete) << "only the key that removed the node";

  commands.FormKeyDown(HuntKey::kDelete, a, move_off);
  commands.FormKeyDown(HuntKey::kInsert, nullptr, move_off);
  EXPECT_EQ(a->InBin, 1) << "Insert without a current node does nothing";
  // The bin now holds b, then a. Insert is given b as the current node and still restores a,
  // because the order of binning decides and not the node passed.
  commands.FormKeyDown(HuntKey::kInsert, b, move_off);
  EXPECT_EQ(a->InBin, 0) << "the most recently binned node, wherever it is";
  EXPECT_EQ(b->InBin, 1);

  window.confirm_answer = false;
  commands.FormKeyDown(HuntKey::kDelete, root, move_off);
  EXPECT_EQ(window.confirms, (std::vector<std::string>{"D'accord ?|Tout effacer"}));
  EXPECT_EQ(root->ChildCount(), 2u);

  // a was restored above, so it is live here and would be binned if the tab were not checked.
  window.main_tab = false;
  commands.FormKeyDown(HuntKey::kDelete, a, move_off);
  EXPECT_EQ(a->InBin, 0) << "keys act only on the main tab";
  EXPECT_FALSE(window.deletion);
  EXPECT_FALSE(lock.HeldByCurrentThread());
}

TEST_F(CommandsTest, DoubleClickOpensAStoredImageAndStoresAnyOther) {
  // The image editor writes what it was asked to open.
  const std::string editor = dir.File("editor.sh");
  const std::string opened = dir.File("opened.txt");
  // The script writes its first argument without a trailing newline, so the file can be compared
  // with the local path exactly.
  testing::WriteFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  fs::permissions(editor, fs::perms::owner_all);
  settings.image_editor = editor;

  TWinHTTP* page = LoadedPage(site.Url("/g/1.html"), "");
  TWinHTTP* stored = Image(*page, site.Url("/pic/1_0.jpg"));
  TWinHTTP* failed = Image(*page, site.Url("/pic/1_1.jpg"));
  // The stored tile has both its file on disk and the loaded state; the other has neither, and its
  // double click must start a worker instead of the editor.
  testing::WriteFile(stored->LocalPath(), site.Jpeg());
  stored->Colour = kStateLoaded;
  failed->Colour = kStateFailed;

  commands.PanelClientDblClick(stored);
  // The shell creates the output file before printf fills it, so existence alone could let the
  // next line read an empty file.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(opened) && !testing::ReadFile(opened).empty(); }));
  EXPECT_EQ(testing::ReadFile(opened), stored->LocalPath());
  EXPECT_EQ(workers.Count(WorkerKind::kImages), 0);

  commands.PanelClientDblClick(failed);
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  EXPECT_EQ(failed->Colour, kStateLoaded) << "stored again";
  EXPECT_EQ(testing::ReadFile(failed->LocalPath()), site.Jpeg());
  EXPECT_EQ(window.modified, 0);
}

TEST_F(CommandsTest, ColumnOfThumbnailsFromAnyTileWorksOnTheRoot) {
  TWinHTTP* one = LoadedPage(site.Url("/g/1.html"), Site::GalleryText(1));
  TWinHTTP* two = LoadedPage(site.Url("/g/2.html"), Site::GalleryText(2));
  {
    const CommandLockHold hold(&lock);
    // The children are grown straight from the page texts, without a window command, so no
    // thumbnail has been requested before the column command runs.
    ASSERT_TRUE(GrowWalk(*root, true, ".jpg,", true));
  }
  // The tile passed is an image of the second page, yet the first page must get its thumbnail too:
  // the command works from the root and not from the tile's own page.
  commands.Unecolonnedeminiatures1Click(two->FirstChild());
  ASSERT_TRUE(WaitNone(WorkerKind::kThumbnailColumn));
  for (TWinHTTP* page : {one, two}) {
    SCOPED_TRACE(page->Url);
    EXPECT_NE(page->FirstChild()->Thumbnail.Picture(), nullptr);
  }
}

TEST_F(CommandsTest, MemoExclusionExitTrimsAndLowerCases) {
  // Control characters are trimmed at both ends like blanks. Lower-casing leaves the UTF-8 bytes
  // of the accented letter alone, an empty line is kept and an inner blank survives. The "\x01"
  // literal is split because a hex escape would otherwise take the "Ad" that follows as more
  // digits.
  window.exclusions = {"  BaNNer \t",
                       "\x01"
                       "Ads\r",
                       "caf\xC3\xA9 ", "", "a b"};
  commands.MemoExclusionExit();
  const std::vector<std::string> expected = {"banner", "ads", "caf\xC3\xA9", "", "a b"};
  EXPECT_EQ(window.exclusions, expected);
  EXPECT_EQ(settings.exclusion_lines, expected);
  EXPECT_GT(window.modified, 0);
}

// The list date is read day first and the lines are written month first, with the locale's
// separator in both. So 30/06/2009 gives 07/01/2009 for the day after, followed by today's date,
// 07/15/2009.
TEST_F(CommandsTest, PlusAddsTheDayAfterTheListDateAndToday) {
  struct Case {
    const char* separator;
    const char* date_liste;
    CivilDate today;
    std::vector<std::string> added;  // empty: not a date
  };
  // The rows cover a time after the date, which is ignored, the turn of a year, and a leap
  // February: 28.02.2008 gives 02.29.2008, while 28/02/2009 gives 03/01/2009. That last one equals
  // today, and the line is added twice. Plain text, a 31 February and a separator other than the
  // locale's are refused.
  const Case cases[] = {
      {"/", "30/06/2009", {2009, 7, 15}, {"07/01/2009", "07/15/2009"}},
      {"/", "31/12/2008 17:45:03", {2009, 1, 2}, {"01/01/2009", "01/02/2009"}},
      {".", "28.02.2008", {2008, 3, 1}, {"02.29.2008", "03.01.2008"}},
      {"/", "28/02/2009", {2009, 3, 1}, {"03/01/2009", "03/01/2009"}},
      {"/", "DateListe", {2009, 3, 1}, {}},
      {"/", "31/02/2009", {2009, 3, 1}, {}},
      {"/", "30.06.2009", {2009, 3, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date_liste);
    window.dates = PlainDateLocale(c.separator, c.today);
    window.date_liste = c.date_liste;
    window.inclusions = {"kept"};
    window.errors.clear();
    const bool ok = commands.ButtonPlusDateClick();
    // A refused date leaves the existing lines as they were and reports one error; accepted dates
    // go after them.
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(ok, !c.added.empty());
    EXPECT_EQ(window.inclusions, expected);
    EXPECT_EQ(window.errors.size(), c.added.empty() ? 1u : 0u);
  }
  EXPECT_EQ(window.modified, 0);
}

TEST_F(CommandsTest, UnexpectedFailuresPrintTheCommandsMessage) {
  TWinHTTP* page = LoadedPage("http://a.test/p.html", Site::GalleryText(1));
  TWinHTTP* list = LoadedPage("http://a.test/list.html", "<a href=\"/a.html\">a</a>");
  struct Case {
    const char* name;
    // Names the window call that is made to fail while the command runs. Each command meets that
    // call on its way, and its own message on the console tells which handler caught the failure.
    const char* failing;
    std::function<void()> run;
    const char* message;
    HuntButton button;  // kEffacer: no run button
  };
  const Case cases[] = {
      {"replay", "ExtensionsText", [&] { commands.SpeedButtonReplayClick(); }, "replay crash\n",
       HuntButton::kReplay},
      {"pending pages of a tile", "ExtensionsText", [&] { commands.dtecterlesimages1Click(page); },
       "crash compléter les images les pages\n", HuntButton::kEffacer},
      {"normal re-analysis", "ExtensionsText", [&] { commands.RechargeNormalClick(page); },
       "play crash\n", HuntButton::kEffacer},
      {"page to pages re-analysis", "ThumbnailRequired", [&] { commands.Pageverspage1Click(page); },
       "play2 crash\n", HuntButton::kEffacer},
      {"list analysis", "InclusionLines", [&] { commands.ListAnalysis(*list, ""); },
       "Aspiration sous-programme crash\n", HuntButton::kEffacer},
      {"whole site", "AddressText", [&] { commands.SpeedButtonAspirer2Click(); },
       "Aspiration site crash\n", HuntButton::kAspirer2},
      {"delete the root", "Confirm", [&] { (void)commands.Delete1Click(root); }, "crash delete\n",
       HuntButton::kEffacer},
      {"delete key on the root", "Confirm",
       [&] { commands.FormKeyDown(HuntKey::kDelete, root, {}); }, "key sup\n",
       HuntButton::kEffacer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Console text accumulates over the cases, so only what follows this length belongs to the
    // current one.
    const size_t before = ConsoleText().size();
    window.failing = {c.failing};
    window.hunt_buttons[c.button] = true;
    c.run();
    // Cleared before the checks, so that they look at the window with no call set to fail.
    window.failing.clear();
    EXPECT_EQ(ConsoleText().substr(before), c.message);
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_FALSE(window.deletion);
    if (c.button != HuntButton::kEffacer) {
      EXPECT_FALSE(window.ButtonDown(c.button)) << "the run button comes up";
    }
  }
}

}  // namespace
}  // namespace glanoir::window_testing
