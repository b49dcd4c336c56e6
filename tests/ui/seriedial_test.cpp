// The set browser window on the offscreen platform, over a collection generated in a
// temporary folder: drags between windows, sets destroyed from another window, the
// painting of what is in sight.
#include "ui/seriedial.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using Names = std::vector<std::string>;

// Builds a collection of six pictures whose names form three sets, a with 2, b with 3 and c with
// 1, and opens browser windows over it. The counts expected in the tests start from these numbers.
class SerieDialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint32_t seed = 1;
    for (const char* name : {"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "b3.jpg", "c1.jpg"}) {
      collectiontest::WriteJpeg(dir_.File(name), seed++);
    }
    collec_ = std::make_unique<TCollec>();
    collec_->IndexPath = dir_.File("index.col");
    Build(*collec_, dir_.Path(), ".jpg,", 1);
    ASSERT_TRUE(WriteIndex(*collec_, nullptr));
  }
  // A window that was destroyed during the test has left a null QPointer, and deleting null does
  // nothing. The windows go here, before the members are destroyed, so none outlives the
  // collection it shows.
  void TearDown() override {
    for (QPointer<TSerieDial>& dial : dials_) delete dial.data();
  }
  // A window over the file, in sets mode on one line or as one set on one line.
  TSerieDial& Open(const std::string& file, bool sets_mode) {
    // dials_ keeps track of the window for TearDown. The returned reference is good only while the
    // window exists, so a test that expects it to vanish holds a QPointer instead.
    auto* dial = new TSerieDial(&dialogs_);
    dials_.emplace_back(dial);
    dial->resize(1200, 200);
    dial->show();
    dial->Browser().ShowFile(dir_.File(file));
    if (sets_mode) {
      dial->Browser().ShowSetsOnLines(1);
    } else {
      dial->Browser().ShowSetOnLines(1);
    }
    return *dial;
  }
  // An entry without an item is listed as "-", so the result keeps one name per image and its size
  // can be checked too.
  static Names Shown(TSerieDial& dial) {
    Names names;
    for (const BrowserImage& image : dial.Browser().Images()) {
      names.push_back(image.item != nullptr ? image.item->FileName : "-");
    }
    return names;
  }
  // The layout's coordinates serve directly as positions on the canvas. With left 10 and width 101
  // the centre is at 10 + 50 = 60. An index past the end throws.
  static QPoint CentreOf(TSerieDial& dial, size_t index) {
    const BoardRect& r = dial.Browser().Layout().images.at(index).rect;
    return {r.left + r.width / 2, r.top + r.height / 2};
  }

  collectiontest::ConsoleCapture console_;
  testing::TempDir dir_;
  std::unique_ptr<TCollec> collec_;
  ScriptedDialogs dialogs_;
  std::vector<QPointer<TSerieDial>> dials_;
};

// Drops what a drag from `from`'s image in focus carries on `to`'s image.
void DragBetween(TSerieDial& from, TSerieDial& to, QPoint at) {
  QMimeData data;
  // The data is text: the address of the source browser as a decimal number, a colon, and the
  // index of its current image, such as 94021:0. An address means something only within this
  // process, so both windows must belong to it.
  data.setData("application/x-glanoir-browser-image",
               QByteArray::number(reinterpret_cast<quintptr>(&from.Browser())) + ":" +
                   QByteArray::number(from.Browser().CurrentIndex()));
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&to.Canvas(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&to.Canvas(), &drop);
  ASSERT_TRUE(drop.isAccepted());
}

TEST_F(SerieDialTest, DragBetweenWindowsInSetsModeMergesTheSets) {
  TSerieDial& left = Open("a1.jpg", true);
  TSerieDial& right = Open("c1.jpg", true);
  // Confirms where the drop will land, since the point below is taken from the image that has the
  // focus.
  ASSERT_EQ(right.Browser().CurrentSet()->Prefix, "c");
  DragBetween(left, right, CentreOf(right, static_cast<size_t>(right.Browser().CurrentIndex())));
  QApplication::processEvents();
  // The a files now belong to c, numbered after c's greatest number; set a is gone.
  EXPECT_EQ(FindSet(*collec_, "", "a"), nullptr);
  TSerie* c = FindSet(*collec_, "", "c");
  ASSERT_NE(c, nullptr);
  // The one file of c plus the two of a.
  EXPECT_EQ(c->Count(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("a1.jpg")));
  // The left window was opened on set a. After the merge its images must refer to sets that still
  // exist.
  for (const BrowserImage& image : left.Browser().Images()) {
    EXPECT_NE(image.set, nullptr);
    EXPECT_NE(image.set->Prefix, "a");
  }
}

