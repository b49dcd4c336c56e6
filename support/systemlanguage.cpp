/*
 * Picks French or English from variables read through a caller's lookup; the first non-empty one
 * settles it, and later ones are not read.
 */
#include "support/systemlanguage.h"

#include <cctype>
#include <string_view>

namespace glanoir {
namespace {

// Only `text` is folded, so `lower` must already be lower case; the cast keeps bytes above 127
// from reaching tolower as negative values.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
  }
  return true;
}

}  // namespace

SystemLanguage DecideSystemLanguage(const EnvironmentLookup& env) {
  SystemLanguage language;
  if (const auto choice = NonEmptyVariable(env, "GLANOIR_LANGUAGE")) {
    language.choice = *choice;
    if (EqualsIgnoringCase(*choice, "fr")) {
      language.french = true;
    } else {
      language.french = false;
      language.unknown_choice = !EqualsIgnoringCase(*choice, "en");
    }
    return language;
  }
  // The order in which the C library itself looks for the language of messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const auto locale = NonEmptyVariable(env, name)) {
      // compare clips to the locale's length, so "C" is simply unequal. Letter case counts:
      // "fr_CA" is French, "FR" is not.
      language.french = locale->compare(0, 2, "fr") == 0;
      return language;
    }
  }
  return language;
}

bool SystemIsFrench(const EnvironmentLookup& env) { return DecideSystemLanguage(env).french; }

bool SystemIsFrench() { return SystemIsFrench(ProcessEnvironment()); }

}  // namespace glanoir
