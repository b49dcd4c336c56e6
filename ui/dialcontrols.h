// The controls of the main window, made by BuildDialControls with their object names,
// French design texts, hints and defaults. The window owns them through Qt's parents.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

namespace glanoir {

class EmbeddedBrowser;

struct DialControls {
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetMain = nullptr;
  QWidget* TabSheetConsole = nullptr;
  QWidget* TabSheetSource = nullptr;
  QWidget* TabSheetParametres = nullptr;
  QWidget* TabSheetCollection = nullptr;
  QWidget* TabSheetExplorer = nullptr;

  // Main tab, top panel.
  QFrame* Panel1 = nullptr;
  QLineEdit* Adresse = nullptr;
  QToolButton* BitBtnNaviguer = nullptr;
  QLineEdit* DateListe = nullptr;
  QPushButton* ButtonClone = nullptr;
  QToolButton* SpeedButtonPage = nullptr;
  QToolButton* SpeedButtonPlay = nullptr;
  QToolButton* SpeedButtonReplay = nullptr;
  QToolButton* SpeedButtonDouble = nullptr;
  QToolButton* SpeedButtonImageIn = nullptr;
  QToolButton* SpeedButtonRecordMiniatures = nullptr;
  QToolButton* SpeedButtonRecord = nullptr;
  QToolButton* SpeedButtonStop = nullptr;
  QToolButton* SpeedButtonSave = nullptr;
  QToolButton* SpeedButtonAspirer = nullptr;
  QToolButton* SpeedButtonAspirer2 = nullptr;
  QToolButton* SpeedButtonEffacer = nullptr;
  QLabel* LabelPage = nullptr;
  QLabel* LabelRecordMinia = nullptr;
  QLabel* LabelRecord = nullptr;
  QLabel* memFree = nullptr;
  QComboBox* Extensions = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QCheckBox* CheckBoxMiniature = nullptr;
  QCheckBox* CheckBoxChargerMiniatures = nullptr;
  QCheckBox* CheckBoxGarderMiniatures = nullptr;
  QCheckBox* CheckBoxAffichage = nullptr;
  QProgressBar* ProgressBarGeneral = nullptr;

  // Main tab, the board.
  QFrame* PanelBas = nullptr;
  QFrame* PanelClient = nullptr;
  QFrame* PanelMaster = nullptr;
  QScrollBar* VerticalScrollBar = nullptr;
  QScrollBar* HorizontalScrollBar = nullptr;
  QFrame* Shape1 = nullptr;
  QFrame* Shape2 = nullptr;
  QFrame* Shape3 = nullptr;
  QFrame* Shape4 = nullptr;

  // Renaming and console tab.
  QLineEdit* MasqueSource = nullptr;
  QLineEdit* MasqueDestination = nullptr;
  QCheckBox* CheckBoxTest = nullptr;
  QCheckBox* CheckBoxLower = nullptr;
  QCheckBox* CheckBoxFusion = nullptr;
  QPushButton* ButtonEffacerConsole = nullptr;
  QTextEdit* Memo1 = nullptr;

  // Source tab.
  QPlainTextEdit* MemoSource = nullptr;

  // Configuration tab.
  QCheckBox* CheckBoxRedirection = nullptr;
  QCheckBox* CheckBoxLiensIndirects = nullptr;
  QCheckBox* CheckBoxAnonymous = nullptr;
  QPushButton* ButtonPassword = nullptr;
  QLineEdit* EditTimePage = nullptr;
  QLineEdit* EditTimeImage = nullptr;
  QLineEdit* EditMaxPage = nullptr;
  QLineEdit* EditMaxImage = nullptr;
  QSpinBox* SpinBoxSimultanes = nullptr;
  QLineEdit* RepertoireDestination = nullptr;
  QToolButton* BitBtnParcourir = nullptr;
  QPlainTextEdit* MemoExclusion = nullptr;
  QPlainTextEdit* Filtrage2 = nullptr;
  QPushButton* ButtonPlusDate = nullptr;
  QLineEdit* EditeurImage = nullptr;
  QToolButton* ParcourirEditeur = nullptr;
  QCheckBox* CheckBoxIexplore = nullptr;  // "Chosen browser"
  QLineEdit* NavigateurChoisi = nullptr;  // the chosen browser program
  QToolButton* ParcourirNavigateur = nullptr;
  QLineEdit* ProxyServer = nullptr;
  QLineEdit* ProxyPort = nullptr;
  QLineEdit* ProxyUsername = nullptr;
  QLineEdit* ProxyPassword = nullptr;
  QCheckBox* CheckBoxMultithread = nullptr;
  QCheckBox* CheckBoxId = nullptr;

  // Collections tab.
  QTableWidget* GridCollections = nullptr;
  QPushButton* ButtonNew = nullptr;
  QPushButton* ButtonAjouter = nullptr;
  QPushButton* ButtonRecharger = nullptr;
  QPushButton* ButtonSerie = nullptr;
  QLineEdit* EditInterval = nullptr;

  // Explorer tab: the embedded browser.
  EmbeddedBrowser* CppWebBrowser1 = nullptr;

