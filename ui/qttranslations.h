// Qt's own texts in the window's language: the buttons of its message boxes (Yes, No,
// Cancel), its file dialog ("Look in", "File name") and its context menus. They come from
// the translations Qt installs for its libraries; without a file for the language they
// stay English, which is no error.
#pragma once

#include <QString>

namespace glanoir {

// Puts Qt's French texts in force for the whole application (once, however often it is
// called), or takes them away for English. Needs the application object. True when
// Qt's texts are now in the language asked for (English always is).
bool UseQtTranslations(bool french);

// The folder Qt's translation files are read from.
[[nodiscard]] QString QtTranslationsFolder();

}  // namespace glanoir
