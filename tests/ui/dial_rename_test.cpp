// The console tab of the main window: files dropped on Memo1 from the file manager (a
// text/uri-list drag, as file managers give it) are renamed with the masks, turned to lower
// case, or their sets merged; the clear button resets the masks.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "support/console.h"
#include "tests/common/tempdir.h"
#include "tests/ui/dialtestutil.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::DialHarness;
using testing::TempDir;
using Names = std::vector<std::string>;

// Drags the files onto Memo1 as a file manager would: enter, then drop, on the text
// area under the pointer. Whether the drop was taken.
bool DropFiles(TDial& dial, const Names& paths) {
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  // Both events keep a pointer to this object rather than a copy, so it has to live until the drop
  // has been delivered.
  QMimeData data;
  data.setUrls(urls);  // text/uri-list
  // A text edit is a scroll area: it gets drag and drop through its viewport, so the events go
  // there and not to Memo1 itself.
  QWidget* area = dial.Controls().Memo1->viewport();
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  // As in a real drag, a refused enter ends it: no drop is sent and the caller gets false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &drop);
  // Lets events posted by the drop run before the caller reads the console or the folder.
  QApplication::processEvents();
  return drop.isAccepted();
}

// The console's text, without the line end after its last line.
std::string Console(TDial& dial) {
  std::string text = dial.Controls().Memo1->toPlainText().toStdString();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class DialRenameTest : public ::testing::Test {
 protected:
  // harness_ is a member, so the window already exists when this body runs. The language set here
  // governs the texts produced afterwards, and the tests compare those with French strings.
  DialRenameTest() {
    LanguageFrench = true;
    DialControls& c = harness_.dial->Controls();
    c.PageControl1->setCurrentWidget(c.TabSheetConsole);
    QApplication::processEvents();
  }
  DialControls& C() { return harness_.dial->Controls(); }
  // Clears the console (and the masks) the way the user does.
  void Clear() { C().ButtonEffacerConsole->click(); }

  DialHarness harness_;
};

// The rows share one window but get a fresh folder each. A row checks both the names left on disk
// and the exact console text, so a file that the masks pass over must leave no line at all.
TEST_F(DialRenameTest, DropsRenameAsTheBoxesSay) {
  struct Row {
    // Shown when a check fails. The first row's text is also compared at the end of the loop to
    // choose the screenshot, so the two must change together.
    const char* what;
    Names files;
    const char* source;
    const char* destination;
    bool test;
    bool lower;
    Names after;          // the folder's names
    std::string console;  // "D/" stands for the folder
  };
  // Worked cases: 1, 10 and 100 are padded to three digits, giving a001, a010, a100. Mask "abc"
  // without a star turns abc1.jpg into xyz1.jpg but leaves zabc.jpg, where the text is not at the
  // start. With one star in the source and two in the destination, the message is printed once per
  // dropped file and nothing is renamed.
  const Row rows[] = {
      {"padding to the widest number",
       {"a1.jpg", "a10.jpg", "a100.jpg"},
       "*.*",
       "*.*",
       false,
       false,
       {"a001.jpg", "a010.jpg", "a100.jpg"},
       "Ancien nom=D/a1.jpg\nNouveau nom=D/a001.jpg\nok\nAncien nom=D/a10.jpg\n"
       "Nouveau nom=D/a010.jpg\nok\nAncien nom=D/a100.jpg\nNouveau nom=D/a100.jpg\nok"},
      {"case-sensitive mask",
       {"img12.jpg", "IMG12.JPG"},
       "img*.jpg",
       "photo*.jpg",
       false,
       false,
       {"IMG12.JPG", "photo12.jpg"},
       "Ancien nom=D/img12.jpg\nNouveau nom=D/photo12.jpg\nok"},
      {"no star",
       {"abc1.jpg", "zabc.jpg"},
       "abc",
       "xyz",
       false,
       false,
       {"xyz1.jpg", "zabc.jpg"},
       "Ancien nom=D/abc1.jpg\nNouveau nom=D/xyz1.jpg\nok"},
      {"too many stars",
       {"a.jpg", "b.jpg"},
       "*.jpg",
       "*_*.jpg",
       false,
       false,
       {"a.jpg", "b.jpg"},
       "trops d'* dans le masque de destination\ntrops d'* dans le masque de destination"},
      {"empty destination literal",
       {"x_y.jpg"},
       "*_*",
       "*",
       false,
       false,
       {"x_y.jpg"},
       "Ancien nom=D/x_y.jpg\nNouveau nom=D/x_y.jpg\nok"},
      {"test",
       {"a1.jpg", "a10.jpg"},
       "*.*",
       "*.*",
       true,
       false,
       {"a1.jpg", "a10.jpg"},
       "Ancien nom=D/a1.jpg\nNouveau nom=D/a01.jpg\npour test seulement\n"
       "Ancien nom=D/a10.jpg\nNouveau nom=D/a10.jpg\npour test seulement"},
      {"lower ignores test and the masks",
       {"ABC.JPG"},
       "zzz",
       "yyy",
       true,
       true,
       {"abc.jpg"},
       "ok"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    Names paths;
    for (const std::string& name : row.files) {
      testing::WriteFile(dir.File(name), name);
      paths.push_back(dir.File(name));
    }
    // Must come before the masks are set: the button puts both back to "*.*".
    Clear();
    C().MasqueSource->setText(row.source);
    C().MasqueDestination->setText(row.destination);
    C().CheckBoxTest->setChecked(row.test);
    C().CheckBoxLower->setChecked(row.lower);
    const bool modified = harness_.dial->Modified();
    ASSERT_TRUE(DropFiles(*harness_.dial, paths));
    EXPECT_EQ(dir.Names(), row.after);
    std::string console = row.console;
    // Puts the real folder in place of "D/". The position then moves past the inserted path and
    // its slash, so a folder whose own name ends in D is not matched again, which would loop
    // without end.
    for (size_t at = console.find("D/"); at != std::string::npos; at = console.find("D/", at)) {
      console.replace(at, 2, dir.Path() + "/");
      at += dir.Path().size() + 1;
    }
    EXPECT_EQ(Console(*harness_.dial), console);
    EXPECT_EQ(harness_.dial->Modified(), modified) << "a drop does not touch the hunt";
    if (std::string(row.what) == "padding to the widest number") harness_.Shot("rename_after_drop");
  }
  C().CheckBoxTest->setChecked(false);
  C().CheckBoxLower->setChecked(false);
}

TEST_F(DialRenameTest, ClearResetsTheMasks) {
  // Both masks start away from "*.*", so the checks below can tell a reset from masks that were
  // never touched.
  C().MasqueSource->setText("img*.jpg");
  C().MasqueDestination->setText("p*.jpg");
  MainConsole.Print("some line\n");
  ASSERT_FALSE(Console(*harness_.dial).empty());
  Clear();
  EXPECT_EQ(C().MasqueSource->text(), "*.*");
  EXPECT_EQ(C().MasqueDestination->text(), "*.*");
  EXPECT_EQ(Console(*harness_.dial), "");
}

// Two drops in merge mode: the first chooses the destination set, the second merges the
// sets of its files (the first of them in no collection) and ends the mode.
TEST_F(DialRenameTest, MergeAcrossTwoDrops) {
  TempDir dir;
  const std::string pictures = dir.File("pictures");
  // outside.jpg is written beside this folder, not in it, so the collection built from the folder
  // does not hold it.
  fs::create_directories(pictures);
  for (const char* name : {"a1.jpg", "a2.jpg", "b1.jpg", "c1.jpg"}) {
    testing::WriteFile(pictures + "/" + name, name);
  }
  testing::WriteFile(dir.File("outside.jpg"), "outside");
  // Nothing here hands the collection to the window, yet the drops find its sets and change them.
  // It must therefore stay alive through both drops.
  auto collec = std::make_unique<TCollec>();
  Build(*collec, pictures, "", 1);
  // Kept out of the pictures folder so that the listing at the end holds pictures only. The last
  // check looks for the index at this path.
  collec->IndexPath = dir.File("pictures.idx");
  collec->Writable = true;
  // The gap between merged numbers: the destination set ends at a2, so b1 becomes a12 and c1
  // becomes a22.
  C().EditInterval->setText("10");

  Clear();
  C().CheckBoxFusion->setChecked(true);
  EXPECT_EQ(Console(*harness_.dial),
            "Déposer ici un des fichiers de la série destination où fusionner");
  ASSERT_TRUE(DropFiles(*harness_.dial, {pictures + "/a1.jpg"}));
  EXPECT_TRUE(C().CheckBoxFusion->isChecked());

  // Empties the console so that the second drop's text stands alone. Merge mode has to survive
  // this click, or the next drop would be an ordinary rename.
  Clear();
  ASSERT_TRUE(DropFiles(*harness_.dial,
                        {dir.File("outside.jpg"), pictures + "/b1.jpg", pictures + "/c1.jpg"}));
  const std::string console = Console(*harness_.dial);
  EXPECT_NE(console.find(dir.File("outside.jpg") + " non trouvé dans les collections\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(C().CheckBoxFusion->isChecked()) << "the merge drop ends the mode";
  EXPECT_TRUE(console.ends_with("\nArrêt des fusions")) << console;
  Names names;
  for (const auto& entry : fs::directory_iterator(pictures)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives names in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"a1.jpg", "a12.jpg", "a2.jpg", "a22.jpg"}));
  ASSERT_NE(collec->FirstSet(), nullptr);
  // Two files of the destination set and two merged ones. With no stored set after it, the former
  // b and c sets are gone from the collection.
  EXPECT_EQ(collec->FirstSet()->Count(), 4U);
  EXPECT_EQ(TCollec::NextStored(collec->FirstSet()), nullptr);
  EXPECT_TRUE(fs::exists(collec->IndexPath));
}

}  // namespace
}  // namespace glanoir
