// A first hunt as a new user makes it: an empty home folder, the settings the window
// starts with, the demo gallery from the Help menu, then the toolbar's play and store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace glanoir
