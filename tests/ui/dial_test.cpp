// The main window on the offscreen platform, driven through its controls against real
// HTTP servers on 127.0.0.1.
#include <filesystem>
#include <fstream>

#include <QAccessible>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include "demo/demoserver.h"
#include "engine/colours.h"
#include "engine/huntfile.h"
#include "engine/huntsession.h"
#include "engine/huntsettings.h"
#include "engine/nodelist.h"
#include "platform/picturecodec.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/lockhandover.h"
#include "support/registry.h"
#include "tests/common/consolecapture.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "ui/boardwidgets.h"
#include "ui/pass.h"

namespace glanoir {
namespace {

using testing::AnswerPasswordWhenAsked;
using testing::DialHarness;
using testing::TempDir;
using testing::WaitUntil;

// Lists the direct children in sibling order, leaving out those in the bin unless asked. The list
// is a snapshot of pointers to the tree's own nodes: it does not follow later changes, so tests
// call it again after binning or restoring a node.
std::vector<TWinHTTP*> Children(const TWinHTTP& node, bool with_binned = false) {
  std::vector<TWinHTTP*> children;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (with_binned || !child->InBin) children.push_back(child);
  }
  return children;
}

// Walks the subfolders too and keeps bare file names, so the result does not depend on the folders
// a hunt makes. Sorted, because the iteration order is not fixed; a name present in two folders
// appears twice.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A node without a label gives an invalid colour, which makes a comparison fail instead of
// following a null pointer.
QColor TileColour(DialHarness& h, const TWinHTTP& node) {
  if (node.Label == nullptr) return {};
  return h.dial->BoardView().TileColour(*node.Label);
}

// The demo gallery analysed as a normal page, without loading its thumbnails: one page
// and its six images on the board.
void AnalyseDemoGallery(DialControls& c, const DemoServer& site) {
  // The boxes are filled before the click because the command reads them as it runs. The click
  // returns when the command has ended, so callers can look at the tree straight away.
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Extensions->setCurrentText(".jpg,.jpeg,.gif,");
  c.Adresse->setText(QString::fromStdString(site.Url()));
  c.SpeedButtonPlay->click();
}

// Takes one hunt through its stages: analysis with thumbnails, storing, then selection by mouse.
// At each stage the tree's nodes are compared with what the canvas holds or paints, since a node
// may be right while its tile is stale until a refresh.
TEST(DialTest, NormalPageHuntStoresTheImagesAndTurnsTheirTilesGreen) {
  DemoServer site;
  ASSERT_TRUE(site.Ok());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.Adresse->setText(QString::fromStdString(site.Url()));
  c.Extensions->setCurrentText(".jpg,.jpeg,.gif,");
  c.SpeedButtonPlay->click();
  EXPECT_FALSE(c.SpeedButtonPlay->isChecked());  // raised at the command's end
  EXPECT_EQ(c.Adresse->property("addressColour").toInt(), static_cast<int>(AddressColour::kLime));
  ASSERT_TRUE(h.WaitForWorkers());  // the thumbnails that "Afficher" loads
  // A thumbnail whose progress bar was shown keeps its finished record one refresh more
  // (the bar goes first); a node with a record is not taken by the store.
  h.dial->RefreshNow();
  h.dial->RefreshNow();
  h.Shot("main-thumbnails");

  // The tree has pages under the root and pictures under the pages. The counts are asserted before
  // indexing, so a failed analysis stops the test instead of reading past the end.
  const std::vector<TWinHTTP*> pages = Children(*h.dial->Tree().Root());
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<TWinHTTP*> images = Children(*pages[0]);
  ASSERT_EQ(images.size(), 6u);
  for (const TWinHTTP* image : images) {
    EXPECT_NE(image->ImageControl, nullptr) << image->Url;
    ASSERT_NE(image->Label, nullptr);
    EXPECT_NE(h.dial->BoardView().Canvas().StateOf(QtBoardView::IdOf(*image->Label)), nullptr);
  }

  c.SpeedButtonRecord->click();
  h.dial->RefreshNow();
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  h.Shot("main-stored");
  EXPECT_FALSE(c.SpeedButtonRecord->isChecked());
  // The sixth picture is a .gif, so the list also shows that the extensions typed above let both
  // kinds through.
  const std::vector<std::string> stored = Files(h.destination.Path());
  EXPECT_EQ(stored, (std::vector<std::string>{"seaside01.jpg", "seaside02.jpg", "seaside03.jpg",
                                              "seaside04.jpg", "seaside05.jpg", "seaside06.gif"}));
  // Two separate facts: the node's state, and the colour its tile took from that state at the last
  // refresh.
  for (const TWinHTTP* image : images) {
    EXPECT_EQ(image->Colour, kStateLoaded) << image->Url;
    EXPECT_EQ(TileColour(h, *image), QColor(0, 255, 0)) << image->Url;
  }
  EXPECT_TRUE(h.dial->Modified());

  // A click on a thumbnail makes its node current; the next refresh frames its column.
  TWinHTTP* third = images[2];
  BoardCanvas& canvas = h.dial->BoardView().Canvas();
  // The rectangle is in canvas coordinates, so its centre can be clicked directly. An empty one
  // would mean there is no thumbnail to click.
  const QRect thumbnail = h.dial->BoardView().TileRect(*third->ImageControl);
  ASSERT_FALSE(thumbnail.isEmpty());
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, thumbnail.center());
  EXPECT_EQ(h.dial->GetBoard().CurrentNode(), third);
  h.dial->RefreshNow();
  h.Shot("main-selected");
  const BoardCanvas::Frame& frame = canvas.SelectionFrame();
  EXPECT_TRUE(frame.visible);
  EXPECT_TRUE(canvas.Shown(frame.holder));
  // The frame belongs to the panel that holds the column, so its bars are measured within that
  // panel. The upright bar's length is Height less Top, not Height itself.
  EXPECT_EQ(frame.holder, QtBoardView::IdOf(*third->Panel));
  EXPECT_EQ(frame.bars[0].left, third->Left);
  EXPECT_EQ(frame.bars[0].width, third->Width);
  EXPECT_EQ(frame.bars[2].height, third->Height - third->Top);
  // The bars are painted above the tiles.
  const QRect panel = h.dial->BoardView().TileRect(*third->Panel);
  // The sample point is the middle of the top bar. The bar's position is relative to the panel,
  // hence the panel's corner is added to reach canvas coordinates.
  const QImage painted = canvas.grab().toImage();
  EXPECT_EQ(
      painted.pixelColor(panel.topLeft() + QPoint(third->Left + third->Width / 2, third->Top)),
      QColor::fromRgb(BoardCanvas::kFrameColour));
  // The hunt has unsaved changes, so closing the window asks about them. Without a queued answer
  // the scripted dialogs would have nothing to reply with; "no" lets the window close.
  h.dialogs.answers.push_back(Answer::kNo);
}

TEST(DialTest, EveryTabCanBeShown) {
  DialHarness h;
  QTabWidget* tabs = h.dial->Controls().PageControl1;
  // Adding or removing a tab means changing this count. The loop itself follows the number of
  // tabs.
  ASSERT_EQ(tabs->count(), 6);
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    h.Shot(tabs->widget(i)->objectName().toStdString().c_str());
    EXPECT_TRUE(tabs->widget(i)->isVisible());
  }
}

