// A first hunt as a new user makes it: an empty home folder, the settings the window
// starts with, the demo gallery from the Help menu, then the toolbar's play and store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolButton>
#include <filesystem>
#include <optional>
#include <string>

#include "demo/demoserver.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "tests/common/consolecapture.h"
#include "tests/platform/testserver.h"
#include "tests/ui/dialtestutil.h"
#include "ui/dialcontrols.h"

namespace glanoir {
namespace {

using testing::DialHarness;
using testing::TempDir;
namespace fs = std::filesystem;

// HOME set for the life of the object.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    if (const char* old = getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(DialFirstHuntTest, TheDemoGalleryIsHuntedIntoTheDefaultFolderOfAnEmptyHome) {
  const TempDir home;
  const ScopedHome scoped(home.Path());
  const TempDir registry;
  DialHarness h(registry.Path());
  DialControls& c = h.dial->Controls();
  // The harness points the window at a folder of its own; a new user has the default.
  const std::string destination = home.Path() + "/Pictures/Glanoir";
  c.RepertoireDestination->setText(QString::fromStdString(destination));
  ASSERT_FALSE(fs::exists(home.Path() + "/Pictures"));

  c.Dmo1->trigger();
  ASSERT_FALSE(c.Adresse->text().isEmpty());
  c.SpeedButtonPlay->click();
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  h.dial->RefreshNow();
  c.SpeedButtonRecord->click();
  h.dial->RefreshNow();
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  h.Shot("first-hunt-stored");

  size_t pictures = 0;
  ASSERT_TRUE(fs::is_directory(destination + "/000"));
  for (const auto& entry : fs::directory_iterator(destination + "/000")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") ++pictures;
  }
  EXPECT_GE(pictures, 1u);
}

// The list and site commands on an address where nothing listens say why, as the page
// command does: on the console and in the status bar.
TEST(DialFirstHuntTest, AListOrASiteOnARefusedAddressSaysWhy) {
  std::string refused;
  {
    TestServer closed([](httplib::Server&) {});
    refused = closed.Url("/list.html");
  }  // nothing listens there any more
  DialHarness h;
  testing::ConsoleCapture console;  // after the window, which attaches the console to itself
  DialControls& c = h.dial->Controls();
  QStatusBar* bar = h.dial->statusBar();
  struct Case {
    const char* what;
    QToolButton* DialControls::*button;
  };
  const Case cases[] = {
      {"list", &DialControls::SpeedButtonAspirer},
      {"site", &DialControls::SpeedButtonAspirer2},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    bar->clearMessage();
    c.Adresse->setText(QString::fromStdString(refused));
    (c.*one.button)->click();
    ASSERT_TRUE(testing::WaitUntil([&] { return !bar->currentMessage().isEmpty(); }));
    const std::string shown = bar->currentMessage().toStdString();
    EXPECT_EQ(shown, LanguageFrench ? "chargement impossible de " + refused + " : connexion refusée"
                                    : "cannot load " + refused + ": connection refused");
    EXPECT_NE(console.Red().find(shown + "\n"), std::string::npos) << console.Red();
    ASSERT_TRUE(h.WaitForWorkers());
  }
}

// "Prefixer" on a page asks for a prefix and gives it to the page and every node below it;
// cancelling the box changes nothing.
TEST(DialFirstHuntTest, PrefixingAPageNamesTheFilesItsPicturesAreStoredUnder) {
  DemoServer site;
  ASSERT_TRUE(site.Ok());
  DialHarness h;
  DialControls& c = h.dial->Controls();
  c.CheckBoxChargerMiniatures->setChecked(false);
  c.Adresse->setText(QString::fromStdString(site.Url()));
  c.SpeedButtonPlay->click();
  TWinHTTP* page = h.dial->Tree().Root()->FirstChild();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->FirstChild(), nullptr);

  h.dialogs.texts.push_back(std::nullopt);  // cancelled
  h.dial->GetBoard().SetContextNode(page);
  c.Prefixer1->trigger();
  EXPECT_TRUE(page->FirstChild()->FilePrefix.empty());

  h.dialogs.texts.push_back(std::string("sea_"));
  h.dial->GetBoard().SetContextNode(page);
  c.Prefixer1->trigger();
  ASSERT_EQ(h.dialogs.asked.back().kind, "text");
  EXPECT_EQ(h.dialogs.asked.back().caption, "Choisisser un préfixe");
  EXPECT_EQ(h.dialogs.asked.back().text, "Prefixe=");
  EXPECT_EQ(page->FilePrefix, "sea_");
  for (TWinHTTP* image = page->FirstChild(); image != nullptr; image = image->NextSibling()) {
    EXPECT_EQ(image->FilePrefix, "sea_") << image->Url;
  }
  c.SpeedButtonRecord->click();
  ASSERT_TRUE(h.WaitForWorkers());
  h.dial->RefreshNow();
  bool prefixed = false;
  for (const auto& entry : fs::directory_iterator(h.destination.Path() + "/000")) {
    if (entry.path().filename().string().rfind("sea_", 0) == 0) prefixed = true;
  }
  EXPECT_TRUE(prefixed) << "a stored picture takes the prefix";
}

}  // namespace
}  // namespace glanoir
