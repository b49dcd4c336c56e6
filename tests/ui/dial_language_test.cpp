// The language switch: every text the tables list, in the main window and in the password,
// set browser and correlation windows, French as built and English after the switch; the
// switch back, the help file, Qt's own texts, and the language kept for the next start.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include "support/console.h"
#include "support/registry.h"
#include "tests/common/tempdir.h"
#include "tests/ui/dialtestutil.h"
#include "tests/window/recordingports.h"
#include "ui/cordial.h"
#include "ui/dialcontrols.h"
#include "ui/dialtitles.h"
#include "ui/pass.h"
#include "ui/qttranslations.h"
#include "ui/seriedial.h"
#include "window/dialsettings.h"
#include "window/shellport.h"

namespace glanoir {
namespace {

using testing::DialHarness;
using testing::TempDir;

// Says where a text of the tables is to be read. Named uses it to choose which objects may carry
// the text, and Shown to choose the getter, so a new value needs a case in both.
enum class Property {
  kMenu,     // a menu's title or a menu item's text
  kCaption,  // a tab's, button's, label's or group's text; the window's title for the window
  kHint,     // the tooltip
  kTitle,    // the title of a file dialog the window opens
};

// One text of one component, in both languages. A component with two texts has two rows, as
// CheckBoxMiniature has for its caption and its tooltip. The strings are UTF-8 and compared byte
// for byte, so accents, doubled spaces and a leading space all count.
struct Text {
  const char* name;
  Property property;
  const char* french;
  const char* english;
};

// The main window: the menu items, then the other texts, in the order the switch applies
// them; last, components whose texts are the same in both languages.
const std::vector<Text> kDialTexts = {
    {"MenuFichier", Property::kMenu, "&Fichier", "&File"},
    {"FichierNouveau", Property::kMenu, "&Nouveau", "&New"},
    {"FichierOuvrir", Property::kMenu, "&Ouvrir...", "&Open"},
    {"FichierEnregistrer", Property::kMenu, "&Enregistrer", "&Save"},
    {"FichierEnregistrerSous", Property::kMenu, "En&registrer sous...", "Sa&ve as"},
    {"FichierQuitter", Property::kMenu, "&Quitter", "&Quit"},
    {"Edition1", Property::kMenu, "&Edition", "&Edit"},
    {"Coller2", Property::kMenu, "&Coller", "&Paste"},
    {"Langage1", Property::kMenu, "Langage", "Language"},
    {"Help1", Property::kMenu, "&Aide", "Help"},
    {"AideAPropos", Property::kMenu, "&A propos...", "&About"},
    {"Delete1", Property::kMenu, "Supprimer", "Delete"},
    {"Charger1", Property::kMenu, "Charger", "Load"},
    {"Chargerlesminiatures1", Property::kMenu, "les miniatures", "Icons"},
    {"Chargerlesimages1", Property::kMenu, "les images", "Pictures"},
    {"lespages1", Property::kMenu, "les pages", "Pages"},
    {"dtecterlesimages1", Property::kMenu, ">détecter les images", "Detect the pictures"},
    {"Unecolonnedeminiatures1", Property::kMenu, "Une colonne de miniatures", "Icon column"},
    {"Prefixer1", Property::kMenu, "Prefixer", "Prefix"},
    {"Collectionner1", Property::kMenu, "Trouver exacte", "Find exact"},
    {"Trouversimilaire1", Property::kMenu, "Trouver similaire", "Find near"},
    {"Ranger1", Property::kMenu, "Ranger", "Store"},
    {"Nav1", Property::kMenu, "Naviguer", "Explore"},
    {"Ranalyser1", Property::kMenu, "Ré-analyse", "Analyze again"},
    {"RechargeNormal", Property::kMenu, "Normale", "Normal"},
    {"Pageverspage1", Property::kMenu, "Page vers page", "Page to Page"},
    {"Coller3", Property::kMenu, "Coller", "Paste"},
    {"Liste1", Property::kMenu, "Liste *.*", "List *.*"},
    {"Colerpage1", Property::kMenu, "Page normale", "Normal"},
    {"Pageverspages1", Property::kMenu, "Page vers pages", "Page to page"},
    {"Ouvrir1", Property::kMenu, "Naviguer/Ouvrir", "Explore/Open"},
    {"EditerOuvrir1", Property::kMenu, "Editer/Ouvrir", "Edit/Open"},
    {"Dbloquer1", Property::kMenu, "Débloquer", "Unlock"},
    {"Couleur1", Property::kMenu, "Couleur", "Color"},
    {"Effacerrouge1", Property::kMenu, "Effacer rouge", "Clear red"},
    {"Effacerbleu1", Property::kMenu, "Effacer bleu", "Clear blue"},
    {"Effacerrougebleu1", Property::kMenu, "Effacer rouge+bleu", "Clear red+blue"},
    {"Effacercouleur1", Property::kMenu, "Effacer couleur", "Clear color"},
    {"Effacerrpertoire1", Property::kMenu, "Effacer répertoire", "Clear folder"},
    {"Copierverssource1", Property::kMenu, "Copier vers Source", "Copy to source"},
    {"CollerdepuisSource1", Property::kMenu, "Coller depuis Source", "Paste from source"},
    {"Retrouverdesimages1", Property::kMenu, "Retrouver des images", "Retrieve pictures"},
    {"Rechargerlapage1", Property::kMenu, "Recharger la page", "Reload the page"},
    {"Raligner2", Property::kMenu, "Réaligner", "Realign"},
    {"AnnulerMiniature1", Property::kMenu, "Annuler Miniature", "Cancel icon"},
    {"Etat1", Property::kMenu, "Etat", "State"},
    {"Barredeprogression1", Property::kMenu, "Barre de progression", "Progress bar"},
    {"Recuperer1", Property::kMenu, "Récupérer", "Undelete"},
    {"Delete2", Property::kMenu, "Retirer", "Remove from the list"},
    {"Renumrote1", Property::kMenu, "Renumérote", "Renumber"},
    {"Vrifie1", Property::kMenu, "Vérifie seul", "Check alone"},
    {"Vrifieaveclesprcdants1", Property::kMenu, "Vérifie avec les suivants",
     "Check with the following"},
    {"Changerderpertoire1", Property::kMenu, "Changer de répertoire", "Change of folder"},
    {"Reconstruire1", Property::kMenu, "Reconstruire", "Rebuild"},
    {"Ouvrirunrpertoire1", Property::kMenu, "Ouvrir la collection", "Open the collection"},
    {"Ouvrirenalatoire1", Property::kMenu, "Ouvrir en aléatoire", "Open random"},
    {"Tutoriel1", Property::kMenu, "Tutoriel", "Tutorial"},
    {"Listedeliste1", Property::kMenu, "Liste de liste *.*", "List of lists"},
    {"Nettoyer1", Property::kMenu, "Nettoyer", "Clean"},

    {"SavePictureDialog1", Property::kTitle,
     "Sélectionner une destination répertoire/préfixe ou élément de série où fusionner",
     " Sélect a destination folder/prefix or item of set where merge"},
    {"OpenDialog3", Property::kTitle, "Sélectionner l'éditeur d'image",
     "Select your picture editor"},
    {"TabSheetMain", Property::kCaption, "Principal", "Main"},
    {"TabSheetConsole", Property::kCaption, "Renommer/Console", "Rename/Console"},
    {"Adresse", Property::kHint, "Adresse de la page", "Html page address"},
    {"BitBtnNaviguer", Property::kHint, "Parcourir", "Internet browser"},
    {"DateListe", Property::kHint, "Date de copie", "Date of the last paste"},
    {"SpeedButtonPage", Property::kHint, "Charger les pages non encore chargées",
     "Load the pages not still loaded and reference by the address"},
    {"SpeedButtonPlay", Property::kHint, "Charger/Analyser une page normale",
     "Load then Analyze a normal page"},
    {"SpeedButtonReplay", Property::kHint, "Analyser les pages non analysées",
     "Analyze the not still analyzed pages"},
    {"SpeedButtonDouble", Property::kHint, "Charger/Analyser page vers pages",
     "Load/Analyze pages to pages"},
    {"SpeedButtonImageIn", Property::kHint, "Charger/Analyser une page d'images",
     "Analyze a page of large pictures"},
    {"SpeedButtonRecordMiniatures", Property::kHint, "Afficher les miniatures",
     "Load/Display the icons"},
    {"SpeedButtonRecord", Property::kHint, "Enregistrer les images", "Load the pictures"},
    {"SpeedButtonSave", Property::kHint, "Sauvegarder", "Save"},
    {"SpeedButtonAspirer", Property::kHint, "Analyser une liste de pages normales",
     "Analyze of list of normal pages"},
    {"SpeedButtonAspirer2", Property::kHint, "Aspirer un site", "download a whole site"},
    {"SpeedButtonEffacer", Property::kHint, "Supprimer tout", "Clear all"},
    {"CheckBoxAffichage", Property::kCaption, "Affichage", "Display"},
    {"Extensions", Property::kHint, "Extensions des fichiers à capturer",
     "Extenions of the file to download"},
    {"GroupBox1", Property::kCaption, "Miniatures", "Icons"},
    {"CheckBoxMiniature", Property::kCaption, "Existent", "Exist"},
    {"CheckBoxMiniature", Property::kHint, "Ne charger que les cibles de miniature",
     "Download only the targets from icons"},
    {"CheckBoxChargerMiniatures", Property::kCaption, "Afficher", "Display"},
    {"CheckBoxGarderMiniatures", Property::kCaption, "Garder", "Keep"},
    {"MasqueSource", Property::kHint, "Masque source", "Source mask"},
    {"MasqueDestination", Property::kHint, "Masque destination", "Destination mask"},
    {"ButtonEffacerConsole", Property::kHint, "Effacer le contenu de la fenêtre", "Clear"},
    {"CheckBoxLower", Property::kCaption, "Lower", "convert to lower case"},
    {"CheckBoxLiensIndirects", Property::kCaption, "Liens indirects en http://",
     "Indirect link in http://"},
    {"ButtonPassword", Property::kCaption, "Mot de passe", "Password"},
    {"LabelImage", Property::kCaption, "Image :", "Picture"},
    {"GroupBoxFolder", Property::kCaption, "Répertoire de rangement",
     "Folder where to store the files"},
    {"BitBtnParcourir", Property::kHint, "Parcourir", "Browser"},
    {"GroupBox4", Property::kCaption, "Critères d'exclusion d'une page (chaînes cherchées)",
     "Exclusions criteria (substring)"},
    {"MemoExclusion", Property::kHint, "Une chaîne par ligne", "One string per line"},
    {"GroupBox5", Property::kCaption, "Critères d'inclusion d'une page", "Inclusion criteria"},
    {"LabelTexteLien", Property::kCaption, "Texte du lien :", "link text"},
    {"LabelEditor", Property::kCaption, "Editeur d'image:", "Picture editor"},
    {"ParcourirEditeur", Property::kHint, "Parcourir", "Browser"},
    {"ButtonNew", Property::kCaption, "Nouvelle", "New"},
    {"ButtonAjouter", Property::kCaption, "Ajouter", "Add"},
    {"ButtonRecharger", Property::kCaption, "Recharger", "Reload"},
    {"ButtonSerie", Property::kCaption, "Serie", "Set"},
    {"LabelNumber", Property::kCaption, "Numéroter tous les:", "Number every"},
    {"LabelProxyServer", Property::kCaption, "Serveur:", "Server:"},
    {"LabelProxyUsername", Property::kCaption, "Nom d'utilisateur", "Username"},
    {"LabelProxyPassword", Property::kCaption, "Mot de passe :", "Password"},

    {"TabSheetSource", Property::kCaption, "Source", "Source"},
    {"TabSheetParametres", Property::kCaption, "Configuration", "Configuration"},
    {"TabSheetCollection", Property::kCaption, "Collections", "Collections"},
    {"TabSheetExplorer", Property::kCaption, "Explorer", "Explorer"},
    {"GroupBoxTimeout", Property::kCaption, "Time out (secondes)", "Time out (secondes)"},
    {"CheckBoxRedirection", Property::kCaption, "Redirection", "Redirection"},
    {"CheckBoxAnonymous", Property::kCaption, "Anonymous", "Anonymous"},
    {"CheckBoxTest", Property::kCaption, "Test", "Test"},
    {"CheckBoxFusion", Property::kCaption, "Fusion", "Fusion"},
    // This platform's caption: a browser program the user chooses.
    {"CheckBoxIexplore", Property::kCaption, "Navigateur choisi", "Chosen browser"},
    {"ButtonClone", Property::kCaption, "Clone", "Clone"},
    {"English1", Property::kMenu, "English", "English"},
    {"Franais1", Property::kMenu, "Français", "Français"},
};

// The password window (its object carries the window's title).
const std::vector<Text> kPassTexts = {
    {"Pass", Property::kCaption, "Mot de passe", "Password"},
    {"question", Property::kCaption,
     "Entrez le  mot de passe deux fois :", "Enter twice the password"},
    {"ButtonOK", Property::kCaption, "OK", "OK"},
    {"ButtonAnnuler", Property::kCaption, "Annuler", "Cancel"},
};

// The set browser window, empty: its menus (the display submenu is in both), its caption
// and the text shown while it is empty.
const std::vector<Text> kSerieTexts = {
    {"SerieDial", Property::kCaption, "Sélectionnez une série", "Select a set"},
    {"MemoDebut", Property::kCaption, "Déposer ici\nune image\nde la série\nsélectionnée",
     "Drop here\none picture\nof the selected\nset"},
    {"Affichage1", Property::kMenu, "Affichage", "Display"},
    {"AffichageDebut", Property::kMenu, "Affichage", "Display"},
    {"N1imagetaillerelle1", Property::kMenu, "1 image taille réelle", "1 picture real size"},
    {"N1image1", Property::kMenu, "1 image zoom", "1 zoomed picture"},
    {"Auto1", Property::kMenu, "Auto", "Auto"},
    {"lignes1", Property::kMenu, "1 série", "1 Set"},
    {"Toutes1", Property::kMenu, "1 ligne", "1 lines"},
    {"N2lignes1", Property::kMenu, "2 lignes", "2 lines"},
    {"N3lignes1", Property::kMenu, "3 lignes", "3 lines"},
    {"N4lignes1", Property::kMenu, "4 lignes", "4 lines"},
    {"N5lignes1", Property::kMenu, "5 lignes", "5 lines"},
    {"N6lignes1", Property::kMenu, "6 lignes", "6 lines"},
    {"N8lignes1", Property::kMenu, "8 lignes", "8 lines"},
    {"N10lignes1", Property::kMenu, "10 lignes", "10 lines"},
    {"N15lignes1", Property::kMenu, "15 lignes", "15 lines"},
    {"Sries1", Property::kMenu, "séries", "Sets"},
    {"N1srie1", Property::kMenu, "1 ligne", "1 line"},
    {"N5images1", Property::kMenu, "2 lignes", "2 lines"},
    {"N6sries3lignes1", Property::kMenu, "3 lignes", "3 lines"},
    {"N6sries4lignes1", Property::kMenu, "4 lignes", "4 lines"},
    {"N10sries1", Property::kMenu, "5 lignes", "5 lines"},
    {"N12sries3lignes1", Property::kMenu, "6 lignes", "6 lines"},
    {"N7lignes1", Property::kMenu, "7 lignes", "7 lines"},
    {"N15sries1", Property::kMenu, "8 lignes", "8 lines"},
    {"N20sries1", Property::kMenu, "10 lignes", "10 lines"},
    {"Ignorersries1image1", Property::kMenu, "Ignorer séries 1 image",
     "ignore set with only one picture"},
    {"Renomme1", Property::kMenu, "Renomme/déplace", "Rename/Move"},
    {"Renumrote1", Property::kMenu, "Renumérote la série", "Renumber the set"},
    {"Reconstruit1", Property::kMenu, "Reconstruit la série", "Rebuild the set"},
    {"Eclaterlasrie1", Property::kMenu, "Eclater la série", "explode the set"},
    {"Raz1", Property::kMenu, "Nouvelle série", "New set"},
    {"Supprimer1", Property::kMenu, "Supprimer le/les fichiers", "Delete the file(s)"},
    {"Ouvriruneautrefentre1", Property::kMenu, "Ouvrir une autre fenêtre", "Open another window"},
    {"Editerouvrir1", Property::kMenu, "Editer/ouvrir", "Edit/Open"},
    {"Correlationimage1", Property::kMenu, "Correlation", "Correlation"},
    {"ParcourirSlectionner1", Property::kMenu, "Parcourir/Sélectionner", "Browser to select"},
};

// The correlation window; the title of its file dialog is asked by its browse buttons.
const std::vector<Text> kCorTexts = {
    {"CorDial", Property::kCaption, "Correlation", "Correlation"},
    {"LabelHauteur", Property::kCaption, "Hauteur:", "High"},
    {"LabelLargeur", Property::kCaption, "Largeur:", "Width"},
    {"LabelSeuil", Property::kCaption, "Seuil", "Thresold"},
    {"Label1", Property::kCaption, "%", "%"},
    {"ButtonCorrelation", Property::kCaption, "Calcul", "Compute"},
    {"Resultat", Property::kCaption, "Resultat", "Resultat"},
    {"Resultat2", Property::kCaption, "Resultat2", "Resultat2"},
    {"ButtonCollection", Property::kCaption, "Chercher des fusions", "Search fusions"},
    {"ButtonSeries", Property::kCaption, "Serie par serie", "Set per Set"},
    {"ButtonSerie", Property::kCaption, "1 Serie", "1 set"},
    {"ButtonSerieNext", Property::kCaption, "Suivant", "Next"},
    {"Button2", Property::kCaption, "Stop", "Stop"},
    {"SpeedButtonLeft", Property::kHint, "Parcourir", "Parcourir"},
    {"SpeedButtonRight", Property::kHint, "Parcourir", "Parcourir"},
    {"ButtonSup1", Property::kCaption, "Sup.", "Sup."},
    {"ButtonSup2", Property::kCaption, "Sup.", "Sup."},
    {"Editer1", Property::kMenu, "Editer", "Edit"},
    {"Srie1", Property::kMenu, "Série", "Display set"},
    {"Collectionindexe1", Property::kMenu, "Collection indexée", "Indexed collection"},
    {"Stop1", Property::kMenu, "Stop", "Stop"},
    {"OpenDialogJpeg", Property::kTitle, "Sélectionner une image jpeg", "Select a jpeg picture"},
};

// Components whose commands come with work of their own: this build may not have them
// yet. Any other component of the tables missing from its window is a fault.
const std::set<std::string> kComponentsOfOtherCommands = {
    // The board's debug menu: an item without a command.
    "Raligner2"};

// Every object of `root` named `name` that can carry the text (a name may be given twice,
// as the set browser's two display submenus' items are).
std::vector<QObject*> Named(QObject& root, const Text& text) {
  std::vector<QObject*> found;
  // findChildren does not return the object it is called on, and some rows name the window itself,
  // such as Pass, SerieDial and CorDial for their titles.
  if (root.objectName() == text.name) found.push_back(&root);
  for (QObject* child : root.findChildren<QObject*>(QString::fromUtf8(text.name))) {
    // Menu rows accept menus and actions, captions and tooltips accept widgets, and a dialog title
    // accepts any object, since its holder need not be a widget. Shown relies on this filter: it
    // casts to these types and uses the result without testing it for null.
    const bool usable = text.property == Property::kMenu
                            ? (qobject_cast<QMenu*>(child) || qobject_cast<QAction*>(child))
                        : text.property == Property::kTitle ? true
                                                            : child->isWidgetType();
    if (usable) found.push_back(child);
  }
  return found;
}

// The text the object shows for the property.
QString Shown(QObject* object, const Text& text) {
  // Captions leave the switch for the longer search below, because the getter depends on the kind
  // of widget.
  switch (text.property) {
    case Property::kMenu:
      // A submenu such as MenuFichier is a QMenu with a title, while an item such as FichierOuvrir
      // is an action with a text. Named lets through nothing else for a menu row, so the second
      // cast succeeds.
      if (auto* menu = qobject_cast<QMenu*>(object)) return menu->title();
      return qobject_cast<QAction*>(object)->text();
    case Property::kHint:
      return qobject_cast<QWidget*>(object)->toolTip();
    case Property::kTitle:
      // The title is looked up in the parent under the component's name, so a title row needs an
      // object that has a parent.
      return QString::fromStdString(DialogTitle(*object->parent(), text.name));
    case Property::kCaption:
      break;
  }
  auto* widget = qobject_cast<QWidget*>(object);
  // Windows are told apart first: their caption is the title bar's text, whatever kind of widget
  // they are.
  if (widget->isWindow()) return widget->windowTitle();
  // The text of a tab belongs to the QTabWidget, not to the page. Qt puts the pages in an inner
  // stacked widget, so the tab widget is two parents up. The first parent may be null, hence the
  // test before the second step.
  QWidget* stack = widget->parentWidget();
  if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr)) {
    // indexOf gives -1 for a widget that is not one of the pages; such a widget goes on to the
    // casts below.
    if (tabs->indexOf(widget) >= 0) return tabs->tabText(tabs->indexOf(widget));
  }
  // QAbstractButton covers push buttons, tool buttons, check boxes and radio buttons at once.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  // A widget of another kind gives a text that matches no row, so the comparison fails and names
  // the class to add here.
  return QString("<no caption on %1>").arg(widget->metaObject()->className());
}