// A page whose one image trickles for far longer than the test waits.
struct SlowSite {
  SlowSite()
      : server([this](httplib::Server& s) {
          s.Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<a href=\"big.jpg\"><img src=\"t.jpg\"></a>", "text/html");
          });
          s.Get("/big.jpg", [this](const httplib::Request&, httplib::Response& response) {
            // The answer announces 100000 bytes but sends one every 20 ms for 30 s, at most about
            // 1500. The transfer therefore cannot finish, and a test that sees it end knows that
            // it was cut.
            response.set_header("Content-Length", "100000");
            response.set_content_provider(
                100000, "image/jpeg", [this](size_t, size_t, httplib::DataSink& sink) {
                  started = true;
                  // A limit of its own, so that the server's thread gets free even when the client
                  // never hangs up.
                  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                  while (std::chrono::steady_clock::now() < end) {
                    // The write fails once the client has gone; returning false then drops the
                    // transfer.
                    if (!sink.write("x", 1)) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  }
                  return false;
                });
          });
        }) {}
  // Declared before the server, because the handlers write it: it is initialised before the server
  // starts and destroyed after the server has gone. Atomic, since the handler runs on a server
  // thread and the test reads it from its own.
  std::atomic<bool> started{false};
  TestServer server;
};

// A page of 200 000 links hunted from the window: the window keeps processing events
// while the page grows, and Stop, clicked once the first children are there, ends the
// command soon, before the page has all of them.
TEST(DialTest, StopDuringTheGrowthOfAHugePageEndsTheCommand) {
  constexpr int kLinks = 200000;
  // The server's handler refers to this string instead of copying it, so it is declared first and
  // outlives the server.
  std::string big = "<html>";
  for (int n = 0; n < kLinks; ++n) {
    big += "<a href=\"p/" + std::to_string(n) + ".jpg\"><img src=\"t/" + std::to_string(n) +
           ".jpg\"></a>";
  }
  big += "</html>";
  TestServer server([&big](httplib::Server& s) {
    s.Get("/big.html", [&big](const httplib::Request&, httplib::Response& response) {
      response.set_content(big, "text/html");
    });
  });
  ASSERT_TRUE(server.Running());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  // Without thumbnails to fetch, the time measured below is that of the page's growth and the
  // stop.
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Adresse->setText(QString::fromStdString(server.Url("/big.html")));
  std::chrono::steady_clock::time_point stopped_at{};
  size_t children_at_stop = 0;
  QTimer watcher;
  // The timer fires on the window's own thread, so it can run only when the command lets events
  // through. That makes it both the means to click Stop and the proof that the window stays
  // responsive.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    // A time still at its initial value means Stop has not been clicked; afterwards the later
    // ticks do nothing.
    if (stopped_at != std::chrono::steady_clock::time_point{}) return;
    const TWinHTTP* root = h.dial->Tree().Root();
    // The timer may fire before the page exists or while it is still empty, so both are checked
    // before its children are counted.
    const TWinHTTP* page = root != nullptr ? root->FirstChild() : nullptr;
    if (page == nullptr || page->ChildCount() == 0) return;
    // Noted before the click, which makes it a lower bound for the final count: nodes already made
    // must not vanish when the growth is stopped.
    children_at_stop = page->ChildCount();
    stopped_at = std::chrono::steady_clock::now();
    c.SpeedButtonStop->click();
  });
  watcher.start(5);
  c.SpeedButtonPlay->click();  // returns once the command has ended
  const auto ended = std::chrono::steady_clock::now();
  watcher.stop();
  // Without this check, a command that blocked the window until its end would leave the initial
  // time here and make the duration below meaningless.
  ASSERT_NE(stopped_at, std::chrono::steady_clock::time_point{})
      << "the window processed no event while the page grew";
  EXPECT_LT(ended - stopped_at, std::chrono::seconds(5));
  const TWinHTTP* page = h.dial->Tree().Root()->FirstChild();
  ASSERT_NE(page, nullptr);
  // The final count must lie from the count seen at the click up to, but not including, 200000.
  // Reaching the full number would mean that the stop came too late to matter.
  EXPECT_GE(page->ChildCount(), children_at_stop);
  EXPECT_LT(page->ChildCount(), static_cast<size_t>(kLinks)) << "the growth stopped early";
  // No refresh has run since the command ended, so the button may still be down. It is raised by
  // hand here, without running the click's code.
  c.SpeedButtonStop->setChecked(false);
  h.dialogs.answers.push_back(Answer::kNo);
}

// Play loads the page and Record starts the worker that fetches the big picture. Stop then has to
// end a transfer that is under way, not one that is merely queued.
TEST(DialTest, StopEndsASlowTransferAndTheWorker) {
  SlowSite site;
  ASSERT_TRUE(site.server.Running());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Adresse->setText(QString::fromStdString(site.server.Url("/page.html")));
  c.SpeedButtonPlay->click();
  c.SpeedButtonRecord->click();
  // Waits until the server is sending, so the checks that follow meet a worker in the middle of
  // its transfer.
  ASSERT_TRUE(WaitUntil([&] { return site.started.load(); }));
  EXPECT_TRUE(h.dial->Workers().AnyRunning());

  // With a worker running the window refuses to close, and says why.
  EXPECT_FALSE(h.dial->close());
  // One dialog in total, and a plain message: the refusal comes before any question about unsaved
  // changes.
  ASSERT_EQ(h.dialogs.asked.size(), 1u);
  EXPECT_EQ(h.dialogs.asked[0].kind, "message");
  EXPECT_NE(h.dialogs.asked[0].text.find("Stop"), std::string::npos) << h.dialogs.asked[0].text;
  EXPECT_TRUE(h.dial->isVisible());

  c.SpeedButtonStop->click();
  EXPECT_TRUE(c.SpeedButtonStop->isChecked());  // the stop request stays down
  ASSERT_TRUE(h.WaitForWorkers());
  const TWinHTTP* image = Children(*Children(*h.dial->Tree().Root())[0])[0];
  EXPECT_EQ(image->Colour, kStateFailed);
  // The cut transfer leaves nothing that could pass for the picture, not even its part.
  EXPECT_FALSE(std::filesystem::exists(image->LocalPath()));
  // The transfer goes to a file with this suffix, so both names are checked.
  EXPECT_FALSE(std::filesystem::exists(image->LocalPath() + ".part"));
  h.dialogs.answers.push_back(Answer::kNo);
}

// The tooltip the board shows over a node's label.
QString TooltipOf(DialHarness& h, const TWinHTTP& node) {
  // Sends the canvas the event that a resting mouse would cause, with the point in canvas and in
  // screen coordinates. The node needs a label whose tile is in sight, since its centre is where
  // the mouse is said to be.
  QtBoardView& view = h.dial->BoardView();
  BoardCanvas& canvas = view.Canvas();
  const QPoint at = view.TileRect(*node.Label).center();
  QHelpEvent help(QEvent::ToolTip, at, canvas.mapToGlobal(at));
  QApplication::sendEvent(&canvas, &help);
  const QString text = QToolTip::text();
  // Hidden after reading, so that the text does not linger into a later check.
  QToolTip::hideText();
  return text;
}

