/*
 * Drives the correlation dialog by clicking its buttons, over collections of real JPEG files in a
 * temporary folder. A search runs inside the click until it pauses on a pair or ends, so its state
 * is checked right after; pictures arrive later and are waited for. Results are checked in the
 * widgets, in the files on disk and in the index read back into a fresh collection.
 */
#include "ui/cordial.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"
#include "tests/ui/dialtestutil.h"

namespace glanoir {
namespace {

using testing::TempDir;
using testing::WaitUntil;

// A collection of real JPEG files, signatures computed from them. Each entry is a file
// name and the seed of its picture; equal seeds give the same picture.
std::unique_ptr<TCollec> JpegCollection(
    const TempDir& dir, const std::vector<std::pair<std::string, uint32_t>>& files) {
  const std::string root = dir.File("root");
  std::filesystem::create_directories(root);
  auto collec = std::make_unique<TCollec>();
  collec->Root = root;
  collec->IndexPath = dir.File("index.col");
  for (const auto& [name, seed] : files) {
    collectiontest::WriteJpeg(root + "/" + name, seed);
    (void)AddFile(*collec, "", name,
                  static_cast<int32_t>(std::filesystem::file_size(root + "/" + name)), nullptr);
  }
  // Run after the loop, when every file is in the collection.
  ComputeSignatures(*collec, nullptr);
  ComputeWritable(*collec);
  return collec;
}

// Looks a widget up by object name and type; both must match. It returns a value, so it cannot use
// `ASSERT_NE`: a miss is recorded under its name and null is returned.
template <class W>
W* Find(TCorDial& dial, const char* name) {
  W* widget = dial.findChild<W*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Without the environment variable nothing is drawn or saved, and a failed save does not fail the
// test.
void Shot(QWidget& window, const char* name) {
  const char* folder = getenv("GLANOIR_SCREENSHOTS");
  if (folder == nullptr) return;
  window.grab().save(QDir(folder).filePath(QString(name) + ".png"));
}

// Both pictures and both size labels must be there, since they are filled after the click has
// returned. False means the wait ran out.
bool PicturesShown(TCorDial& dial) {
  return WaitUntil([&] {
    return Find<CorImage>(dial, "ImageLeft")->HasPicture() &&
           Find<CorImage>(dial, "ImageRight")->HasPicture() &&
           !Find<QLabel>(dial, "Taille1")->text().isEmpty() &&
           !Find<QLabel>(dial, "Taille2")->text().isEmpty();
  });
}

TEST(CorDialTest, OneSetPausesOnTheSimilarPairShowsBothPicturesAndDeletesTheProposedOne) {
  TempDir dir;
  // a1 and a3 are one picture; the left one is proposed (equal sizes).
  auto collec = JpegCollection(dir, {{"a1.jpg", 5}, {"a2.jpg", 6}, {"a3.jpg", 5}});
  // Declared after the collection, so it is destroyed first: the dialog is handed a plain pointer
  // to an object the test owns.
  TCorDial dial;
  dial.show();
  dial.OpenCollection(collec.get());
  EXPECT_EQ(dial.windowTitle().toStdString(), "Corrélation " + collec->Root);
  Find<QPushButton>(dial, "ButtonSerie")->click();
  ASSERT_TRUE(dial.Search().Paused());
  EXPECT_TRUE(Find<QPushButton>(dial, "ButtonSerieNext")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(dial, "ButtonSup1")->isVisible());
  EXPECT_TRUE(Find<QPushButton>(dial, "ButtonSup2")->isVisible());
  EXPECT_EQ(Find<QLabel>(dial, "Resultat")->text(), "  1.00");
  EXPECT_TRUE(Find<QWidget>(dial, "PanelLeftBottom")->property("proposed").toBool());
  EXPECT_FALSE(Find<QWidget>(dial, "PanelRightBottom")->property("proposed").toBool());
  EXPECT_EQ(Find<QLabel>(dial, "File1")->text().toStdString(), collec->Root + "/a1.jpg");
  EXPECT_EQ(Find<QLabel>(dial, "File2")->text().toStdString(), collec->Root + "/a3.jpg");
  ASSERT_TRUE(PicturesShown(dial));
  // Height and width are those of the written picture, and S is the size of the file in bytes.
  const std::string size =
      "H=48,W=64,S=" + std::to_string(std::filesystem::file_size(collec->Root + "/a1.jpg"));
  EXPECT_EQ(Find<QLabel>(dial, "Taille1")->text().toStdString(), size);
  Shot(dial, "cordial_paused");

  // "Calcul" on the pair shown.
  Find<QPushButton>(dial, "ButtonCorrelation")->click();
  // The signs are layout, not a sum: one overall figure, then three partial ones, each 1.00 for
  // equal pictures.
  EXPECT_EQ(Find<QLabel>(dial, "Resultat")->text(), "  1.00=  1.00+  1.00+  1.00");

  // Deleting the left image goes on to the end: no other pair is alike.
  Find<QPushButton>(dial, "ButtonSup1")->click();
  EXPECT_FALSE(std::filesystem::exists(collec->Root + "/a1.jpg"));
  EXPECT_FALSE(Find<QPushButton>(dial, "ButtonSerieNext")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(dial, "ButtonSup1")->isVisible());
  // Reading the index file into a new collection shows that the deletion reached the disk: three
  // items less one.
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
  EXPECT_EQ(reread.ItemCount(), 2u);
}

// Sets a and c hold the same picture, b another one. The fusion empties a into c, where its file
// becomes c11.jpg beside c1.jpg, and leaves two sets, b and c.
TEST(CorDialTest, SearchFusionsMergesTheSetsOfTheSamePicture) {
  TempDir dir;
  auto collec = JpegCollection(dir, {{"a1.jpg", 5}, {"b1.jpg", 6}, {"c1.jpg", 5}});
  TCorDial dial;
  dial.interval = [] { return 10; };
  dial.SetEnglishCaptions();
  dial.show();
  dial.OpenCollection(collec.get());
  Find<QPushButton>(dial, "ButtonCollection")->click();
  EXPECT_FALSE(dial.Running());
  EXPECT_FALSE(Find<QPushButton>(dial, "ButtonSerieNext")->isEnabled());
  EXPECT_EQ(FindSet(*collec, "", "a"), nullptr);
  TSerie* c = FindSet(*collec, "", "c");
  // Asserted, because the next line follows the pointer.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Count(), 2u);
  EXPECT_TRUE(std::filesystem::exists(collec->Root + "/c11.jpg"));
  EXPECT_FALSE(dial.Search().Modified());  // written when the search ended
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, collec->IndexPath));
  EXPECT_EQ(reread.Count(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return Find<CorImage>(dial, "ImageLeft")->HasPicture(); }));
  Shot(dial, "cordial_english_after_fusion");
}

