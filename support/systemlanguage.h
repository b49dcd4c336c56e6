// The language a run speaks when nothing stored decides it: GLANOIR_LANGUAGE first, then
// the locale of messages. The headless tool decides by it alone; the window asks it only
// when neither the user's nor the machine's settings hold a language.
#pragma once

#include <string>

#include "support/registry.h"

namespace glanoir {

struct SystemLanguage {
  bool french = true;
  // GLANOIR_LANGUAGE was set to something else than "fr" or "en" (letter case ignored):
  // English is used and the caller says so once; the value is kept for that message.
  bool unknown_choice = false;
  std::string choice;
};

// GLANOIR_LANGUAGE "fr" or "en" (letter case ignored) decides; any other value that is not
// empty means English, with `unknown_choice` set. Otherwise the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty (an empty value counts as unset, as for
// any locale variable) decides: French when it starts with "fr", English for any other
// value ("C", "POSIX", "de_DE.UTF-8"...). French when none is set, the window's default.
[[nodiscard]] SystemLanguage DecideSystemLanguage(const EnvironmentLookup& env);

// The `french` of DecideSystemLanguage.
[[nodiscard]] bool SystemIsFrench(const EnvironmentLookup& env);
// The same from the process environment.
[[nodiscard]] bool SystemIsFrench();

}  // namespace glanoir