// Stop is the stop request the steps of a command read: it stays down while a command or
// a worker runs, and comes up at the first refresh after both have ended.
TEST(DialTest, StopComesUpOnceNoCommandAndNoWorkerRuns) {
  // Declared before the server whose handler sets it, so that it outlives that server.
  std::atomic<bool> page_started{false};
  SlowSite site;
  TestServer slow_page([&page_started](httplib::Server& s) {
    s.Get("/slow.html", [&page_started](const httplib::Request&, httplib::Response& response) {
      // Makes the page slow enough for refreshes to happen within the command: "<html>" is 6 bytes
      // and then one space goes out every 10 ms, so the 100 bytes take about 95 calls, close to a
      // second, against a timer that fires every 5 ms.
      response.set_content_provider(
          100, "text/html", [&page_started](size_t offset, size_t, httplib::DataSink& sink) {
            page_started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string chunk = offset == 0 ? "<html>" : " ";
            return sink.write(chunk.data(), chunk.size());
          });
    });
  });
  ASSERT_TRUE(site.server.Running());
  ASSERT_TRUE(slow_page.Running());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);

  // Nothing runs: the refresh after the click gives the button back.
  c.SpeedButtonStop->click();
  ASSERT_TRUE(c.SpeedButtonStop->isChecked());
  h.dial->RefreshNow();
  EXPECT_FALSE(c.SpeedButtonStop->isChecked());

  // Within a command, refreshes leave it down: its later steps read it.
  c.Adresse->setText(QString::fromStdString(slow_page.Url("/slow.html")));
  int refreshes_while_running = 0;
  bool released_while_running = false;
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    // Ticks before the page is being sent, or outside the command, prove nothing and are not
    // counted.
    if (!page_started.load() || !h.dial->Commands().Running()) return;
    // Clicks only when the button is up. Had a refresh raised it, the flag below has already noted
    // that, so this second click cannot hide it.
    if (!c.SpeedButtonStop->isChecked()) c.SpeedButtonStop->click();
    h.dial->RefreshNow();
    ++refreshes_while_running;
    if (!c.SpeedButtonStop->isChecked()) released_while_running = true;
  });
  during.start(5);
  c.SpeedButtonPlay->click();  // returns once the command has ended
  during.stop();
  // The flag below would also be false if no tick had counted, so the count is asserted first.
  ASSERT_GT(refreshes_while_running, 0) << "no refresh ran during the command";
  EXPECT_FALSE(released_while_running);
  h.dial->RefreshNow();
  EXPECT_FALSE(c.SpeedButtonStop->isChecked());

  // With a worker: down (the request alone, which does not end the transfer) until the
  // worker has ended.
  c.Adresse->setText(QString::fromStdString(site.server.Url("/page.html")));
  c.SpeedButtonPlay->click();
  c.SpeedButtonRecord->click();
  ASSERT_TRUE(WaitUntil([&] { return site.started.load(); }));
  c.SpeedButtonStop->setChecked(true);
  h.dial->RefreshNow();
  EXPECT_TRUE(h.dial->Workers().AnyRunning());
  EXPECT_TRUE(c.SpeedButtonStop->isChecked());
  h.dial->Commands().SpeedButtonStopClick();  // what the click runs: stops the root
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  EXPECT_FALSE(c.SpeedButtonStop->isChecked());

  // The stopped picture stays red and its tooltip says it was stopped.
  const TWinHTTP* image = Children(*Children(*h.dial->Tree().Root()).back())[0];
  // back() takes the page hunted last: the slow page of the previous step may still hang under the
  // same root.
  EXPECT_EQ(image->Colour, kStateFailed);
  const QString tooltip = TooltipOf(h, *image);
  EXPECT_TRUE(tooltip.startsWith(QString::fromStdString(image->Url))) << tooltip.toStdString();
  EXPECT_TRUE(tooltip.endsWith(LanguageFrench ? QString("\narrêté") : QString("\nstopped")))
      << tooltip.toStdString();
  h.dialogs.answers.push_back(Answer::kNo);
}

// Each failed load reaches the console and the status bar with its reason, and the red
// tile's tooltip gives its address and the reason; the next command clears the bar.
TEST(DialTest, AFailedLoadSaysWhyInTheStatusBarAndTheTooltip) {
  TestServer server([](httplib::Server& s) {
    s.Get("/missing.html", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("gone", "text/plain");
    });
    s.Get("/binary.html", [](const httplib::Request&, httplib::Response& response) {
      // The length is given because the data holds zero bytes: built from the literal alone, the
      // string would end at the first of them, after 8 bytes instead of 10.
      response.set_content(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png");
    });
    s.Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<a href=\"p.jpg\"><img src=\"t.jpg\"></a>", "text/html");
    });
  });
  ASSERT_TRUE(server.Running());
  std::string refused;
  {
    // A server started and ended at once yields an address with a port that was just free, which
    // makes a refused connection likely without relying on a fixed port number.
    TestServer closed([](httplib::Server&) {});
    refused = closed.Url("/page.html");
  }  // nothing listens there any more
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  QStatusBar* bar = h.dial->statusBar();
  // The expected opening follows the language in force, so the test does not depend on which
  // language an earlier test left.
  const std::string cannot_load = LanguageFrench ? "chargement impossible de " : "cannot load ";
  struct Case {
    const char* what;
    std::string address;
    std::string reason;  // a part of the reason
  };
  const Case cases[] = {
      {"refused connection", refused, ""},
      {"404", server.Url("/missing.html"), "404"},
      {"not HTML", server.Url("/binary.html"), "image/png"},
  };
  testing::ConsoleCapture console;
  // The cases share one window, so they also rely on the clearing: the wait accepts any message,
  // and an old one left in the bar would end it too early.
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    c.Adresse->setText(QString::fromStdString(one.address));
    c.SpeedButtonPlay->click();
    ASSERT_TRUE(WaitUntil([&] { return !bar->currentMessage().isEmpty(); }));
    const std::string shown = bar->currentMessage().toStdString();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the message must open with the phrase and the address.
    EXPECT_EQ(shown.rfind(cannot_load + one.address, 0), 0u) << shown;
    EXPECT_NE(shown.find(one.reason), std::string::npos) << shown;
    // The console has to carry the same sentence as the status bar, in red and as a full line.
    EXPECT_NE(console.Red().find(shown + "\n"), std::string::npos) << console.Red();
  }
  h.Shot("status-bar-failure");

  // A picture that fails: its red tile names it and says why.
  c.Adresse->setText(QString::fromStdString(server.Url("/page.html")));
  c.SpeedButtonPlay->click();
  EXPECT_TRUE(bar->currentMessage().isEmpty()) << "the next command clears the last failure";
  c.SpeedButtonRecord->click();
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  // back() is the page just analysed, whatever the failed cases before it left under the root.
  const TWinHTTP* image = Children(*Children(*h.dial->Tree().Root()).back())[0];
  ASSERT_EQ(image->Colour, kStateFailed);
  const QString tooltip = TooltipOf(h, *image);
  EXPECT_TRUE(tooltip.startsWith(QString::fromStdString(image->Url))) << tooltip.toStdString();
  EXPECT_TRUE(tooltip.endsWith("404")) << tooltip.toStdString();
  // The message may reach the bar after the worker has ended, hence a wait instead of a direct
  // check.
  ASSERT_TRUE(WaitUntil([&] { return !bar->currentMessage().isEmpty(); }));
  EXPECT_NE(bar->currentMessage().toStdString().find(image->Url), std::string::npos);
  h.dialogs.answers.push_back(Answer::kNo);
}

// Save as offers the files it makes: a name typed without extension gets ".sav", which
// its filter shows, as Open's does.
TEST(DialTest, SaveAsOffersTheFilesOpenOffers) {
  // Runs both commands with scripted dialogs and compares what they were asked. The dialogs record
  // their requests in order, so the save request is entry 0 and the open request entry 1.
  DialHarness h;
  h.dialogs.files.push_back(h.destination.Path() + "/chasse");
  ASSERT_TRUE(h.dial->FichierEnregistrerSousClick());
  EXPECT_TRUE(std::filesystem::exists(h.destination.Path() + "/chasse.sav"));
  // An empty choice stands for Cancel: Open shows its filters and then reads no file.
  h.dialogs.files.push_back(std::nullopt);
  h.dial->FichierOuvrirClick();
  ASSERT_EQ(h.dialogs.asked.size(), 2u);
  const auto& save = h.dialogs.asked[0];
  const auto& open = h.dialogs.asked[1];
  ASSERT_EQ(save.kind, "save");
  ASSERT_EQ(open.kind, "open");
  ASSERT_FALSE(save.filters.empty());
  ASSERT_FALSE(open.filters.empty());
  EXPECT_EQ(save.filters[0], open.filters[0]);
  EXPECT_NE(save.filters[0].find("*.sav"), std::string::npos);
  EXPECT_NE(save.filters[0].find("*.glane"), std::string::npos);
}