// Every text of the table in `root` in one language; a component missing is a fault
// unless its command comes with other work. A dialog's title comes from `ask_title` when
// given (the window asks with it), else from the window's title holder. The number of
// texts looked at.
size_t ExpectTexts(QObject& root, const std::vector<Text>& table, bool french,
                   const std::function<QString()>& ask_title = {}) {
  // Counts the comparisons, not the rows: a name found on two objects adds two, and a component
  // that is allowed to be missing adds none. A caller that expects the table's size thereby checks
  // that no row was passed over.
  size_t checked = 0;
  for (const Text& text : table) {
    // Names the row in every failure below; otherwise a message would show two texts without
    // saying which component they belong to.
    SCOPED_TRACE(std::string(text.name) + (french ? " (French)" : " (English)"));
    // The window is made to ask, and the title it really uses is compared. This needs no object of
    // that name in the window, so the row is finished here.
    if (text.property == Property::kTitle && ask_title) {
      EXPECT_EQ(ask_title().toStdString(), french ? text.french : text.english);
      ++checked;
      continue;
    }
    const std::vector<QObject*> objects = Named(root, text);
    if (objects.empty()) {
      // The comparison is with the list of permitted absences, so a component renamed in the
      // window but not in its table fails here instead of being skipped in silence.
      EXPECT_TRUE(kComponentsOfOtherCommands.count(text.name)) << "missing from the window";
      continue;
    }
    // All the objects of that name are checked, so a submenu item translated in one menu and
    // forgotten in its twin is caught.
    for (QObject* object : objects) {
      EXPECT_EQ(Shown(object, text).toStdString(), french ? text.french : text.english);
      ++checked;
    }
  }
  return checked;
}