  // Menus.
  QMenu* MenuFichier = nullptr;
  QAction* FichierNouveau = nullptr;
  QAction* FichierOuvrir = nullptr;
  QAction* FichierEnregistrer = nullptr;
  QAction* FichierEnregistrerSous = nullptr;
  QAction* FichierOuvrirRangement = nullptr;  // the hunt's destination folder
  QAction* FichierSeparateur = nullptr;
  QAction* N1 = nullptr;
  QAction* FichierQuitter = nullptr;
  QMenu* Edition1 = nullptr;
  QAction* Barredeprogression1 = nullptr;
  QMenu* Langage1 = nullptr;
  QAction* English1 = nullptr;
  QAction* Franais1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* AideIndex = nullptr;
  QAction* AideAPropos = nullptr;
  QAction* Dmo1 = nullptr;
  QAction* Raligner1 = nullptr;
  QAction* Infos1 = nullptr;
  QAction* Dbloquer1 = nullptr;
  QAction* Tutoriel1 = nullptr;
  QAction* Pressepapier1 = nullptr;  // Help, Test
  QAction* Coller2 = nullptr;        // Edition: paste a list

  // Board popup.
  QMenu* PopupMenuPanel = nullptr;
  QAction* Delete1 = nullptr;
  QAction* Chargerlesminiatures1 = nullptr;
  QAction* Chargerlesimages1 = nullptr;
  QAction* lespages1 = nullptr;
  QAction* dtecterlesimages1 = nullptr;
  QAction* Unecolonnedeminiatures1 = nullptr;
  QAction* Prefixer1 = nullptr;
  QAction* Stop1 = nullptr;
  QAction* RechargeNormal = nullptr;
  QAction* Pageverspage1 = nullptr;
  QAction* Nettoyer1 = nullptr;
  QAction* Recuperer1 = nullptr;
  QAction* Effacerrouge1 = nullptr;
  QAction* Effacerbleu1 = nullptr;
  QAction* Effacerrougebleu1 = nullptr;
  QAction* Effacercouleur1 = nullptr;
  QAction* Effacerrpertoire1 = nullptr;
  QAction* Retrouverdesimages1 = nullptr;
  QAction* Rechargerlapage1 = nullptr;
  QAction* AnnulerMiniature1 = nullptr;
  QAction* Etat1 = nullptr;
  QAction* OuvrirRangement1 = nullptr;  // the popup node's folder
  QAction* Liste1 = nullptr;            // the popup's paste submenu
  QAction* Listedeliste1 = nullptr;
  QAction* Colerpage1 = nullptr;
  QAction* Pageverspages1 = nullptr;
  QAction* Ouvrir1 = nullptr;
  QAction* EditerOuvrir1 = nullptr;
  QAction* CollerHTML1 = nullptr;  // the popup's debug submenu
  QAction* Copierverssource1 = nullptr;
  QAction* CollerdepuisSource1 = nullptr;
  QAction* Explorateurinterne1 = nullptr;
  QAction* AnonymizerA1 = nullptr;
  QAction* AnonymizerB1 = nullptr;
  QAction* AnonymizerC1 = nullptr;
  QMenu* PopupMenuGrid = nullptr;
  QAction* Delete2 = nullptr;
  QAction* Renumrote1 = nullptr;
  QAction* Vrifie1 = nullptr;
  QAction* Vrifieaveclesprcdants1 = nullptr;
  QAction* Changerderpertoire1 = nullptr;
  QAction* Reconstruire1 = nullptr;
  QAction* Ouvrirunrpertoire1 = nullptr;
  QAction* Ouvrirenalatoire1 = nullptr;
  QAction* CollectionCorrelation = nullptr;
  // The board popup's submenu "Collections".
  QMenu* Collections1 = nullptr;
  QAction* Collectionner1 = nullptr;
  QAction* Trouversimilaire1 = nullptr;
  QAction* Ranger1 = nullptr;
  QAction* Nav1 = nullptr;
  QAction* Corlation1 = nullptr;
  QMenu* PopupMenuStop = nullptr;
  QAction* Stop2 = nullptr;

  // The commands menu: the toolbar's commands in its order, each entry running its
  // button's click. Entries are named "Commande" + the button's name.
  QMenu* MenuCommandes = nullptr;
};

// The property of a toolbar button that holds its shortcut (a QKeySequence), when it has one.
inline constexpr char kShortcutProperty[] = "glanoirShortcut";

// Gives each entry of the commands menu its button's hint as its text (after a change of
// language).
void FollowCommandHints(DialControls& c);

// The window's first size: the size wanted, within the screen's available area (an
// invalid area: no screen known), never below the window's minimum.
[[nodiscard]] QSize FirstWindowSize(QSize wanted, QSize minimum, QRect available);

// Makes every control of the window inside `window`, French texts.
void BuildDialControls(QMainWindow& window, DialControls& c);
// The clipboard, Source tab, embedded browser and outside tools' menu entries (part of
// BuildDialControls).
void BuildClipboardItems(QMainWindow& window, DialControls& c);

// Every object named in the English table gets its English text: menus, the dialog titles
// of ui/dialtitles.h, then the controls. Applying it again changes nothing more.
void ApplyEnglishTexts(QMainWindow& window);

}  // namespace glanoir