// Covers the two ways into the bin and out of it: the menu, which acts on the context node, and
// the keys, which act on the current node. InBin on the node changes at once; the tile follows at
// the next refresh.
TEST(DialTest, DeleteBinsATileAndRecuperateBringsItBack) {
  DemoServer site;
  DialHarness h;
  DialControls& c = h.dial->Controls();
  AnalyseDemoGallery(c, site);
  TWinHTTP* root = h.dial->Tree().Root();
  ASSERT_EQ(Children(*root).size(), 1u);
  TWinHTTP* page = Children(*root)[0];
  TWinHTTP* first = Children(*page)[0];

  // "Supprimer" on the root asks; Cancel keeps every node.
  h.dialogs.confirms.push_back(false);
  // Stands in for the right click that opens the menu: the menu's actions work on this node.
  h.dial->GetBoard().SetContextNode(root);
  c.Delete1->trigger();
  ASSERT_EQ(h.dialogs.asked.size(), 1u);
  EXPECT_EQ(h.dialogs.asked[0].text, "D'accord ?");
  EXPECT_EQ(h.dialogs.asked[0].caption, "Tout effacer");
  // The refusal must leave the pictures under the page as they were, not just the page itself.
  EXPECT_EQ(Children(*page).size(), 6u);

  // On a tile it bins that node only, and its tile goes out of sight.
  h.dial->GetBoard().SetContextNode(first);
  c.Delete1->trigger();
  h.dial->RefreshNow();
  EXPECT_TRUE(first->InBin);
  EXPECT_EQ(Children(*page).size(), 5u);
  const QtBoardView& view = h.dial->BoardView();
  // The canvas still knows the tile of a binned node and merely hides it. That is what lets the
  // node come back below with the same tile.
  ASSERT_NE(view.Canvas().StateOf(QtBoardView::IdOf(*first->Label)), nullptr);
  EXPECT_FALSE(view.TileShown(*first->Label));

  // The command is given on the page, not on the binned picture, whose tile cannot be clicked any
  // more.
  h.dial->GetBoard().SetContextNode(page);
  c.Recuperer1->trigger();
  h.dial->RefreshNow();
  EXPECT_FALSE(first->InBin);
  EXPECT_EQ(Children(*page).size(), 6u);
  EXPECT_TRUE(view.TileShown(*first->Label));

  // The Delete key on the current tile bins it; Insert restores the latest binned node.
  h.dial->GetBoard().Click(*first, 0);
  c.PageControl1->setCurrentWidget(c.TabSheetMain);
  // A button has no use of its own for Delete or Insert, so the keys pass on to the window.
  c.ButtonClone->setFocus();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(c.ButtonClone, &del);
  EXPECT_TRUE(first->InBin);
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(c.ButtonClone, &ins);
  EXPECT_FALSE(first->InBin);
  h.dialogs.answers.push_back(Answer::kNo);
}

// The accessible children of an interface, by name.
std::vector<QString> AccessibleNames(QAccessibleInterface* parent) {
  // A null parent gives an empty list, and a null child a visible mark, so a broken interface
  // shows as a failed comparison and not as a crash.
  std::vector<QString> names;
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    names.push_back(child != nullptr ? child->text(QAccessible::Name) : QString("<null>"));
  }
  return names;
}

// The hunt is far larger than what fits in the window. The test checks that the whole tree is read
// back while the accessible interface offers just the tiles in sight, and that those agree with
// the nodes, the geometry and the painted pixels.
TEST(DialTest, AHuntOfAHundredThousandPicturesOpensWithItsFirstRowInSight) {
  constexpr int kPictures = 100000;
  DialHarness h;
  const std::string file = h.destination.Path() + "/gallery.hunt";
  {
    // Saved by another session: one gallery page, its pictures not loaded.
    HuntSettings settings;
    settings.destination_folder = h.destination.Path();
    // This session has its own tree and lock, apart from the window's. The block ends before the
    // file is read, so nothing but the file links the two.
    CommandLock lock;
    HuntTree tree(settings, lock);
    // Held while the nodes are made and written. Declared after the tree, so it is let go before
    // the tree is destroyed.
    const CommandLockHold hold(&lock);
    TWinHTTP& root = tree.MakeRoot();
    TWinHTTP* page =
        TWinHTTP::Create(root, 1, "gallery", true, "", "http://gallery.test/index.html");
    for (int i = 0; i < kPictures; ++i) {
      TWinHTTP::Create(*page, 1, "", false, "",
                       "http://gallery.test/p" + std::to_string(i) + ".jpg");
    }
    HuntFileHeader header;
    header.destination_folder = h.destination.Path();
    // The header is written by the function itself and the nodes by the callback; the inner result
    // is passed on, so a failure to write the list fails the whole save.
    ASSERT_TRUE(WriteHuntFile(file, header, settings.scramble_key,
                              [&](std::ostream& out) { return WriteNodeList(root, out); }));
  }
  ASSERT_TRUE(h.dial->ReadHunt(file));
  h.dial->RefreshNow();
  QApplication::processEvents();
  h.Shot("board-100000");

  const std::vector<TWinHTTP*> pages = Children(*h.dial->Tree().Root());
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<TWinHTTP*> pictures = Children(*pages[0]);
  ASSERT_EQ(pictures.size(), static_cast<size_t>(kPictures));
  BoardCanvas& canvas = h.dial->BoardView().Canvas();
  QAccessibleInterface* board = QAccessible::queryAccessibleInterface(&canvas);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->text(QAccessible::Name), h.dial->Controls().PanelClient->accessibleName());
  // The accessible tree mirrors the board: the rows are the board's children and the tiles are the
  // rows' children.
  ASSERT_EQ(board->childCount(), 1);  // the one row
  QAccessibleInterface* row = board->child(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::Grouping);
  EXPECT_EQ(board->indexOfChild(row), 0);
  EXPECT_EQ(row->parent(), board);

  // The row's caption and the first pictures, in reading order, and only what is in sight.
  const std::vector<QString> names = AccessibleNames(row);
  ASSERT_GE(names.size(), 4u);
  // A hundred is a loose ceiling: with 100000 pictures in the row, listing those out of sight
  // would go far beyond it.
  EXPECT_LT(names.size(), 100u);
  EXPECT_EQ(names[0], QString::fromStdString(pages[0]->Label->caption));
  // Entry 0 is the row's caption, so entry i belongs to picture i - 1: entry 1 is p0.jpg.
  for (size_t i = 1; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(names[i], QString::fromStdString(pictures[i - 1]->Url));
    QAccessibleInterface* tile = row->child(static_cast<int>(i));
    EXPECT_EQ(tile->parent(), row);
    EXPECT_EQ(row->indexOfChild(tile), static_cast<int>(i));
    EXPECT_EQ(tile->role(), QAccessible::StaticText);
    EXPECT_FALSE(tile->state().invisible);
    // Accessible rectangles are in screen coordinates, so the canvas is moved there before the two
    // are compared.
    const QRect global(canvas.mapToGlobal(QPoint(0, 0)), canvas.size());
    EXPECT_TRUE(tile->rect().intersects(global));
    // Asked where it is, the board names the tile again.
    const QPoint centre = tile->rect().center();
    EXPECT_EQ(row->childAt(centre.x(), centre.y()), tile);
  }
  // The first picture is painted in its state's colour.
  const QRect first = h.dial->BoardView().TileRect(*pictures[0]->Label);
  const QImage painted = canvas.grab().toImage();
  // Captions are right-justified and cut on the left: the right edge is background.
  EXPECT_EQ(painted.pixelColor(first.right(), first.top() + 1),
            h.dial->BoardView().TileColour(*pictures[0]->Label));
  h.dialogs.answers.push_back(Answer::kNo);
}

