#include "ui/qttranslations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace glanoir {
namespace {

// The translator in force; it takes itself out of the application when it goes.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> installed;
  return installed;
}

}  // namespace

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool UseQtTranslations(bool french) {
  if (QCoreApplication::instance() == nullptr) return !french;
  std::unique_ptr<QTranslator>& installed = Installed();
  if (!french) {
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    return true;
  }
  if (installed) return true;
  auto translator = std::make_unique<QTranslator>();
  // "qtbase": the texts of the widgets and dialogs this program uses.
  if (!translator->load(QLocale(QLocale::French), "qtbase", "_", QtTranslationsFolder())) {
    return false;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  installed = std::move(translator);
  return true;
}

}  // namespace glanoir
