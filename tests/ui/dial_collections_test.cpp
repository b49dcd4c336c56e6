// The collection commands in the main window on the offscreen platform: the grid's
// buttons and popup through their actions, "Trouver exacte" from the board's submenu on a
// hunt of stored pictures, and Stop ending a collection being built.
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/serie.h"
#include "engine/colours.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/lockhandover.h"
#include "tests/collections/collections_testutil.h"
#include "tests/ui/dialtestutil.h"
#include "ui/cordial.h"
#include "ui/seriedial.h"
#include "window/collectioncommands.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::WriteJpeg;
using testing::DialHarness;
using testing::TempDir;
using testing::WaitUntil;

std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item != nullptr ? item->text().toStdString() : std::string();
}

// A collection of `name` in `dir`, built and indexed (with signatures), closed again.
std::string IndexedCollection(const TempDir& dir, const std::string& name,
                              const std::vector<std::pair<std::string, uint32_t>>& files) {
  for (const auto& [file, seed] : files) {
    fs::create_directories(fs::path(dir.File(name + "/" + file)).parent_path());
    WriteJpeg(dir.File(name + "/" + file), seed);
  }
  TCollec collec;
  ComputeSignatures(collec, nullptr);
  Build(collec, dir.File(name), ".jpg,", 1);
  const std::string index = dir.File(name + ".idx");
  EXPECT_TRUE(WriteIndexAs(collec, index));
  return index;
}

class DialCollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GLANOIR_LANGUAGE", "fr", 1);
    harness_ = std::make_unique<DialHarness>();
  }
  void TearDown() override {
    harness_.reset();
    // The rows' collections are not destroyed at exit: close them here.
    while (Collections.First() != nullptr) delete static_cast<TCollec*>(Collections.First());
  }
  TDial& Dial() { return *harness_->dial; }
  QTableWidget* Grid() { return Dial().Controls().GridCollections; }
  void Add(const std::string& index) {
    harness_->dialogs.files.push_back(index);
    Dial().Controls().ButtonAjouter->click();
  }

  TempDir dir_;
  std::unique_ptr<DialHarness> harness_;
};

TEST_F(DialCollectionsTest, FindExactGreysTheCopiesAndFilesTheRestWithTheIndexWritten) {
  const std::string index =
      IndexedCollection(dir_, "coll", {{"sea/sea10.jpg", 1}, {"sea/sea20.jpg", 2}});
  Add(index);
  ASSERT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(Cell(Grid(), 1, 1), index);
  EXPECT_EQ(Cell(Grid(), 1, 2), dir_.File("coll"));

  TWinHTTP* copy = nullptr;
  TWinHTTP* fresh = nullptr;
  {
    const HandOverLockHold hold(&Dial().Lock(), [] {});
    TWinHTTP* page = TWinHTTP::Create(*Dial().Tree().Root(), 0, "", true, "", "http://a.test/g");
    copy = TWinHTTP::Create(*page, 0, "", false, "", "http://a.test/shore1.jpg");
    fresh = TWinHTTP::Create(*page, 0, "", false, "", "http://a.test/shore2.jpg");
    for (TWinHTTP* node : {copy, fresh}) node->Colour = kStateLoaded;
    WriteJpeg(copy->LocalPath(), 1);
    WriteJpeg(fresh->LocalPath(), 9);
  }
  const std::string copy_file = copy->LocalPath();
  // A right-click on the board's background: the whole hunt.
  Dial().GetBoard().SetContextNode(Dial().Tree().Root());
  Dial().Controls().Collectionner1->trigger();

  EXPECT_FALSE(fs::exists(copy_file));
  EXPECT_EQ(copy->Colour, kStateCopy);
  EXPECT_EQ(copy->Url, dir_.File("coll/sea/sea10.jpg"));
  EXPECT_EQ(fresh->Colour, kStateMoved);
  EXPECT_EQ(fresh->Url, dir_.File("coll/sea/sea30.jpg"));
  EXPECT_TRUE(Dial().Modified());
  EXPECT_EQ(Dial().GetBoard().ContextNode(), nullptr) << "the command takes the popup node";
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, index));
  EXPECT_EQ(reread.ItemCount(), 3u);
  EXPECT_NE(Dial().Controls().Memo1->toPlainText().toStdString().find("fin de vérification"),
            std::string::npos);
  harness_->Shot("collections_find_exact");
}

