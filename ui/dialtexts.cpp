// The window's English texts, applied over the French design texts.
#include <QMenu>
#include <QTabWidget>

#include "ui/dialcontrols.h"

namespace glanoir {
namespace {

enum class Property { kCaption, kHint };

struct EnglishText {
  const char* name;
  Property property;
  const char* english;
};

constexpr EnglishText kMenuTexts[] = {
    {"MenuFichier", Property::kCaption, "&File"},
    {"FichierNouveau", Property::kCaption, "&New"},
    {"FichierOuvrir", Property::kCaption, "&Open"},
    {"FichierEnregistrer", Property::kCaption, "&Save"},
    {"FichierEnregistrerSous", Property::kCaption, "Sa&ve as"},
    {"FichierQuitter", Property::kCaption, "&Quit"},
    {"Edition1", Property::kCaption, "&Edit"},
    {"Langage1", Property::kCaption, "Language"},
    {"Help1", Property::kCaption, "Help"},
    {"AideAPropos", Property::kCaption, "&About"},
    {"Delete1", Property::kCaption, "Delete"},
    {"Charger1", Property::kCaption, "Load"},
    {"Chargerlesminiatures1", Property::kCaption, "Icons"},
    {"Chargerlesimages1", Property::kCaption, "Pictures"},
    {"lespages1", Property::kCaption, "Pages"},
    {"dtecterlesimages1", Property::kCaption, "Detect the pictures"},
    {"Unecolonnedeminiatures1", Property::kCaption, "Icon column"},
    {"Ranalyser1", Property::kCaption, "Analyze again"},
    {"RechargeNormal", Property::kCaption, "Normal"},
    {"Pageverspage1", Property::kCaption, "Page to Page"},
    {"Dbloquer1", Property::kCaption, "Unlock"},
    {"Couleur1", Property::kCaption, "Color"},
    {"Effacerrouge1", Property::kCaption, "Clear red"},
    {"Effacerbleu1", Property::kCaption, "Clear blue"},
    {"Effacerrougebleu1", Property::kCaption, "Clear red+blue"},
    {"Effacercouleur1", Property::kCaption, "Clear color"},
    {"Effacerrpertoire1", Property::kCaption, "Clear folder"},
    {"Retrouverdesimages1", Property::kCaption, "Retrieve pictures"},
    {"Rechargerlapage1", Property::kCaption, "Reload the page"},
    {"AnnulerMiniature1", Property::kCaption, "Cancel icon"},
    {"Etat1", Property::kCaption, "State"},
    {"Barredeprogression1", Property::kCaption, "Progress bar"},
    {"Recuperer1", Property::kCaption, "Undelete"},
    {"Nettoyer1", Property::kCaption, "Clean"},
    {"Dmo1", Property::kCaption, "Demo: local gallery"},
    {"MenuCommandes", Property::kCaption, "Commands"},
    {"FichierOuvrirRangement", Property::kCaption, "Open the destination folder"},
    {"OuvrirRangement1", Property::kCaption, "Open the destination folder"},
};

constexpr EnglishText kControlTexts[] = {
    {"TabSheetMain", Property::kCaption, "Main"},
    {"TabSheetConsole", Property::kCaption, "Rename/Console"},
    {"Adresse", Property::kHint, "Html page address"},
    {"BitBtnNaviguer", Property::kHint, "Internet browser"},
    {"DateListe", Property::kHint, "Date of the last paste"},
    {"SpeedButtonPage", Property::kHint,
     "Load the pages not still loaded and reference by the address"},
    {"SpeedButtonPlay", Property::kHint, "Load then Analyze a normal page"},
    {"SpeedButtonReplay", Property::kHint, "Analyze the not still analyzed pages"},
    {"SpeedButtonDouble", Property::kHint, "Load/Analyze pages to pages"},
    {"SpeedButtonImageIn", Property::kHint, "Analyze a page of large pictures"},
    {"SpeedButtonRecordMiniatures", Property::kHint, "Load/Display the icons"},
    {"SpeedButtonRecord", Property::kHint, "Load the pictures"},
    {"SpeedButtonSave", Property::kHint, "Save"},
    {"SpeedButtonAspirer", Property::kHint, "Analyze of list of normal pages"},
    {"SpeedButtonAspirer2", Property::kHint, "download a whole site"},
    {"SpeedButtonEffacer", Property::kHint, "Clear all"},
    {"CheckBoxAffichage", Property::kCaption, "Display"},
    {"Extensions", Property::kHint, "Extenions of the file to download"},
    {"GroupBox1", Property::kCaption, "Icons"},
    {"CheckBoxMiniature", Property::kCaption, "Exist"},
    {"CheckBoxMiniature", Property::kHint, "Download only the targets from icons"},
    {"CheckBoxChargerMiniatures", Property::kCaption, "Display"},
    {"CheckBoxGarderMiniatures", Property::kCaption, "Keep"},
    {"MasqueSource", Property::kHint, "Source mask"},
    {"MasqueDestination", Property::kHint, "Destination mask"},
    {"ButtonEffacerConsole", Property::kHint, "Clear"},
    {"CheckBoxLower", Property::kCaption, "convert to lower case"},
    {"CheckBoxLower", Property::kHint, "To turn the renamed files to lower case"},
    {"CheckBoxTest", Property::kHint, "The files are not renamed"},
    {"CheckBoxLiensIndirects", Property::kCaption, "Indirect link in http://"},
    {"ButtonPassword", Property::kCaption, "Password"},
    {"LabelImage", Property::kCaption, "Picture"},
    {"GroupBoxTailles", Property::kCaption, "Largest sizes"},
    {"LabelMaxPage", Property::kCaption, "Largest page (MB)"},
    {"LabelMaxImage", Property::kCaption, "Largest picture (MB)"},
    {"LabelSimultanes", Property::kCaption, "Simultaneous downloads"},
    {"GroupBoxFolder", Property::kCaption, "Folder where to store the files"},
    {"BitBtnParcourir", Property::kHint, "Browser"},
    {"GroupBox4", Property::kCaption, "Exclusions criteria (substring)"},
    {"MemoExclusion", Property::kHint, "One string per line"},
    {"memFree", Property::kHint, "Available memory"},
    {"GroupBox5", Property::kCaption, "Inclusion criteria"},
    {"LabelTexteLien", Property::kCaption, "link text"},
    {"LabelEditor", Property::kCaption, "Picture editor"},
    {"ParcourirEditeur", Property::kHint, "Browser"},
    {"ButtonNew", Property::kCaption, "New"},
    {"ButtonAjouter", Property::kCaption, "Add"},
    {"ButtonRecharger", Property::kCaption, "Reload"},
    {"ButtonSerie", Property::kCaption, "Set"},
    {"LabelNumber", Property::kCaption, "Number every"},
    {"LabelProxyServer", Property::kCaption, "Server:"},
    {"LabelProxyUsername", Property::kCaption, "Username"},
    {"LabelProxyPassword", Property::kCaption, "Password"},
};

// Names for screen readers of the controls that are not named by a hint or a caption.
constexpr EnglishText kAccessibleNames[] = {
    {"LabelPage", Property::kCaption, "Page loaders"},
    {"LabelRecordMinia", Property::kCaption, "Icon loaders"},
    {"LabelRecord", Property::kCaption, "Picture storers"},
    {"memFree", Property::kCaption, "Available memory"},
    {"ProgressBarGeneral", Property::kCaption, "Progress"},
    {"PanelClient", Property::kCaption, "Board"},
    {"VerticalScrollBar", Property::kCaption, "Vertical scrolling"},
    {"HorizontalScrollBar", Property::kCaption, "Horizontal scrolling"},
    {"Memo1", Property::kCaption, "Console"},
    {"MemoSource", Property::kCaption, "HTML source"},
    {"EditTimePage", Property::kCaption, "Page time out (seconds)"},
    {"EditTimeImage", Property::kCaption, "Picture time out (seconds)"},
    {"EditMaxPage", Property::kCaption, "Largest page (MB)"},
    {"EditMaxImage", Property::kCaption, "Largest picture (MB)"},
    {"SpinBoxSimultanes", Property::kCaption, "Simultaneous downloads"},
    {"RepertoireDestination", Property::kCaption, "Folder where to store the files"},
    {"Filtrage2", Property::kCaption, "link text"},
    {"ButtonPlusDate", Property::kCaption, "Add the dates"},
    {"EditeurImage", Property::kCaption, "Picture editor"},
    {"ProxyServer", Property::kCaption, "Proxy server"},
    {"ProxyPort", Property::kCaption, "Proxy port"},
    {"ProxyUsername", Property::kCaption, "Proxy username"},
    {"ProxyPassword", Property::kCaption, "Proxy password"},
    {"GridCollections", Property::kCaption, "Collections"},
    {"EditInterval", Property::kCaption, "Number every"},
    {"CppWebBrowser1", Property::kCaption, "Browser"},
};

void ApplyToMenu(QMainWindow& window, const EnglishText& text) {
  const QString english = QString::fromUtf8(text.english);
  if (auto* menu = window.findChild<QMenu*>(text.name)) {
    menu->setTitle(english);
  } else if (auto* action = window.findChild<QAction*>(text.name)) {
    action->setText(english);
  }
}

void ApplyToControl(QMainWindow& window, const EnglishText& text) {
  const QString english = QString::fromUtf8(text.english);
  QWidget* widget = window.findChild<QWidget*>(text.name);
  if (!widget) return;
  if (text.property == Property::kHint) {
    widget->setToolTip(english);
    // Controls named by their hint follow it.
    if (widget->accessibleName() != QString()) widget->setAccessibleName(english);
    return;
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(
          widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr)) {
    const int index = tabs->indexOf(widget);
    if (index >= 0) {
      tabs->setTabText(index, english);
      return;
    }
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(english);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(english);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(english);
}

}  // namespace

void ApplyEnglishTexts(QMainWindow& window) {
  for (const EnglishText& text : kMenuTexts) ApplyToMenu(window, text);
  for (const EnglishText& text : kControlTexts) ApplyToControl(window, text);
  for (const EnglishText& text : kAccessibleNames) {
    if (QWidget* widget = window.findChild<QWidget*>(text.name)) {
      widget->setAccessibleName(QString::fromUtf8(text.english));
    }
  }
}

}  // namespace glanoir