// Qt's own text for a message box's Cancel button.
QString QtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// The French expectations on Qt's texts depend on this file. The English ones do not, since
// English is what Qt returns with no translation installed.
bool QtHasFrench() { return QFileInfo::exists(QtTranslationsFolder() + "/qtbase_fr.qm"); }

// Every language test leaves the run French, as the other tests expect it.
class LanguageTest : public ::testing::Test {
 protected:
  // Written before the test body opens its window, so the window starts from a stored choice and
  // not from whatever the global happened to be.
  void SetUp() override { WriteLanguage(true); }
  // The flag and Qt's translator are both shared by the whole process and are put back together.
  // TearDown also runs when an ASSERT has ended the test early, which a last line in the test body
  // would not.
  void TearDown() override {
    LanguageFrench = true;
    (void)UseQtTranslations(true);
  }

  void WriteLanguage(bool french) {
    // The same folder is given to the harness, so the window reads the value written here. Opening
    // with true creates the key, which a new folder does not have yet.
    Registry hive(registry_.File("user.reg"));
    ASSERT_TRUE(hive.OpenKey(kSettingsKey, true));
    ASSERT_TRUE(hive.WriteBool("French", french));
    // Closed and checked before the window opens the same file, so a value that could not be
    // written is reported here and not as a wrong language later.
    ASSERT_TRUE(hive.CloseKey());
  }

