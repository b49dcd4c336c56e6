// The file drop target on a real widget: what a drop from the file manager delivers, and
// how attaching and detaching leave the widget.
#include "ui/filesdrop.h"

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/common/consolecapture.h"

namespace glanoir {
namespace {

using Names = std::vector<std::string>;

// A widget that counts the drags that reach it (those the drop target lets through).
class Surface : public QWidget {
 public:
  // Raised by dragEnterEvent alone, so a test can tell a drag that was filtered out before it
  // reached the widget from one that got through.
  int own_drags = 0;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    ++own_drags;
    // Refusing keeps isAccepted() false, so DropOn stops after the enter and returns false for a
    // drag that the drop target left alone.
    event->ignore();
  }
};

std::unique_ptr<QMimeData> UriList(const QByteArray& text) {
  auto data = std::make_unique<QMimeData>();
  data->setData("text/uri-list", text);
  return data;
}

// Sends enter then drop, as a drag from another program would; whether the drop was taken.
bool DropOn(QWidget& widget, const QMimeData& data, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &enter);
  // A refused enter ends the drag here and no drop event is sent, as a real drag cannot be dropped
  // on a widget that said no.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &drop);
  return drop.isAccepted();
}

class FilesDropTest : public ::testing::Test {
 protected:
  FilesDropTest() {
    surface_.resize(200, 100);
    // The counter goes up once per call, not once per file, so one call for three files can be
    // told from three calls. The names are copied into seen_ during the call.
    drop_.OnDrop = [this](TFilesDrop& sender) {
      ++drops_;
      seen_ = sender.Files();
    };
  }
  Surface surface_;
  // Declared after surface_ and therefore destroyed before it: the widget is still alive when the
  // target goes.
  TFilesDrop drop_{nullptr};
  int drops_ = 0;
  Names seen_;
};

TEST_F(FilesDropTest, SeveralFilesInOrderAndOneCall) {
  drop_.SetDropControl(&surface_);
  drop_.SetEnableDrop(true);
  // The names are not in alphabetical order, so a sorted result would fail, and the %20 in the
  // second one must come out as a space: /p/a b.jpg.
  const auto data = UriList("file:///p/b.jpg\r\nfile:///p/a%20b.jpg\r\nfile:///p/c.jpg\r\n");
  ASSERT_TRUE(DropOn(surface_, *data, QPoint(30, 40)));
  EXPECT_EQ(drops_, 1);
  EXPECT_EQ(seen_, (Names{"/p/b.jpg", "/p/a b.jpg", "/p/c.jpg"}));
  EXPECT_EQ(drop_.FileCount(), 3);
  EXPECT_EQ(drop_.DropPoint(), QPoint(30, 40));
}

TEST_F(FilesDropTest, AttachingTheSameControlTwiceHooksItOnce) {
  drop_.SetDropControl(&surface_);
  // If this second call added a hook of its own, the single drop below would raise drops_ to 2.
  drop_.SetDropControl(&surface_);
  drop_.SetEnableDrop(true);
  const auto data = UriList("file:///p/a.jpg\r\n");
  ASSERT_TRUE(DropOn(surface_, *data, QPoint(1, 1)));
  EXPECT_EQ(drops_, 1);
}

TEST_F(FilesDropTest, OtherAddressesAreToldAndLeftOut) {
  // The capture has to stand before the drop to catch its message, and its language fixes the
  // wording compared below.
  testing::ConsoleCapture console(testing::ConsoleCapture::Language::kEnglish);
  drop_.SetDropControl(&surface_);
  drop_.SetEnableDrop(true);
  const auto data = UriList("https://h/x.jpg\r\nfile:///p/a.jpg\r\n");
  ASSERT_TRUE(DropOn(surface_, *data, QPoint(1, 1)));
  EXPECT_EQ(seen_, (Names{"/p/a.jpg"}));
  EXPECT_EQ(console.Text(), "https://h/x.jpg ignored: only local files are accepted\n");
}

TEST_F(FilesDropTest, DragsWithoutFilesReachTheWidget) {
  drop_.SetDropControl(&surface_);
  drop_.SetEnableDrop(true);
  QMimeData text;
  text.setText("hello");
  EXPECT_FALSE(DropOn(surface_, text, QPoint(1, 1)));
  // A count of 1 shows that the target passed the text drag on instead of swallowing it; the false
  // result above is then Surface's own refusal.
  EXPECT_EQ(surface_.own_drags, 1);
  EXPECT_EQ(drops_, 0);
}

TEST_F(FilesDropTest, DisabledOrDetachedTakesNothing) {
  struct Row {
    const char* what;
    bool attach;
    bool enable;
    bool detach_after;
  };
  // Attaching and enabling are both needed. The third row first has both and then loses the
  // widget, so it also checks that detaching takes acceptDrops back.
  const std::vector<Row> rows = {
      {"attached, not enabled", true, false, false},
      {"enabled, never attached", false, true, false},
      {"enabled, then detached", true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Surface surface;
    TFilesDrop drop(nullptr);
    int calls = 0;
    drop.OnDrop = [&calls](TFilesDrop&) { ++calls; };
    if (row.attach) drop.SetDropControl(&surface);
    drop.SetEnableDrop(row.enable);
    if (row.detach_after) drop.SetDropControl(nullptr);
    const auto data = UriList("file:///p/a.jpg\r\n");
    EXPECT_FALSE(DropOn(surface, *data, QPoint(1, 1)));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(surface.acceptDrops());
  }
}

TEST_F(FilesDropTest, ControlGoneBeforeTheTarget) {
  auto surface = std::make_unique<Surface>();
  drop_.SetDropControl(surface.get());
  drop_.SetEnableDrop(true);
  // The widget dies first here, the reverse of the fixture's order. The target has to notice and
  // report nullptr instead of keeping the old address.
  surface.reset();
  EXPECT_EQ(drop_.DropControl(), nullptr);
  drop_.SetDropControl(nullptr);  // nothing left to give back, and no crash
}

}  // namespace
}  // namespace glanoir
