// The language the window starts in: a stored value first, the system's only without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/common/tempdir.h"
#include "window/dialsettings.h"

namespace glanoir {
namespace {

// The returned lambda owns its copy of the table, so it does not depend on the caller's map. An
// absent name gives nullopt, while a name stored with an empty value gives an empty string; the
// row with an empty LC_ALL exercises that difference.
EnvironmentLookup Environment(std::map<std::string, std::string> table) {
  return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

TEST(StartLanguage, StoredValuesBeforeTheSystemsLanguage) {
  struct Row {
    const char* name;
    // In both stores 0 means English and 1 French; nullopt means that no value is written for the
    // row.
    std::optional<int32_t> user;
    std::optional<int32_t> machine;
    std::map<std::string, std::string> env;
    bool french;
  };
  const Row rows[] = {
      {"user English beats a French system", 0, std::nullopt, {{"LANG", "fr_FR.UTF-8"}}, false},
      {"user French beats GLANOIR_LANGUAGE en", 1, 0, {{"GLANOIR_LANGUAGE", "en"}}, true},
      {"machine English beats a French system", std::nullopt, 0, {{"LC_ALL", "fr_FR"}}, false},
      {"machine French beats an English system", std::nullopt, 1, {{"LANG", "en_US"}}, true},
      {"nothing stored: English locale",
       std::nullopt,
       std::nullopt,
       {{"LANG", "en_GB.UTF-8"}},
       false},
      {"nothing stored: French locale",
       std::nullopt,
       std::nullopt,
       {{"LC_ALL", ""}, {"LANG", "fr_BE"}},
       true},
      {"nothing stored: GLANOIR_LANGUAGE en",
       std::nullopt,
       std::nullopt,
       {{"GLANOIR_LANGUAGE", "en"}, {"LANG", "fr_FR"}},
       false},
      {"nothing stored, no locale: French", std::nullopt, std::nullopt, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir dir;
    // A new directory for each row keeps the values written for one row from reaching the next.
    Registry user(dir.File("user.reg"));
    Registry machine(dir.File("machine.reg"));
    ASSERT_TRUE(user.OpenKey(kSettingsKey, true));
    if (row.user) {
      ASSERT_TRUE(user.WriteInteger("French", *row.user));
    }
    // Without a machine value the key is never created, so those rows also cover a machine
    // registry that lacks it. The user key, by contrast, is opened for every row and left open for
    // the call.
    if (row.machine) {
      ASSERT_TRUE(machine.OpenKey(kSettingsKey, true));
      ASSERT_TRUE(machine.WriteInteger("French", *row.machine));
      // Closed here so that the last check of the loop speaks only about a key that
      // ReadStartLanguage itself left open.
      ASSERT_TRUE(machine.CloseKey());
    }
    // Start from the opposite of the expected value, so that a flag left as it was fails.
    DialSettings settings;
    settings.French = !row.french;
    ReadStartLanguage(user, machine, settings, Environment(row.env));
    EXPECT_EQ(settings.French, row.french);
    EXPECT_FALSE(machine.HasOpenKey());
  }
}

}  // namespace
}  // namespace glanoir