  // The file dialog title the correlation window asks with (no file given: it cancels).
  static std::function<QString()> CorTitleAsker(TCorDial& cor, ScriptedDialogs& dialogs) {
    // The lambda keeps references to the window and to its dialogs: both must outlive it. In these
    // tests it is passed straight to ExpectTexts and ends with that call.
    return [&cor, &dialogs] {
      // Cleared before each click, so the last entry belongs to this click and a title asked
      // earlier cannot pass for it.
      dialogs.asked.clear();
      cor.findChild<QToolButton*>("SpeedButtonLeft")->click();
      // When the button opened no dialog, back() on the empty list would be undefined; the text
      // given instead makes the comparison fail with a clear message.
      return dialogs.asked.empty() ? QString("<nothing asked>")
                                   : QString::fromStdString(dialogs.asked.back().caption);
    };
  }

  // A new folder for each test, and a member so that it outlives the harness of the test body: a
  // window closed and opened again in the same test finds the settings the first one left.
  TempDir registry_;
};

// Checks the tables three times: on windows in French as built, on the same windows after the
// switch, and on windows made afterwards. The second pass finds texts the switch forgets, the
// third finds texts a constructor sets without regard to the language.
TEST_F(LanguageTest, EveryTextIsFrenchAsBuiltAndEnglishAfterTheSwitch) {
  DialHarness h(registry_.Path());
  ASSERT_TRUE(LanguageFrench);
  // Separate from the harness's own dialogs, so that what the correlation and set windows ask is
  // not mixed with the main window's questions. Declared before those windows, which keep a
  // pointer to it.
  ScriptedDialogs window_dialogs;
  // Open before the switch, and never shown: the switch reaches them all the same.
  auto cor_before = std::make_unique<TCorDial>(nullptr, &window_dialogs);
  auto serie_before = std::make_unique<TSerieDial>(&window_dialogs);
  // The unique_ptr owns this window; if Qt deleted it on closing, it would be deleted a second
  // time here.
  serie_before->setAttribute(Qt::WA_DeleteOnClose, false);

  // The count is not compared here, as the main window may lack a component of the permitted list.
  // The set browser's is not either: names given to two items make it exceed the number of rows.
  ExpectTexts(*h.dial, kDialTexts, true);
  // The count must equal the table's size: each row of the password window is found, on one object
  // each.
  EXPECT_EQ(ExpectTexts(h.dial->Pass(), kPassTexts, true), kPassTexts.size());
  ExpectTexts(*serie_before, kSerieTexts, true);
  EXPECT_EQ(ExpectTexts(*cor_before, kCorTexts, true, CorTitleAsker(*cor_before, window_dialogs)),
            kCorTexts.size());
  EXPECT_STREQ(h.dial->HelpFile(), "help/fr.html");
  // Only the French text needs the translation file; the English check after the switch runs
  // everywhere.
  if (QtHasFrench()) {
    EXPECT_EQ(QtCancel(), "Annuler");
  }
  h.Shot("language_french");

  // Triggered through the menu's action, the way a user does it, so the connection from the action
  // to the switch is tested as well.
  h.dial->Controls().English1->trigger();
  EXPECT_FALSE(LanguageFrench);
  // The two language items exclude each other: the mark has to move, not just appear on the new
  // one.
  EXPECT_TRUE(h.dial->Controls().English1->isChecked());
  EXPECT_FALSE(h.dial->Controls().Franais1->isChecked());
  // The same window objects as above, not rebuilt: the switch has to reach each text in place.
  ExpectTexts(*h.dial, kDialTexts, false);
  ExpectTexts(h.dial->Pass(), kPassTexts, false);
  ExpectTexts(*serie_before, kSerieTexts, false);
  ExpectTexts(*cor_before, kCorTexts, false, CorTitleAsker(*cor_before, window_dialogs));
  EXPECT_STREQ(h.dial->HelpFile(), "help/en.html");
  EXPECT_EQ(QtCancel(), "Cancel");
  // The page is chosen before each picture, so the two pictures show the main page and the
  // configuration page whatever page was current.
  h.dial->Controls().PageControl1->setCurrentWidget(h.dial->Controls().TabSheetMain);
  h.Shot("language_english");
  h.dial->Controls().PageControl1->setCurrentWidget(h.dial->Controls().TabSheetParametres);
  h.Shot("language_english_configuration");

  // Windows made after the switch are English from the start.
  TCorDial cor_after(nullptr, &window_dialogs);
  // The window is built while the language is already English, so these texts come from its
  // construction and not from the switch.
  ExpectTexts(cor_after, kCorTexts, false, CorTitleAsker(cor_after, window_dialogs));
  TSerieDial serie_after(&window_dialogs);
  // This one lives on the stack, where a deletion by Qt on closing would be an error.
  serie_after.setAttribute(Qt::WA_DeleteOnClose, false);
  ExpectTexts(serie_after, kSerieTexts, false);
}

