#include "ui/dialtitles.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace glanoir {
namespace {

struct DesignTitle {
  const char* dialog;
  const char* french;
};

constexpr DesignTitle kDesignTitles[] = {
    // Where the collection commands put a picture or a set.
    {"SavePictureDialog1",
     "Sélectionner une destination répertoire/préfixe ou élément de série où fusionner"},
    // The external image editor's program.
    {"OpenDialog3", "Sélectionner l'éditeur d'image"},
};

}  // namespace

void BuildDialogTitles(QObject& window) {
  for (const DesignTitle& title : kDesignTitles) {
    auto* holder = new QObject(&window);  // owned by the window
    holder->setObjectName(QString::fromUtf8(title.dialog));
    holder->setProperty(kDialogTitleProperty, QString::fromUtf8(title.french));
  }
}

std::string DialogTitle(const QObject& window, const char* dialog) {
  const QObject* holder = window.findChild<QObject*>(QString::fromUtf8(dialog));
  if (holder == nullptr) return {};
  return holder->property(kDialogTitleProperty).toString().toStdString();
}

}  // namespace glanoir