// Fills 40 rows of 100 pictures without a network, scrolls both ways, and then works out from the
// nodes which tiles should be in sight. That list is compared with the accessible one, and one
// thumbnail with its picture.
TEST(DialTest, ABoardOfThousandsOfThumbnailsScrolledToItsMiddle) {
  constexpr int kPages = 40;
  constexpr int kImagesPerPage = 100;
  DialHarness h;
  h.dial->resize(1200, 900);
  QApplication::processEvents();
  HuntTree& tree = h.dial->Tree();
  std::vector<std::vector<uint8_t>> encoded;
  // Six pictures of different size and tint, from 90 x 60 up to 120 x 80, so that a thumbnail
  // painted from the wrong picture can be noticed. They are encoded once and reused for the 4000
  // nodes.
  for (int shade = 0; shade < 6; ++shade) {
    std::optional<Bitmap24> picture = Bitmap24::Create(90 + shade * 6, 60 + shade * 4);
    ASSERT_TRUE(picture.has_value());
    for (int y = 0; y < picture->Height(); ++y) {
      for (int x = 0; x < picture->Width(); ++x) {
        // The first value stays within a byte, at most 238. The second can reach 79 * 3 + 150 =
        // 387 and then wraps to 131, which the unsigned cast allows.
        picture->SetPixel(x, y,
                          {static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3 + shade * 30),
                           static_cast<uint8_t>(200 - shade * 30)});
      }
    }
    EncodeResult bytes = EncodePicture(PictureFormat::kJpeg, *picture);
    ASSERT_TRUE(bytes);
    encoded.push_back(std::move(bytes.bytes));
  }
  std::vector<TWinHTTP*> pages;
  {
    // The nodes are made under the window's lock. The callback runs the work waiting in the test
    // queue, which would otherwise have no chance to run while this thread is busy with the lock.
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    for (int p = 0; p < kPages; ++p) {
      const std::string base = "http://gallery.test/" + std::to_string(p) + "/";
      pages.push_back(TWinHTTP::Create(*tree.Root(), 1, "page " + std::to_string(p), true, "",
                                       base + "index.html"));
      for (int i = 0; i < kImagesPerPage; ++i) {
        TWinHTTP* image = TWinHTTP::Create(*pages.back(), 1, "", false, base + "t.jpg",
                                           base + "p" + std::to_string(i) + ".jpg");
        // Neighbours in a row and in a column get different pictures: image 7 of page 0 takes
        // number 1, image 7 of page 1 takes number 2.
        ASSERT_TRUE(image->Thumbnail.SetBytes(tree.Thumbnails(), encoded[(p + i) % encoded.size()],
                                              PictureFormat::kJpeg));
        // A few states, so that the colours show.
        if (i % 7 == 3) image->Colour = kStateLoaded;
        // Set second, so it wins where both rules match: 38 leaves 3 when divided by 7 and 5 when
        // divided by 11, and ends as failed.
        if (i % 11 == 5) image->Colour = kStateFailed;
      }
    }
  }
  h.dial->RefreshNow();
  QApplication::processEvents();

  // The scroll bars moved to their middles, as the user would drag them.
  DialControls& c = h.dial->Controls();
  c.VerticalScrollBar->setSliderPosition(c.VerticalScrollBar->maximum() / 2);
  c.VerticalScrollBar->triggerAction(QAbstractSlider::SliderMove);
  c.HorizontalScrollBar->setValue(c.HorizontalScrollBar->maximum() / 2);
  QApplication::processEvents();
  h.Shot("board-4000-middle");

  const TWinHTTP* first_row = h.dial->GetBoard().FirstVisibleRow();
  ASSERT_NE(first_row, nullptr);
  // A row that is not among the pages would give 40 and fail the upper bound. The accepted rows
  // are 11 to 29 of 40, wide enough not to depend on the exact height of a row.
  const auto row_number = std::find(pages.begin(), pages.end(), first_row) - pages.begin();
  EXPECT_GT(row_number, kPages / 4);
  EXPECT_LT(row_number, kPages * 3 / 4);
  // The rows in sight start with that row, whose tiles in sight are the middle ones.
  BoardCanvas& canvas = h.dial->BoardView().Canvas();
  QAccessibleInterface* board = QAccessible::queryAccessibleInterface(&canvas);
  ASSERT_NE(board, nullptr);
  ASSERT_GE(board->childCount(), 2);
  QAccessibleInterface* row = board->child(0);
  const std::vector<QString> names = AccessibleNames(row);
  ASSERT_GE(names.size(), 2u);
  const int shift = c.HorizontalScrollBar->value();
  std::vector<QString> expected;
  for (const TWinHTTP* image : Children(*first_row)) {
    // A tile counts as in sight when part of it is, at either edge. With a shift of 150, a tile at
    // 100 that is 90 wide ends at 190 and belongs to the list.
    if (image->Left + image->Width > shift && image->Left < shift + canvas.width()) {
      expected.push_back(QString::fromStdString(image->Url));
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_GT(expected.size(), 3u);
  // Images carry no name, and the row caption lies to the left, out of sight.
  std::vector<QString> named;
  for (const QString& name : names) {
    if (!name.isEmpty()) named.push_back(name);
  }
  EXPECT_EQ(named, expected);
  // A thumbnail in sight is painted from its picture.
  const TWinHTTP* shown = nullptr;
  for (const TWinHTTP* image : Children(*first_row)) {
    // Skips a picture cut by the left edge: the pixel read below lies close to the thumbnail's
    // left side and has to be in sight.
    if (image->Left >= shift && image->ImageControl != nullptr) {
      shown = image;
      break;
    }
  }
  ASSERT_NE(shown, nullptr);
  const QRect thumbnail = h.dial->BoardView().TileRect(*shown->ImageControl);
  const std::shared_ptr<const Bitmap24> picture = shown->Thumbnail.Picture();
  ASSERT_NE(picture, nullptr);
  const QImage painted = canvas.grab().toImage();
  const Bgr expected_pixel = picture->Pixel(10, 10);
  // The same offset is used in the picture and on the screen, so the check also holds that the
  // thumbnail is painted unscaled from its corner. The margin of 2 allows for small differences in
  // colour.
  const QColor got = painted.pixelColor(thumbnail.topLeft() + QPoint(10, 10));
  EXPECT_NEAR(got.red(), expected_pixel.red, 2);
  EXPECT_NEAR(got.green(), expected_pixel.green, 2);
  EXPECT_NEAR(got.blue(), expected_pixel.blue, 2);
  h.dialogs.answers.push_back(Answer::kNo);
}

// Drives the board with mouse and key events at the tiles' painted places and checks the node each
// one reaches. The steps build on one another: the node clicked last is the one the next key acts
// on, and binned tiles are restored before the following step.
TEST(DialTest, MouseAndKeysOnPaintedTilesActOnTheirNodes) {
  DemoServer site;
  ASSERT_TRUE(site.Ok());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  AnalyseDemoGallery(c, site);
  h.dial->RefreshNow();
  QApplication::processEvents();
  TWinHTTP* root = h.dial->Tree().Root();
  ASSERT_EQ(Children(*root).size(), 1u);
  TWinHTTP* page = Children(*root)[0];
  const std::vector<TWinHTTP*> images = Children(*page);
  ASSERT_EQ(images.size(), 6u);
  Board& board = h.dial->GetBoard();
  QtBoardView& view = h.dial->BoardView();
  BoardCanvas& canvas = view.Canvas();
  const QRect row = view.TileRect(*page->Panel);
  ASSERT_FALSE(row.isEmpty());
  // Worked out at each call instead of being stored, since a refresh may move the tiles. The node
  // must have a label.
  auto label_centre = [&](const TWinHTTP& node) { return view.TileRect(*node.Label).center(); };

  // Clicks: the tile under the mouse, then the panels under it within the hold time.
  struct ClickCase {
    const char* what;
    QPoint at;
    int64_t clock_jump_ms;  // how long ago the last click seems
    TWinHTTP* current;
  };
  // The row's last line of pixels lies below every caption of its columns.
  const QPoint row_background(row.left() + 3, row.bottom());
  const QPoint board_background(row.left() + 3, row.bottom() + 20);
  // The order matters, as a case starts from the node the former one left current. Within the
  // hold, a click on the row or on the background keeps the picture just clicked; once the hold
  // has run out, the same points select the page or the root.
  const ClickCase clicks[] = {
      {"a picture's caption", label_centre(*images[3]), 0, images[3]},
      {"the row just after a picture's caption", row_background, 0, images[3]},
      {"the row once the hold is over", row_background, Board::kClickHoldMs, page},
      {"another caption", label_centre(*images[1]), 0, images[1]},
      {"the board's background", board_background, 0, images[1]},
      {"the board's background later", board_background, Board::kClickHoldMs, root},
  };
  for (const ClickCase& click : clicks) {
    SCOPED_TRACE(click.what);
    // Clicks the current node again with a time in the past. The current node stays the same, but
    // its click now looks old enough for the hold to be over, without a real wait.
    if (click.clock_jump_ms > 0) board.Click(*board.CurrentNode(), -click.clock_jump_ms);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, click.at);
    EXPECT_EQ(board.CurrentNode(), click.current);
  }

  // A key acts on the tile clicked last.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, label_centre(*images[4]));
  ASSERT_EQ(board.CurrentNode(), images[4]);
  c.PageControl1->setCurrentWidget(c.TabSheetMain);
  // The board takes no focus: the key goes where the focus was.
  h.dial->activateWindow();
  // The application reports a focused widget only while the window is active, so the focus checks
  // below depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.dial.get()));
  c.Adresse->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), c.Adresse);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(c.Adresse, &del);
  EXPECT_TRUE(images[4]->InBin);
  // The neighbours are checked because a key handled twice would bin a second node after the
  // first.
  EXPECT_FALSE(images[3]->InBin);
  EXPECT_FALSE(images[5]->InBin);
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(c.Adresse, &ins);
  EXPECT_FALSE(images[4]->InBin);
  h.dial->RefreshNow();
  // A focused button lets Delete climb to the window: it still bins one tile, not two.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, label_centre(*images[4]));
  ASSERT_EQ(board.CurrentNode(), images[4]);
  c.ButtonClone->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), c.ButtonClone);
  QKeyEvent del_on_button(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(c.ButtonClone, &del_on_button);
  EXPECT_TRUE(images[4]->InBin);
  EXPECT_FALSE(images[3]->InBin);
  EXPECT_FALSE(images[5]->InBin);
  QKeyEvent ins_on_button(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(c.ButtonClone, &ins_on_button);
  EXPECT_FALSE(images[4]->InBin);
  c.Adresse->setFocus();
  h.dial->RefreshNow();

  // The tooltip is the tile's hint; the hourglass shows over a tile being worked on.
  QHelpEvent help(QEvent::ToolTip, label_centre(*images[2]),
                  canvas.mapToGlobal(label_centre(*images[2])));
  QApplication::sendEvent(&canvas, &help);
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(images[2]->Label->hint));
  QToolTip::hideText();
  {
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    // The node's mark is changed under the lock, as a walk would do it; the canvas learns of it at
    // the refresh after the block.
    images[5]->WalkCursor = WalkMark::kHourglass;
  }
  h.dial->RefreshNow();
  auto move_to = [&](QPoint at) {
    // Sends the move straight to the canvas with no button down. The real pointer stays where it
    // is, so the canvas goes by the position in the event.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas.mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
  };
  move_to(label_centre(*images[5]));
  EXPECT_EQ(canvas.cursor().shape(), Qt::WaitCursor);
  // Leaves the mouse over images[0], which is why the next block marks that same tile.
  move_to(label_centre(*images[0]));
  EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
  // The cursor follows the tile's state without the mouse moving.
  {
    const HandOverLockHold hold(&h.dial->Lock(), [] { testing::TestQueue().RunPending(); });
    images[0]->WalkCursor = WalkMark::kHourglass;
  }
  h.dial->RefreshNow();
  QApplication::processEvents();
  EXPECT_EQ(canvas.cursor().shape(), Qt::WaitCursor);

  // The context menu names the tile under the mouse, or the root on the background.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, label_centre(*images[2]),
                         canvas.mapToGlobal(label_centre(*images[2])));
  QApplication::sendEvent(&canvas, &menu);
  EXPECT_EQ(board.ContextNode(), images[2]);
  EXPECT_TRUE(c.PopupMenuPanel->isVisible());
  // The menu is put away and the context node taken, so that the right click on the background
  // starts afresh.
  c.PopupMenuPanel->hide();
  (void)board.TakeContextNode();
  QContextMenuEvent background(QContextMenuEvent::Mouse, board_background,
                               canvas.mapToGlobal(board_background));
  QApplication::sendEvent(&canvas, &background);
  EXPECT_EQ(board.ContextNode(), root);
  c.PopupMenuPanel->hide();

  // A double click on a picture's caption loads that picture only.
  QTest::mouseDClick(&canvas, Qt::LeftButton, {}, label_centre(*images[0]));
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  EXPECT_EQ(images[0]->Colour, kStateLoaded);
  // The analysis ran without thumbnails and no storing was asked for, so a green state on another
  // picture could come only from this double click.
  for (size_t i = 1; i < images.size(); ++i) EXPECT_NE(images[i]->Colour, kStateLoaded) << i;
  EXPECT_EQ(view.TileColour(*images[0]->Label), QColor(0, 255, 0));
  h.dialogs.answers.push_back(Answer::kNo);
}