// The two directions differ. Going to English rewrites the open windows, while going back changes
// the flag, the messages and Qt's texts at once but leaves the windows' own texts until the
// program starts again. The test follows both halves, then restarts to see French everywhere.
TEST_F(LanguageTest, BackToFrenchSaysSoAndLeavesTheTextsEnglishUntilTheNextStart) {
  DialHarness h(registry_.Path());
  DialControls& c = h.dial->Controls();
  ScriptedDialogs window_dialogs;
  // Opened before both switches, so it is turned to English by the first and has to stay so after
  // the second.
  auto cor_open = std::make_unique<TCorDial>(nullptr, &window_dialogs);
  c.English1->trigger();
  // Drops anything asked so far, so the single message expected below can only come from the
  // switch back.
  h.dialogs.asked.clear();

  c.Franais1->trigger();
  // The flag changes at once although the texts on screen do not, so code that reads it now
  // already answers in French.
  EXPECT_TRUE(LanguageFrench);
  EXPECT_TRUE(c.Franais1->isChecked());
  EXPECT_FALSE(c.English1->isChecked());
  ASSERT_EQ(h.dialogs.asked.size(), 1u);
  EXPECT_EQ(h.dialogs.asked[0].kind, "message");
  EXPECT_EQ(h.dialogs.asked[0].text, "Ne sera complet qu'au prochain lancement");
  EXPECT_EQ(h.dialogs.asked[0].caption, "Passage en français");
  // The texts, the help file and the open windows stay as they are; messages are French.
  ExpectTexts(*h.dial, kDialTexts, false);
  // The password window belongs to the main window and keeps its English texts with it.
  ExpectTexts(h.dial->Pass(), kPassTexts, false);
  ExpectTexts(*cor_open, kCorTexts, false, CorTitleAsker(*cor_open, window_dialogs));
  EXPECT_STREQ(h.dial->HelpFile(), "help/en.html");
  // Tr chooses by the flag at the moment of the call, so messages are French while the labels
  // around them are still English.
  EXPECT_STREQ(Tr("oui", "yes"), "oui");
  // Qt's texts come from the installed translator and not from the window's labels, so they do
  // change at once.
  if (QtHasFrench()) {
    EXPECT_EQ(QtCancel(), "Annuler");
  }
  // A window made now is built in French.
  TCorDial cor_after(nullptr, &window_dialogs);
  // Built after the flag changed, so it is French beside an open window of the same class that is
  // still English.
  ExpectTexts(cor_after, kCorTexts, true, CorTitleAsker(cor_after, window_dialogs));
  TSerieDial serie_after(&window_dialogs);
  serie_after.setAttribute(Qt::WA_DeleteOnClose, false);
  ExpectTexts(serie_after, kSerieTexts, true);
  cor_open.reset();

  // The next start is French throughout.
  ASSERT_TRUE(h.Close());
  LanguageFrench = false;  // the start must take the language from the settings
  // Opens a window on the same settings folder, which stands for the next start of the program.
  h.Open();
  EXPECT_TRUE(LanguageFrench);
  // The reference c belongs to the window that was closed, so the controls are fetched again from
  // the new one.
  EXPECT_TRUE(h.dial->Controls().Franais1->isChecked());
  EXPECT_FALSE(h.dial->Controls().English1->isChecked());
  ExpectTexts(*h.dial, kDialTexts, true);
  ExpectTexts(h.dial->Pass(), kPassTexts, true);
  EXPECT_STREQ(h.dial->HelpFile(), "help/fr.html");
}