TEST_F(SerieDialTest, DragOfAnImageToAnotherWindowMovesItIntoItsSet) {
  TSerieDial& left = Open("b1.jpg", false);
  TSerieDial& right = Open("c1.jpg", false);
  DragBetween(left, right, CentreOf(right, 0));
  QApplication::processEvents();
  // Outside sets mode one image moves and not its whole set: b goes from 3 to 2 and c from 1 to 2,
  // and both windows show the new counts.
  EXPECT_EQ(FindSet(*collec_, "", "b")->Count(), 2u);
  EXPECT_EQ(FindSet(*collec_, "", "c")->Count(), 2u);
  EXPECT_EQ(Shown(right).size(), 2u);
  EXPECT_EQ(Shown(left).size(), 2u);
}

TEST_F(SerieDialTest, ASetDestroyedInOneWindowDisappearsFromTheOthers) {
  TSerieDial& sets = Open("b1.jpg", true);
  // This window is expected to be destroyed below, and a QPointer turns null then, where a plain
  // reference would dangle.
  QPointer<TSerieDial> images = &Open("b2.jpg", false);
  TSerieDial& other_sets = Open("a1.jpg", true);
  ASSERT_EQ(other_sets.Browser().Images().size(), 3u);  // a, b, c side by side
  // The answer must be queued before Delete() asks for confirmation.
  dialogs_.confirms.push_back(true);
  sets.Browser().Delete();  // the whole set b
  // The second round gives events queued by handlers during the first a chance to run before the
  // windows are checked.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(images.isNull());  // it showed the images of b only
  EXPECT_EQ(Shown(other_sets), (Names{"a1.jpg", "c1.jpg"}));
  // The window where the deletion was made has to move on to a remaining set.
  EXPECT_NE(sets.Browser().CurrentSet(), nullptr);
  EXPECT_NE(sets.Browser().CurrentSet()->Prefix, "b");
}

TEST_F(SerieDialTest, AnImageDeletedUnannouncedLeavesTheOtherWindow) {
  // The file is deleted below by a direct call on its item, not through a window's command, so
  // this window has to learn of it from the collection.
  TSerieDial& watching = Open("b1.jpg", false);
  (void)DeleteImage(*FindItemByPath(dir_.File("b2.jpg")));
  QApplication::processEvents();
  EXPECT_EQ(Shown(watching), (Names{"b1.jpg", "b3.jpg"}));
  (void)watching.Canvas().grab();  // paints without touching what went
}

TEST_F(SerieDialTest, PaintsOnlyWhatIsInSightAndDecodesItOffTheWindowsThread) {
  // Files m1 to m40 form one set of 40, far more than a window 1200 wide shows on one line. Their
  // seeds, 101 to 140, stay clear of the 1 to 6 used in SetUp.
  for (int i = 1; i <= 40; ++i) {
    collectiontest::WriteJpeg(dir_.File("m" + std::to_string(i) + ".jpg"), 100 + i);
  }
  // The same collection is built again so that the new files are in it before the window opens on
  // m1.jpg.
  Build(*collec_, dir_.Path(), ".jpg,", 1);
  TSerieDial& dial = Open("m1.jpg", false);
  ASSERT_EQ(dial.Browser().Images().size(), 40u);
  (void)dial.Canvas().grab();
  // Read after a grab, because grabbing forces the paint that sets this count.
  const size_t in_sight = dial.Canvas().PaintedImages();
  EXPECT_GT(in_sight, 0u);
  EXPECT_LT(in_sight, 40u);
  QElapsedTimer waited;
  waited.start();
  // Pictures may still be missing from the first paint, as they are decoded on another thread.
  // Each pass lets events run for 10 ms and paints again to refresh the count; the limit of 10
  // seconds turns a stuck decoder into a failure instead of an endless loop.
  while (dial.Canvas().PaintedReady() < in_sight && waited.elapsed() < 10000) {
    QTest::qWait(10);
    (void)dial.Canvas().grab();
  }
  EXPECT_EQ(dial.Canvas().PaintedReady(), in_sight);
  // The picture store is shared by the windows through a static method, and what it holds must
  // stay within its budget even after a set of 40.
  EXPECT_LE(TSerieDial::Pictures().HeldBytes(), TSerieDial::Pictures().Budget());
}