// The three links separate the two criteria: a.html passes both, b.html fails on its date, and
// BANNER/c.html has a good date but an excluded address.
TEST(DialTest, ListAnalysisKeepsTheLinksThatPassTheCriteria) {
  TestServer server([](httplib::Server& s) {
    s.Get("/list.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<a href=\"a.html\">01/06/2009</a>\n"
          "<a href=\"b.html\">02/01/2008</a>\n"
          "<a href=\"BANNER/c.html\">01/06/2009</a>\n",
          "text/html");
    });
    for (const char* path : {"/a.html", "/b.html", "/BANNER/c.html"}) {
      // The three pages exist and answer alike, so a missing one is left out by the criteria and
      // not by a failed load.
      s.Get(path, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>nothing</body></html>", "text/html");
      });
    }
  });
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  // Two lines, the first and the last date let through. 01/06/2009 lies between them, 02/01/2008
  // before them.
  c.Filtrage2->setPlainText("01/05/2009\n01/07/2009");
  // Typed in lower case while the link has BANNER in capitals, so the exclusion must ignore case.
  c.MemoExclusion->setPlainText("banner");
  c.MemoExclusion->setFocus();
  c.Adresse->setFocus();  // leaving the exclusions keeps them lower-cased and in force
  c.Adresse->setText(QString::fromStdString(server.Url("/list.html")));
  c.SpeedButtonAspirer->click();
  ASSERT_TRUE(h.WaitForWorkers());
  std::vector<std::string> kept;
  for (const TWinHTTP* page : Children(*h.dial->Tree().Root())) kept.push_back(page->Url);
  EXPECT_EQ(kept, std::vector<std::string>{server.Url("/a.html")});
  // The label must hold something other than its own name, the text it would show if nothing had
  // filled it in.
  EXPECT_FALSE(c.DateListe->text().isEmpty());
  EXPECT_NE(c.DateListe->text(), "DateListe");
  h.dialogs.answers.push_back(Answer::kNo);
}