// SetUp stored French, so an English start can only come from the value the switch itself wrote.
TEST_F(LanguageTest, TheLanguageChosenIsTheOneOfTheNextStart) {
  DialHarness h(registry_.Path());
  h.dial->Controls().English1->trigger();
  // The close has to succeed before the flag is changed and the window opened again; otherwise the
  // second start would not be a start at all.
  ASSERT_TRUE(h.Close());
  LanguageFrench = true;  // the start must take the language from the settings
  h.Open();
  EXPECT_FALSE(LanguageFrench);
  EXPECT_TRUE(h.dial->Controls().English1->isChecked());
  EXPECT_FALSE(h.dial->Controls().Franais1->isChecked());
  // A start in English has to reach the same texts as a switch made while the window is open, so
  // the same tables are used.
  ExpectTexts(*h.dial, kDialTexts, false);
  ExpectTexts(h.dial->Pass(), kPassTexts, false);
  EXPECT_STREQ(h.dial->HelpFile(), "help/en.html");
  EXPECT_STREQ(Tr("oui", "yes"), "yes");
  EXPECT_EQ(QtCancel(), "Cancel");
}

// Every text of the window and its menus, to compare one state with another.
std::vector<std::string> AllTexts(QObject& root) {
  std::vector<std::string> texts;
  // findChildren walks the tree in a fixed order, so two calls on an unchanged window give lines
  // that match one by one. The root itself is not among them, and objects without a name still add
  // a line, so an item added by a second switch shows as a longer list.
  for (QObject* object : root.findChildren<QObject*>()) {
    std::string line = object->objectName().toStdString() + "|";
    // The order of the casts matters: a QMenu is also a QWidget, so it has to be tried first or
    // its title would never be read.
    if (auto* action = qobject_cast<QAction*>(object)) {
      // The check mark is part of the line, so an item that changes state without changing its
      // text is seen too.
      line += action->text().toStdString() + "|" + std::to_string(action->isChecked());
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
      line += menu->title().toStdString();
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
      // The accessible name is read as well, since it is not visible in the window and a change to
      // it would otherwise go unnoticed.
      line += widget->toolTip().toStdString() + "|" + widget->accessibleName().toStdString();
      if (auto* button = qobject_cast<QAbstractButton*>(widget))
        line += "|" + button->text().toStdString();
      if (auto* label = qobject_cast<QLabel*>(widget)) line += "|" + label->text().toStdString();
      if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        // The tab texts are held by the tab widget, so they are read here and not with the pages.
        for (int i = 0; i < tabs->count(); ++i) line += "|" + tabs->tabText(i).toStdString();
      }
    } else {
      // For objects that are neither actions nor widgets, such as the holders of the file dialogs'
      // titles. An object without the property adds an empty text.
      line += object->property(kDialogTitleProperty).toString().toStdString();
    }
    texts.push_back(line);
  }
  return texts;
}

