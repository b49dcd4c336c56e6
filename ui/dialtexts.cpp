// The window's English texts, applied over the French design texts.
#include <QMenu>
#include <QTabWidget>

#include "ui/dialcontrols.h"
#include "ui/dialtitles.h"

namespace glanoir {
namespace {

// Tells which text of an object a row replaces. Only ApplyToControl reads it, and there kHint sets
// the tooltip while any other value is taken as a caption. The menu, dialog title and accessible
// name passes choose their setter by table, so in those tables the value has no effect: putting a
// row in the right table matters more than its property.
enum class Property { kCaption, kHint, kTitle };

// One replacement, keyed by the object's name. A row sets one text, so a control with both a
// caption and a hint takes two rows, as CheckBoxMiniature does. The pointers refer to string
// literals, which last as long as the program, so the tables are constant data and no QString is
// made until a row is applied.
struct EnglishText {
  // Must match the objectName exactly, case included. A name found nowhere in the window is
  // skipped without a message, so when an object is renamed its row has to follow, or the design
  // text stays.
  const char* name;
  Property property;
  // UTF-8, converted when the row is applied. In menu and button captions an ampersand marks the
  // mnemonic letter: "Sa&ve as" answers to V while "&Save" answers to S.
  const char* english;
};

// Holds menus and actions alike, since ApplyToMenu finds out which of the two a name is. Rows are
// applied from top to bottom, so for a repeated name the last one wins. Several names do stand
// here more than once, such as Coller2, and their repeats carry the same text. To change such a
// text, change all its rows: if only the first "&Paste" were edited, the later one would put the
// old text back.
constexpr EnglishText kMenuTexts[] = {
    {"MenuFichier", Property::kCaption, "&File"},
    {"FichierNouveau", Property::kCaption, "&New"},
    {"FichierOuvrir", Property::kCaption, "&Open"},
    {"FichierEnregistrer", Property::kCaption, "&Save"},
    {"FichierEnregistrerSous", Property::kCaption, "Sa&ve as"},
    {"FichierQuitter", Property::kCaption, "&Quit"},
    {"Edition1", Property::kCaption, "&Edit"},
    {"Coller2", Property::kCaption, "&Paste"},
    {"Langage1", Property::kCaption, "Language"},
    {"Help1", Property::kCaption, "Help"},
    {"AideAPropos", Property::kCaption, "&About"},
    {"Delete1", Property::kCaption, "Delete"},
    {"Delete2", Property::kCaption, "Remove from the list"},
    {"Renumrote1", Property::kCaption, "Renumber"},
    {"Vrifie1", Property::kCaption, "Check alone"},
    {"Vrifieaveclesprcdants1", Property::kCaption, "Check with the following"},
    {"Changerderpertoire1", Property::kCaption, "Change of folder"},
    {"Reconstruire1", Property::kCaption, "Rebuild"},
    {"Ouvrirunrpertoire1", Property::kCaption, "Open the collection"},
    {"Ouvrirenalatoire1", Property::kCaption, "Open random"},
    {"Collectionner1", Property::kCaption, "Find exact"},
    {"Trouversimilaire1", Property::kCaption, "Find near"},
    {"Ranger1", Property::kCaption, "Store"},
    {"Nav1", Property::kCaption, "Explore"},
    {"Charger1", Property::kCaption, "Load"},
    {"Chargerlesminiatures1", Property::kCaption, "Icons"},
    {"Chargerlesimages1", Property::kCaption, "Pictures"},
    {"lespages1", Property::kCaption, "Pages"},
    {"dtecterlesimages1", Property::kCaption, "Detect the pictures"},
    {"Unecolonnedeminiatures1", Property::kCaption, "Icon column"},
    {"Prefixer1", Property::kCaption, "Prefix"},
    {"Collectionner1", Property::kCaption, "Find exact"},
    {"Trouversimilaire1", Property::kCaption, "Find near"},
    {"Ranger1", Property::kCaption, "Store"},
    {"Nav1", Property::kCaption, "Explore"},
    {"Ranalyser1", Property::kCaption, "Analyze again"},
    {"RechargeNormal", Property::kCaption, "Normal"},
    {"Pageverspage1", Property::kCaption, "Page to Page"},
    {"Coller3", Property::kCaption, "Paste"},
    {"Liste1", Property::kCaption, "List *.*"},
    {"Colerpage1", Property::kCaption, "Normal"},
    {"Pageverspages1", Property::kCaption, "Page to page"},
    {"Ouvrir1", Property::kCaption, "Explore/Open"},
    {"EditerOuvrir1", Property::kCaption, "Edit/Open"},
    {"Dbloquer1", Property::kCaption, "Unlock"},
    {"Couleur1", Property::kCaption, "Color"},
    {"Effacerrouge1", Property::kCaption, "Clear red"},
    {"Effacerbleu1", Property::kCaption, "Clear blue"},
    {"Effacerrougebleu1", Property::kCaption, "Clear red+blue"},
    {"Effacercouleur1", Property::kCaption, "Clear color"},
    {"Effacerrpertoire1", Property::kCaption, "Clear folder"},
    {"Copierverssource1", Property::kCaption, "Copy to source"},
    {"CollerdepuisSource1", Property::kCaption, "Paste from source"},
    {"Retrouverdesimages1", Property::kCaption, "Retrieve pictures"},
    {"Rechargerlapage1", Property::kCaption, "Reload the page"},
    {"Raligner2", Property::kCaption, "Realign"},
    {"AnnulerMiniature1", Property::kCaption, "Cancel icon"},
    {"Etat1", Property::kCaption, "State"},
    {"Barredeprogression1", Property::kCaption, "Progress bar"},
    {"Recuperer1", Property::kCaption, "Undelete"},
    {"Delete2", Property::kCaption, "Remove from the list"},
    {"Renumrote1", Property::kCaption, "Renumber"},
    {"Vrifie1", Property::kCaption, "Check alone"},
    {"Vrifieaveclesprcdants1", Property::kCaption, "Check with the following"},
    {"Changerderpertoire1", Property::kCaption, "Change of folder"},
    {"Reconstruire1", Property::kCaption, "Rebuild"},
    {"Ouvrirunrpertoire1", Property::kCaption, "Open the collection"},
    {"Ouvrirenalatoire1", Property::kCaption, "Open random"},
    {"Tutoriel1", Property::kCaption, "Tutorial"},
    {"Listedeliste1", Property::kCaption, "List of lists"},
    {"Nettoyer1", Property::kCaption, "Clean"},
    {"Dmo1", Property::kCaption, "Demo: local gallery"},
    {"MenuCommandes", Property::kCaption, "Commands"},
    {"FichierOuvrirRangement", Property::kCaption, "Open the destination folder"},
    {"OuvrirRangement1", Property::kCaption, "Open the destination folder"},
    {"Coller2", Property::kCaption, "&Paste"},
    {"Coller3", Property::kCaption, "Paste"},
    {"Liste1", Property::kCaption, "List *.*"},
    {"Listedeliste1", Property::kCaption, "List of lists"},
    {"Colerpage1", Property::kCaption, "Normal"},
    {"Pageverspages1", Property::kCaption, "Page to page"},
    {"Ouvrir1", Property::kCaption, "Explore/Open"},
    {"EditerOuvrir1", Property::kCaption, "Edit/Open"},
    {"CollerHTML1", Property::kCaption, "Html (sos)"},
    {"Copierverssource1", Property::kCaption, "Copy to source"},
    {"CollerdepuisSource1", Property::kCaption, "Paste from source"},
    {"Explorateurinterne1", Property::kCaption, "Inside browser"},
    {"AnonymizerA1", Property::kCaption, "Anonymiser A"},
    {"AnonymizerB1", Property::kCaption, "Anonymiser B"},
    {"AnonymizerC1", Property::kCaption, "Anonymiser C"},
    {"Tutoriel1", Property::kCaption, "Tutorial"},
    {"Pressepapier1", Property::kCaption, "Clipboard"},
};

// Titles of the file dialogs that the window's commands open (ui/dialtitles.h).
constexpr EnglishText kDialogTitles[] = {
    {"SavePictureDialog1", Property::kTitle,
     " Sélect a destination folder/prefix or item of set where merge"},
    {"OpenDialog3", Property::kTitle, "Select your picture editor"},
};

// A row replaces only the property it names, so SpeedButtonSave gets an English tooltip and keeps
// the caption it had. Caption rows work for tab pages, buttons, labels and group boxes. For
// another kind of widget ApplyToControl has no setter and the row does nothing, so a new kind
// needs a branch there first.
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
    {"CheckBoxIexplore", Property::kCaption, "Chosen browser"},
    {"ParcourirNavigateur", Property::kHint, "Choose the browser"},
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
    {"NavigateurChoisi", Property::kCaption, "Program of the chosen browser"},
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
  // Menus and actions take different calls, so the name is looked for first as a menu, then as an
  // action. Each search covers the whole object tree below the window and matches type and name
  // together. If both existed under one name, the menu alone would be translated.
  if (auto* menu = window.findChild<QMenu*>(text.name)) {
    menu->setTitle(english);
  } else if (auto* action = window.findChild<QAction*>(text.name)) {
    action->setText(english);
  }
}

// Applies one row to a widget, trying the cases from the most particular to the most general: a
// hint, the tab of a page, then the caption by widget class. The first case that fits ends the
// work.
void ApplyToControl(QMainWindow& window, const EnglishText& text) {
  const QString english = QString::fromUtf8(text.english);
  QWidget* widget = window.findChild<QWidget*>(text.name);
  if (!widget) return;
  // The tooltip is replaced in any case, the accessible name only when the control already has
  // one; null and empty both count as none. Giving each control its hint as a name would hide the
  // caption that a screen reader otherwise reads from a button or a check box.
  if (text.property == Property::kHint) {
    widget->setToolTip(english);
    // Controls named by their hint follow it.
    if (widget->accessibleName() != QString()) widget->setAccessibleName(english);
    return;
  }
  // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is a page's
  // grandparent, not its parent. For TabSheetMain the cast succeeds and the caption goes on the
  // tab, because the page itself shows none. The inner condition covers a widget without a parent:
  // casting null gives null and the test is simply false.
  if (auto* tabs = qobject_cast<QTabWidget*>(
          widget->parentWidget() ? widget->parentWidget()->parentWidget() : nullptr)) {
    const int index = tabs->indexOf(widget);
    // The index is -1 for a widget that lies at the same depth but is not a page; it goes on to
    // the class tests below.
    if (index >= 0) {
      tabs->setTabText(index, english);
      return;
    }
  }
  // QAbstractButton is the base of push buttons, tool buttons, check boxes and radio buttons, so
  // CheckBoxLower and ButtonNew can share this one branch.
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(english);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(english);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(english);
}

// Needs the holders that BuildDialogTitles makes in the same window. Before that call the row
// finds nothing and is skipped, and the holders made later would show their French titles.
void ApplyToDialogTitle(QMainWindow& window, const EnglishText& text) {
  if (QObject* holder = window.findChild<QObject*>(text.name)) {
    // Writes under the key that DialogTitle reads, so the next command that asks gets the English
    // title; a string already handed out does not change. The property is a dynamic one, for which
    // setProperty returns false even when it has stored the value, so the result says nothing
    // about failure.
    holder->setProperty(kDialogTitleProperty, QString::fromUtf8(text.english));
  }
}

}  // namespace

// In the table's order: menus, dialog titles, then the controls.
void ApplyEnglishTexts(QMainWindow& window) {
  // The passes change texts and never object names, so calling this again finds the same objects
  // and gives the same result. It works in one direction only: the tables hold no French to go
  // back to.
  for (const EnglishText& text : kMenuTexts) ApplyToMenu(window, text);
  for (const EnglishText& text : kDialogTitles) ApplyToDialogTitle(window, text);
  for (const EnglishText& text : kControlTexts) ApplyToControl(window, text);
  // Has to come after the control rows, because a hint row rewrites an accessible name that is not
  // empty and this table must have the last word. Here the name is set whether or not the control
  // had one. memFree is in both tables, with the same text.
  for (const EnglishText& text : kAccessibleNames) {
    if (QWidget* widget = window.findChild<QWidget*>(text.name)) {
      widget->setAccessibleName(QString::fromUtf8(text.english));
    }
  }
}

}  // namespace glanoir