TEST(DialTest, SaveNewAndReopenFromTheHistoryWithAPassword) {
  DemoServer site;
  DialHarness h;
  DialControls& c = h.dial->Controls();
  AnalyseDemoGallery(c, site);
  // Set before saving, so that the file is written protected with it.
  h.dial->Pass().CurrentPassword = "Secret";
  const std::string path = h.destination.File("hunt");
  h.dialogs.files.push_back(path);  // typed without extension: ".sav" is added
  ASSERT_TRUE(h.dial->FichierEnregistrerSousClick());
  EXPECT_FALSE(h.dial->Modified());
  EXPECT_TRUE(std::filesystem::exists(path + ".sav"));
  EXPECT_EQ(h.dial->History().Entries().front(), path + ".sav");
  EXPECT_EQ(h.dial->windowTitle().toStdString(), "Glanoir - " + path + ".sav");

  // The hunt was just saved, so New has nothing to ask about; the root stays and loses its
  // children.
  c.FichierNouveau->trigger();
  EXPECT_TRUE(Children(*h.dial->Tree().Root()).empty());
  // The hunt's folders are made in the folder the file names, not in the one in force.
  TempDir elsewhere;
  c.RepertoireDestination->setText(QString::fromStdString(elsewhere.Path()));
  EXPECT_EQ(h.dial->windowTitle().toStdString(), "Glanoir - Nouveau");
  EXPECT_TRUE(c.Adresse->text().isEmpty());

  // Another run has no password: reopening the protected file asks for it.
  h.dial->Pass().CurrentPassword.clear();
  // Arranged before the call, because the question comes up while the file is being opened and the
  // call cannot end without a reply.
  AnswerPasswordWhenAsked(*h.dial, "Secret");
  h.dial->FichierSeparateurClick(path + ".sav");
  EXPECT_EQ(h.dial->CurrentHuntFile(), path + ".sav");
  EXPECT_FALSE(h.dial->Modified());
  // The password given for opening becomes the current one, so a later save uses it again.
  EXPECT_EQ(h.dial->Pass().CurrentPassword, "Secret");
  EXPECT_EQ(c.Adresse->text().toStdString(), site.Url());
  const std::vector<TWinHTTP*> pages = Children(*h.dial->Tree().Root());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Children(*pages[0]).size(), 6u);
  // Reading the hunt puts back the destination stored in the file, in place of the one typed after
  // New.
  EXPECT_EQ(c.RepertoireDestination->text().toStdString(), h.destination.Path());
  EXPECT_TRUE(elsewhere.Names().empty());

  // A history entry whose file went shows the warning and changes nothing.
  std::filesystem::remove(path + ".sav");
  h.dial->FichierSeparateurClick(path + ".sav");
  ASSERT_FALSE(h.dialogs.asked.empty());
  EXPECT_EQ(h.dialogs.asked.back().text, "Fichier de chasse non trouvée");
  // The tree read earlier is still there: a missing file must be noticed before the present hunt
  // is emptied.
  EXPECT_EQ(Children(*h.dial->Tree().Root()).size(), 1u);
}

// Two windows in turn use the same registry folder: the first writes its settings when it closes,
// the second reads them as it starts. The values differ from the defaults, so a setting that was
// not stored shows up.
TEST(DialTest, SettingsAreWrittenOnCloseAndReadAtTheNextStart) {
  TempDir registry;
  {
    DialHarness h(registry.Path());
    DialControls& c = h.dial->Controls();
    c.RepertoireDestination->setText("/srv/pictures");
    c.Extensions->setCurrentText(".gif,");
    c.CheckBoxAnonymous->setChecked(true);
    c.CheckBoxMiniature->setChecked(false);
    c.EditTimeImage->setText("60");
    c.EditTimePage->setText("15");
    EXPECT_TRUE(c.EditTimePage->isEnabled());
    EXPECT_EQ(h.dial->Settings().page_timeout_seconds, 15) << "in force at once";
    c.EditMaxPage->setText("8");
    c.EditMaxImage->setText("not a number");  // the default cap stays in force
    EXPECT_EQ(h.dial->Settings().max_page_mb, 8);
    EXPECT_EQ(h.dial->Settings().max_picture_mb, 512);
    c.ProxyServer->setText("proxy.example");
    c.ProxyPort->setText("3128");
    c.ProxyPassword->setText("never stored");
    h.dialogs.answers.push_back(Answer::kNo);
    // The settings are written by the close, so a refused close would leave nothing to read back.
    ASSERT_TRUE(h.Close());
  }
  std::ifstream hive(registry.File("user.reg"));
  const std::string text((std::istreambuf_iterator<char>(hive)), std::istreambuf_iterator<char>());
  // The proxy's name proves that this is the right file and that it was written. Without it, the
  // absence of the password below would prove nothing.
  EXPECT_NE(text.find("proxy.example"), std::string::npos);
  EXPECT_EQ(text.find("never stored"), std::string::npos);

  unsetenv("TMP");
  DialHarness again(registry.Path());
  // The harness gives each window its own destination; read what the settings held.
  TDial::Options options;
  DialControls& c = again.dial->Controls();
  EXPECT_EQ(c.Extensions->currentText(), ".gif,");
  EXPECT_TRUE(c.CheckBoxAnonymous->isChecked());
  EXPECT_FALSE(c.CheckBoxMiniature->isChecked());
  EXPECT_EQ(c.EditTimeImage->text(), "60");
  EXPECT_EQ(again.dial->Settings().image_timeout_seconds, 60);
  EXPECT_EQ(again.dial->Settings().page_timeout_seconds, 15);
  EXPECT_EQ(c.EditMaxPage->text(), "8");
  // The text that was no number has not been kept: the box shows the cap that stayed in force.
  EXPECT_EQ(c.EditMaxImage->text(), "512");
  EXPECT_EQ(again.dial->Settings().max_page_mb, 8);
  EXPECT_EQ(again.dial->Settings().max_picture_mb, 512);
  EXPECT_EQ(c.ProxyServer->text(), "proxy.example");
  EXPECT_EQ(again.dial->Settings().proxy_port, 3128);
  EXPECT_TRUE(again.dial->Settings().anonymous);
  EXPECT_TRUE(c.ProxyPassword->text().isEmpty());
}

TEST(DialTest, SimultaneousDownloadsAreASpinBoxStoredAndReadBack) {
  TempDir registry;
  {
    DialHarness h(registry.Path());
    QSpinBox* spin = h.dial->Controls().SpinBoxSimultanes;
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->objectName(), "SpinBoxSimultanes");
    EXPECT_EQ(spin->value(), 4);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 16);
    EXPECT_FALSE(spin->accessibleName().isEmpty());
    // Within the range of 1 to 16 and different from the default of 4, so reading 7 back can only
    // come from the stored value.
    spin->setValue(7);
    h.dialogs.answers.push_back(Answer::kNo);
    ASSERT_TRUE(h.Close());
  }
  DialHarness again(registry.Path());
  EXPECT_EQ(again.dial->Controls().SpinBoxSimultanes->value(), 7);
}