using testing::RecordingShell;

// Takes the texts after the first switch and compares them after the second, which catches a
// switch that appends to a text, adds an object or builds on what is already translated. The
// message, the modified state and the help file are checked as well.
TEST_F(LanguageTest, SwitchingToEnglishTwiceChangesNothingMore) {
  // Declared before the harness, which keeps a pointer to it, so it is destroyed after the window.
  // It records what the window would open, so no browser starts during the test.
  RecordingShell shell;
  DialHarness h(registry_.Path(), &shell);
  DialControls& c = h.dial->Controls();
  c.English1->trigger();
  const std::vector<std::string> once = AllTexts(*h.dial);
  const std::vector<std::string> pass_once = AllTexts(h.dial->Pass());
  // Cleared after the first switch, so the check below concerns the second one alone.
  h.dialogs.asked.clear();

  c.English1->trigger();
  EXPECT_EQ(AllTexts(*h.dial), once);
  EXPECT_EQ(AllTexts(h.dial->Pass()), pass_once);
  EXPECT_TRUE(c.English1->isChecked());
  EXPECT_FALSE(c.Franais1->isChecked());
  EXPECT_TRUE(h.dialogs.asked.empty());
  // The language is a setting and not part of the document, so changing it must not mark the
  // document as modified.
  EXPECT_FALSE(h.dial->Modified());
  // The help shown is the English one.
  c.AideIndex->trigger();
  // An assertion, because the next line reads the first entry and would go outside an empty list.
  ASSERT_EQ(shell.opened.size(), 1u);
  // Only the file's name is compared, as the folder before it depends on where the program runs.
  EXPECT_EQ(QFileInfo(QString::fromStdString(shell.opened[0])).fileName(), "en.html");
}

}  // namespace
}  // namespace glanoir