TEST_F(DialCollectionsTest, GridPopupCommands) {
  const std::string first = IndexedCollection(dir_, "one", {{"a/a1.jpg", 1}, {"a/a2.jpg", 1}});
  const std::string second = IndexedCollection(dir_, "two", {{"b/b1.jpg", 5}});
  Add(first);
  Add(second);
  ASSERT_EQ(Grid()->rowCount(), 3);
  Dial().Controls().PageControl1->setCurrentWidget(Dial().Controls().TabSheetCollection);
  harness_->Shot("collections_grid");

  Grid()->setCurrentCell(1, 1);
  Dial().Controls().Vrifie1->trigger();
  EXPECT_EQ(FindCollectionByIndex(first)->ItemCount(), 1u) << "the copy within the set goes";
  EXPECT_EQ(Dial().Controls().PageControl1->currentWidget(), Dial().Controls().TabSheetConsole);

  Dial().Controls().Renumrote1->trigger();
  EXPECT_TRUE(fs::exists(dir_.File("one/a/a10.jpg")));

  // "Ouvrir la collection": a set browser on the first item, sets on 4 lines.
  Dial().Controls().Ouvrirunrpertoire1->trigger();
  TSerieDial* browser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<TSerieDial*>(w); b != nullptr && b->isVisible()) browser = b;
  }
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->Browser().CurrentPath(), dir_.File("one/a/a10.jpg"));
  EXPECT_TRUE(browser->Browser().Display().sets_mode);
  // Its "Correlation" opens the main window's correlation window on that item.
  auto* correlation = browser->ImageMenu()->findChild<QAction*>("Correlationimage1");
  ASSERT_NE(correlation, nullptr);
  correlation->trigger();
  TCorDial& cor = Dial().CorrelationWindow();
  EXPECT_TRUE(cor.isVisible());
  EXPECT_EQ(cor.Search().Pane(CorSide::kLeft).path, dir_.File("one/a/a10.jpg"));
  cor.close();
  browser->close();

  // Remove: the row goes, the collection closes, its files stay.
  Grid()->setCurrentCell(1, 1);
  Dial().Controls().Delete2->trigger();
  ASSERT_EQ(Grid()->rowCount(), 2);
  EXPECT_EQ(Cell(Grid(), 1, 1), second);
  EXPECT_EQ(FindCollectionByIndex(first), nullptr);
  EXPECT_TRUE(fs::exists(dir_.File("one/a/a10.jpg")));
}

TEST_F(DialCollectionsTest, StopEndsALongBuildAndNoRowIsAdded) {
  fs::create_directories(dir_.File("big"));
  for (int k = 0; k < 600; ++k) WriteJpeg(dir_.File("big/p" + std::to_string(k) + ".jpg"), k);
  harness_->dialogs.files = {dir_.File("big"), dir_.File("big.idx")};
  harness_->dialogs.answers = {Answer::kYes};
  Dial().Controls().ButtonNew->click();
  ASSERT_TRUE(Dial().CollectionCmds().JobRunning());
  EXPECT_TRUE(WaitUntil([&] { return Dial().JobLine().startsWith("Construction"); }));
  harness_->Shot("collections_building");
  Dial().Controls().SpeedButtonStop->click();
  EXPECT_TRUE(WaitUntil([&] { return !Dial().CollectionCmds().JobRunning(); }));
  EXPECT_TRUE(WaitUntil([&] { return Dial().JobLine().isEmpty(); }));
  EXPECT_EQ(Grid()->rowCount(), 1);
  EXPECT_FALSE(fs::exists(dir_.File("big.idx")));
  EXPECT_EQ(harness_->dialogs.files.size(), 1u) << "no index name is asked for";
}

// A verification lets the window paint and shows its line in the status bar, holds the
// user's other input back, and Stop (a real click) ends it before its next set.
TEST_F(DialCollectionsTest, AVerificationHoldsInputBackAndStopEndsIt) {
  std::vector<std::pair<std::string, uint32_t>> files;
  for (uint32_t set = 0; set < 30; ++set) {
    const std::string folder = "s" + std::to_string(100 + set);
    files.push_back({folder + "/p1.jpg", 10 + set});
    files.push_back({folder + "/p2.jpg", 10 + set});  // a copy
  }
  const std::string index = IndexedCollection(dir_, "coll", files);
  Add(index);
  ASSERT_EQ(Grid()->rowCount(), 2);
  Grid()->setCurrentCell(1, 0);
  DialControls& c = Dial().Controls();
  const size_t asked = harness_->dialogs.asked.size();
  std::string line_seen;
  // Clicks as the user makes them: on the window, which hands them to the widget under
  // the pointer.
  const auto click_on = [&](QWidget* widget) {
    QWindow* window = Dial().windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(&Dial(), widget->rect().center()));
  };
  QTimer::singleShot(0, [&] {
    line_seen = Dial().JobLine().toStdString();
    QApplication::processEvents();  // the status bar lays its new line out
    harness_->Shot("collections_verifying");
    c.PageControl1->setCurrentWidget(c.TabSheetCollection);
    QApplication::processEvents();
    click_on(c.ButtonAjouter);  // held back: no file dialog
    c.PageControl1->setCurrentWidget(c.TabSheetMain);
    QApplication::processEvents();
    click_on(c.SpeedButtonStop);
  });
  c.Vrifie1->trigger();
  EXPECT_EQ(line_seen.rfind("Vérification ", 0), 0u) << line_seen;
  EXPECT_EQ(harness_->dialogs.asked.size(), asked) << "the other button's click was held back";
  TCollec* collec = Dial().CollectionCmds().CollectionOfRow(1);
  ASSERT_NE(collec, nullptr);
  EXPECT_GT(collec->ItemCount(), 30u) << "stopped before every set was verified";
  EXPECT_FALSE(Dial().CollectionCmds().LongWorkRunning());
  EXPECT_TRUE(Dial().JobLine().isEmpty());
  // Input flows again once it ended.
  QTest::mouseClick(c.ButtonAjouter, Qt::LeftButton);
  EXPECT_EQ(harness_->dialogs.asked.size(), asked + 1);
}

}  // namespace
}  // namespace glanoir