// Each display mode paints its pictures; GLANOIR_SCREENSHOTS names a folder for a shot of
// each.
TEST_F(SerieDialTest, EveryModePaintsItsPictures) {
  struct Row {
    const char* name;
    void (*mode)(SerieBrowser&);
    size_t images;
  };
  // The counts belong to a window of 700 by 300 that starts on b2.jpg. Set b has three images, and
  // there are three sets: on one line a single set is painted, on two lines all three are.
  const std::vector<Row> rows = {
      {"one-real-size", [](SerieBrowser& b) { b.ShowOneRealSize(); }, 1},
      {"one-zoomed", [](SerieBrowser& b) { b.ShowOneZoomed(); }, 1},
      {"auto", [](SerieBrowser& b) { b.ShowAuto(); }, 3},
      {"set-on-2-lines", [](SerieBrowser& b) { b.ShowSetOnLines(2); }, 3},
      {"sets-on-1-line", [](SerieBrowser& b) { b.ShowSetsOnLines(1); }, 1},
      {"sets-on-2-lines", [](SerieBrowser& b) { b.ShowSetsOnLines(2); }, 3},
  };
  TSerieDial& dial = Open("b2.jpg", false);
  dial.resize(700, 300);
  // The rows share one window, so each mode is entered from the state that the row before it left.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.mode(dial.Browser());
    QElapsedTimer waited;
    waited.start();
    // Painting comes before the test of the counts. Checked first, they could still be those of
    // the previous mode, already complete, and the loop would end too early.
    do {
      QTest::qWait(5);
      (void)dial.Canvas().grab();
    } while (dial.Canvas().PaintedReady() < dial.Canvas().PaintedImages() &&
             waited.elapsed() < 10000);
    EXPECT_EQ(dial.Canvas().PaintedImages(), row.images);
    EXPECT_EQ(dial.Canvas().PaintedReady(), row.images);
    if (const char* folder = getenv("GLANOIR_SCREENSHOTS")) {
      dial.grab().save(QString(folder) + "/seriedial-" + row.name + ".png");
    }
  }
}

TEST_F(SerieDialTest, MenusAndControlsInBothLanguages) {
  struct Row {
    bool french;
    const char* rename;
    const char* empty_caption;
  };
  const std::vector<Row> rows = {
      {true, "Renomme/déplace", "Sélectionnez une série"},
      {false, "Rename/Move", "Select a set"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rename);
    const bool french = LanguageFrench.load();
    LanguageFrench = row.french;
    auto dial = std::make_unique<TSerieDial>(&dialogs_);
    // The language is put back as soon as the window is made. The captions checked below must
    // therefore have been chosen in the constructor, and later tests see the old language even if
    // a check fails.
    LanguageFrench = french;
    auto* rename = dial->findChild<QAction*>("Renomme1");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->text().toStdString(), row.rename);
    // No file has been shown in this window, so its title is the one for an empty browser.
    EXPECT_EQ(dial->windowTitle().toStdString(), row.empty_caption);
    for (const char* name : {"ScrollBox1", "ScrollBox1HorzScrollBar", "MemoDebut"}) {
      auto* child = dial->findChild<QWidget*>(name);
      ASSERT_NE(child, nullptr) << name;
      EXPECT_FALSE(child->accessibleName().isEmpty()) << name;
    }
  }
}

}  // namespace
}  // namespace glanoir