// French is what a new dialog shows; `SetEnglishCaptions` replaces it. Each language gets its own
// dialog, so no caption is left over from the other.
TEST(CorDialTest, EveryControlHasAnAccessibleNameAndTheCaptionsOfItsLanguage) {
  struct Case {
    bool english;
    std::vector<std::pair<const char*, const char*>> captions;
  };
  // Captions are compared letter for letter: a change in the dialog needs the same change here.
  const Case cases[] = {
      {false,
       {{"ButtonCorrelation", "Calcul"},
        {"ButtonCollection", "Chercher des fusions"},
        {"ButtonSeries", "Serie par serie"},
        {"ButtonSerie", "1 Serie"},
        {"ButtonSerieNext", "Suivant"},
        {"Button2", "Stop"},
        {"LabelSeuil", "Seuil"},
        {"LabelHauteur", "Hauteur:"},
        {"LabelLargeur", "Largeur:"}}},
      {true,
       {{"ButtonCorrelation", "Compute"},
        {"ButtonCollection", "Search fusions"},
        {"ButtonSeries", "Set per Set"},
        {"ButtonSerie", "1 set"},
        {"ButtonSerieNext", "Next"},
        {"Button2", "Stop"},
        {"LabelSeuil", "Thresold"},
        {"LabelHauteur", "High"},
        {"LabelLargeur", "Width"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    TCorDial dial;
    if (c.english) dial.SetEnglishCaptions();
    for (const auto& [name, caption] : c.captions) {
      QWidget* w = Find<QWidget>(dial, name);
      // Read as a property, so that buttons and labels go through one lookup as plain widgets.
      const QString text = w->property("text").toString();
      EXPECT_EQ(text.toStdString(), caption) << name;
    }
    EXPECT_EQ(Find<QLineEdit>(dial, "EditSeuil")->text(), "90");
    EXPECT_FALSE(Find<QPushButton>(dial, "ButtonSerieNext")->isEnabled());
    // Walks every widget below the dialog, nested ones included, so a control added later without
    // an accessible name fails here too. Labels and panels are passed over.
    for (QWidget* w : dial.findChildren<QWidget*>()) {
      const bool control = qobject_cast<QPushButton*>(w) != nullptr ||
                           qobject_cast<QLineEdit*>(w) != nullptr ||
                           qobject_cast<QProgressBar*>(w) != nullptr ||
                           qobject_cast<CorImage*>(w) != nullptr || w->inherits("QToolButton");
      if (control) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
      }
    }
    // An action is not a widget, so the walk above does not reach it.
    auto* indexed = dial.findChild<QAction*>("Collectionindexe1");
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->text().toStdString(),
              c.english ? "Indexed collection" : "Collection indexée");
  }
}

// The collection goes away while a search is paused and has changes. The dialog must let go of it,
// and neither going on nor closing may write its index again.
TEST(CorDialTest, ACollectionDestroyedElsewhereEmptiesThePanesAndIsNeverWritten) {
  TempDir dir;
  auto collec = JpegCollection(dir, {{"a1.jpg", 5}, {"a2.jpg", 5}, {"a3.jpg", 5}});
  TCorDial dial;
  dial.show();
  dial.OpenCollection(collec.get());
  Find<QPushButton>(dial, "ButtonSerie")->click();
  ASSERT_TRUE(dial.Search().Paused());
  Find<QPushButton>(dial, "ButtonSup2")->click();  // modified; pauses again on a1/a3
  ASSERT_TRUE(dial.Search().Paused());
  // With the index gone beforehand, any later write would bring the file back and be seen by the
  // last check.
  std::filesystem::remove(collec->IndexPath);
  collec.reset();
  // The panes are not checked at once: the dialog may empty them on a later turn of the event
  // loop.
  ASSERT_TRUE(WaitUntil([&] { return Find<QLabel>(dial, "File1")->text().isEmpty(); }));
  EXPECT_FALSE(Find<QPushButton>(dial, "ButtonSup1")->isVisible());
  Find<QPushButton>(dial, "ButtonSerieNext")->click();
  dial.close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("index.col")));
}

}  // namespace
}  // namespace glanoir