TEST(DialTest, CloseQueryWithUnsavedChanges) {
  DialHarness h;
  struct Case {
    const char* name;
    Answer answer;
    std::string save_to;  // the Save as answer when Yes
    bool closes;
    bool error_box;
  };
  // The case that closes comes last, as the loop goes on using the same window. In the second case
  // the folder does not exist, so the save fails and an error box follows; in the third no file is
  // chosen, which is no error and shows no box.
  const Case cases[] = {
      {"cancel keeps the window", Answer::kCancel, "", false, false},
      {"yes but the save fails keeps it", Answer::kYes, "/nonexistent-folder/x.glane", false, true},
      {"yes then no file chosen keeps it, silently", Answer::kYes, "", false, false},
      {"no closes", Answer::kNo, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks look at the first question asked, so those of the former case are dropped.
    h.dialogs.asked.clear();
    // Set again for each case, so that the question comes up whatever the former one did.
    h.dial->SetModified();
    h.dialogs.answers.push_back(c.answer);
    if (!c.save_to.empty()) h.dialogs.files.push_back(c.save_to);
    EXPECT_EQ(h.Close(), c.closes);
    ASSERT_FALSE(h.dialogs.asked.empty());
    EXPECT_EQ(h.dialogs.asked[0].text, "Voulez vous les sauvegarder ?");
    EXPECT_EQ(h.dialogs.asked[0].caption, "Vous avez fait des modifications");
    const bool boxed = std::any_of(h.dialogs.asked.begin(), h.dialogs.asked.end(),
                                   [](const auto& a) { return a.kind == "message"; });
    EXPECT_EQ(boxed, c.error_box);
    if (!c.closes) {
      EXPECT_TRUE(h.dial->isVisible());
      EXPECT_TRUE(h.dial->Modified());
      // A file that was not written names nothing: not current, not in the history.
      EXPECT_EQ(h.dial->CurrentHuntFile(), "");
      EXPECT_TRUE(h.dial->History().Entries().empty());
    }
  }
}

TEST(DialTest, EveryControlHasAnAccessibleName) {
  DialHarness h;
  QTabWidget* tabs = h.dial->Controls().PageControl1;
  for (int i = 0; i < tabs->count(); ++i) {
    // A widget on a tab at the back is not visible and would be skipped below, so the tabs are
    // brought to the front in turn.
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    for (QWidget* widget : h.dial->findChildren<QWidget*>()) {
      const QString name = widget->objectName();
      // Leaves out the parts that Qt makes inside its own widgets: they have no name or one that
      // starts with "qt_".
      if (name.isEmpty() || name.startsWith("qt_") || !widget->isVisible()) continue;
      // The kinds a user works with. Memos and grids count through their scroll area base; plain
      // labels and containers are passed over.
      const bool control =
          qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
          qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractScrollArea*>(widget) ||
          qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QProgressBar*>(widget);
      if (!control) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(accessible, nullptr) << name.toStdString();
      EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << name.toStdString();
    }
  }
}

// The same key has two meanings, chosen by the focus: a check box takes it as a press, while in
// the address it minimises the window and is not typed.
TEST(DialTest, SpacePressesAFocusedBoxAndPutsTheWindowAwayElsewhere) {
  DialHarness h;
  DialControls& c = h.dial->Controls();
  h.dial->activateWindow();
  c.CheckBoxGarderMiniatures->setFocus();
  QTest::keyClick(c.CheckBoxGarderMiniatures, Qt::Key_Space);
  EXPECT_TRUE(c.CheckBoxGarderMiniatures->isChecked());
  EXPECT_FALSE(h.dial->isMinimized());
  c.Adresse->setFocus();
  QTest::keyClick(c.Adresse, Qt::Key_Space);
  EXPECT_TRUE(h.dial->isMinimized());
  EXPECT_TRUE(c.Adresse->text().isEmpty());
}

TEST(DialTest, StartsInEnglishWhenTheSettingsSaySo) {
  TempDir registry;
  {
    Registry hive(registry.File("user.reg"));
    // The second argument lets the key be made, since this registry starts out empty.
    ASSERT_TRUE(hive.OpenKey(kSettingsKey, true));
    ASSERT_TRUE(hive.WriteBool("French", false));
    ASSERT_TRUE(hive.CloseKey());
  }
  // The language is read while the window is being made, so the setting has to be written before
  // this line.
  DialHarness h(registry.Path());
  DialControls& c = h.dial->Controls();
  EXPECT_FALSE(LanguageFrench);
  EXPECT_TRUE(c.English1->isChecked());
  EXPECT_FALSE(c.Franais1->isChecked());
  EXPECT_EQ(c.PageControl1->tabText(0), "Main");
  EXPECT_EQ(c.MenuFichier->title(), "&File");
  EXPECT_EQ(c.SpeedButtonPlay->toolTip(), "Load then Analyze a normal page");
  EXPECT_EQ(c.SpeedButtonPlay->accessibleName(), "Load then Analyze a normal page");
  EXPECT_EQ(c.GridCollections->item(0, 2)->text(), "Path");
  EXPECT_EQ(c.memFree->accessibleName(), "Available memory");
  EXPECT_EQ(c.memFree->toolTip(), "Available memory");
  EXPECT_EQ(c.ProxyPassword->accessibleName(), "Proxy password");
  h.Shot("english");
  // The language is a global that outlives this window. Tests that expect French texts may run
  // later in the same process, so it is put back.
  LanguageFrench = true;
}

TEST(DialTest, PasswordArgumentReachesThePasswordForm) {
  struct Case {
    std::vector<std::string> arguments;
    std::string password;
  };
  // The option needs its dash, its exact case and a word after it; otherwise the password stays
  // empty and the start goes on.
  const Case cases[] = {
      {{"glanoir", "-password", "Clé"}, "Clé"},
      {{"glanoir", "-password"}, ""},
      {{"glanoir", "-PASSWORD", "Clé"}, ""},
      {{"glanoir", "password", "Clé"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    DialHarness h;
    // Arguments are read when a window opens, so the harness's first window is closed and another
    // opened with the case's own arguments.
    h.Close();
    h.arguments = c.arguments;
    h.Open();
    EXPECT_EQ(h.dial->Pass().CurrentPassword, c.password);
  }
}

TEST(DialTest, NoWindowWithoutTheCommandLock) {
  TempDir registry;
  // Points the settings at an empty folder of this test, since the window is made here without the
  // harness.
  setenv("GLANOIR_REGISTRY_DIR", registry.Path().c_str(), 1);
  ScriptedDialogs dialogs;
  TDial::Options options;
  options.arguments = {"glanoir"};
  options.queue = &testing::TestQueue();
  options.dialogs = &dialogs;
  options.data_folder = std::string(GLANOIR_SOURCE_DIR) + "/data";
  int makes = 0;
  options.make_lock = [&makes] {
    ++makes;
    // A null pointer is how the maker reports that there is no lock. The counter shows that it was
    // asked once and not tried again.
    return std::unique_ptr<CommandLock>();
  };
  // Counted before the attempt, because windows of other origin may exist; the comparison below
  // needs only the difference.
  const size_t windows = QApplication::topLevelWidgets().size();
  {
    const testing::ConsoleCapture console;
    // The constructor has to throw, so no window object ever exists; the reason goes to the
    // console first.
    EXPECT_THROW(TDial{options}, CommandLockMissing);
    EXPECT_EQ(console.Text(), "echec de création du mutex\n");
  }
  EXPECT_EQ(makes, 1);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no window is left behind";

  // Nothing of the failed window stays attached: the next one hunts as usual.
  DialHarness h;
  EXPECT_FALSE(h.dial->Lock().HeldByCurrentThread());
  // The tree must use this window's own lock, the same object and not one left from the failed
  // attempt.
  EXPECT_EQ(&h.dial->Tree().Lock(), &h.dial->Lock());
  MainConsole.Print("after a window that could not be made\n");
}

}  // namespace
}  // namespace glanoir
