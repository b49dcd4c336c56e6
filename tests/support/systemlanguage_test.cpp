/*
 * Checks the choice between French and English from environment variables. A non-empty
 * GLANOIR_LANGUAGE decides alone; otherwise the first non-empty one of LC_ALL, LC_MESSAGES and
 * LANG does, and with none of them set the answer is French. Each table row becomes a lookup
 * function handed to DecideSystemLanguage and SystemIsFrench, which must agree, so the test sets
 * no process variable.
 */
#include "support/systemlanguage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace glanoir {
namespace {

// An environment of exactly these variables.
EnvironmentLookup EnvironmentOf(std::map<std::string, std::string> vars) {
  // The function owns the map and keeps empty apart from absent, so the rows can show that both
  // are treated as unset.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    const auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SystemLanguage, ChoiceThenLocaleThenFrench) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    bool french;
    bool unknown_choice;
  };
  // Letter case counts for locales but not for the explicit choice: "FR_fr" is not French, while
  // "Fr" as a choice is. An unknown choice does not fall back to the locale: "de" over LANG fr_FR
  // gives English and the flag. A choice must be a bare language code, so "fr_FR" is flagged
  // although it is a good locale name.
  const Row rows[] = {
      {"nothing set: the window's default", {}, true, false},
      {"every variable empty counts as unset",
       {{"GLANOIR_LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}},
       true,
       false},
      {"LANG French", {{"LANG", "fr_FR.UTF-8"}}, true, false},
      {"LANG bare fr", {{"LANG", "fr"}}, true, false},
      {"LANG Canadian French", {{"LANG", "fr_CA"}}, true, false},
      {"LANG German", {{"LANG", "de_DE.UTF-8"}}, false, false},
      {"LANG C", {{"LANG", "C"}}, false, false},
      {"LANG POSIX", {{"LANG", "POSIX"}}, false, false},
      {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}, false, false},
      {"upper-case FR is not a French locale name", {{"LANG", "FR_fr"}}, false, false},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "en_GB"}, {"LANG", "fr_FR"}}, false, false},
      {"LC_MESSAGES French before LANG English",
       {{"LC_MESSAGES", "fr_BE"}, {"LANG", "en_US"}},
       true,
       false},
      {"LC_ALL before LC_MESSAGES and LANG",
       {{"LC_ALL", "fr_CH"}, {"LC_MESSAGES", "en_GB"}, {"LANG", "en_US"}},
       true,
       false},
      {"LC_ALL English wins over French below",
       {{"LC_ALL", "en_US"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "fr_FR"}},
       false,
       false},
      {"empty LC_ALL is unset: LC_MESSAGES decides",
       {{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "en_US"}},
       true,
       false},
      {"empty LC_ALL and LC_MESSAGES: LANG decides",
       {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "de_AT"}},
       false,
       false},
      {"other LC_ variables do not count",
       {{"LC_CTYPE", "en_US"}, {"LC_TIME", "de_DE"}},
       true,
       false},
      {"GLANOIR_LANGUAGE en over a French locale",
       {{"GLANOIR_LANGUAGE", "en"}, {"LC_ALL", "fr_FR"}},
       false,
       false},
      {"GLANOIR_LANGUAGE fr over an English locale",
       {{"GLANOIR_LANGUAGE", "fr"}, {"LC_ALL", "en_US"}, {"LANG", "C"}},
       true,
       false},
      {"GLANOIR_LANGUAGE letter case ignored", {{"GLANOIR_LANGUAGE", "EN"}}, false, false},
      {"GLANOIR_LANGUAGE Fr", {{"GLANOIR_LANGUAGE", "Fr"}, {"LANG", "C"}}, true, false},
      {"GLANOIR_LANGUAGE unknown: English, flagged",
       {{"GLANOIR_LANGUAGE", "de"}, {"LANG", "fr_FR"}},
       false,
       true},
      {"GLANOIR_LANGUAGE a locale name is unknown", {{"GLANOIR_LANGUAGE", "fr_FR"}}, false, true},
      {"GLANOIR_LANGUAGE empty: the locale decides",
       {{"GLANOIR_LANGUAGE", ""}, {"LANG", "en_US"}},
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const EnvironmentLookup env = EnvironmentOf(row.env);
    const SystemLanguage language = DecideSystemLanguage(env);
    EXPECT_EQ(language.french, row.french);
    EXPECT_EQ(language.unknown_choice, row.unknown_choice);
    EXPECT_EQ(SystemIsFrench(env), row.french);
    // The choice is checked only on flagged rows, each of which sets GLANOIR_LANGUAGE; at() would
    // throw otherwise.
    if (row.unknown_choice) {
      // The rejected text is kept as it was given, so it can be quoted to the user.
      EXPECT_EQ(language.choice, row.env.at("GLANOIR_LANGUAGE"));
    }
  }
}

}  // namespace
}  // namespace glanoir
