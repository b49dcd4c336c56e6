// The main window's controls with their design texts. Arrangement: an address row, the
// toolbar, then the board filling the rest of the main tab; the other tabs are forms.
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/commandaccessible.h"
#include "ui/dialcontrols.h"
#include "ui/dialtitles.h"
#include "ui/embeddedbrowser.h"
#include "ui/flowlayout.h"
#include "window/dialsettings.h"

namespace glanoir {
namespace {

// Fills a DialControls structure with the main window's widgets and menus, giving them object
// names, French captions and starting values. BuildDialControls drives the work: it makes the tab
// widget, has one builder fill each larger tab, then builds the menus, which read what the earlier
// steps stored in the structure. Small helpers create the widgets under a Qt parent, which owns
// them, so the structure holds plain pointers that stay valid as long as the window's children do.
// A table of toolbar buttons links the panel to the command menu, and FollowCommandHints uses it
// again when the hints change.
QString U(const char* text) { return QString::fromUtf8(text); }

// Passes the parent as the last constructor argument, after the forwarded ones, so it suits Qt
// classes whose constructor ends with the parent: a QLabel gets (text, parent), a QTableWidget
// gets (1, 3, parent). The parent deletes the widget, and callers must not.
template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, Args&&... args) {
  auto* widget = new T(std::forward<Args>(args)..., parent);
  widget->setObjectName(name);
  return widget;
}

// Replaces an accessible name set earlier, so a control that needs a spoken name different from
// its tooltip must set that name after this call.
void SetHint(QWidget* widget, const char* hint) {
  widget->setToolTip(U(hint));
  // Icon-only and text-entry controls are named by their hint for screen readers.
  widget->setAccessibleName(U(hint));
}

// A caption replaces the icon altogether: the icon argument is then ignored. SpeedButtonReplay,
// for instance, passes SP_MediaPlay but shows ">". The object built is a CommandButton, handed
// back as the QToolButton that the structure's fields and the command table use.
QToolButton* Speed(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon,
                   const char* caption = nullptr) {
  auto* button = Make<CommandButton>(parent, name);
  // Checkable, so each click, from the mouse or from click(), also flips the checked state. Code
  // that uses that state as a "running" mark has to allow for the flip.
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setIconSize(QSize(22, 22));
  if (caption) {
    button->setText(U(caption));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  } else {
    button->setIcon(parent->style()->standardIcon(icon));
  }
  button->setMinimumSize(30, 30);
  SetHint(button, hint);
  return button;
}

// The text is a bare number, so the accessible name is what tells a screen reader what is being
// counted. The minimum width keeps a short number from making the label narrower than 22 pixels.
QLabel* Counter(QWidget* parent, const char* name, const char* text, const char* accessible) {
  auto* label = Make<QLabel>(parent, name, U(text));
  label->setMinimumWidth(22);
  label->setAccessibleName(U(accessible));
  return label;
}

// Sets an accessible name but no tooltip, because these fields usually stand beside a visible
// label. Callers that want a tooltip add it themselves.
QLineEdit* Edit(QWidget* parent, const char* name, const char* text, const char* accessible) {
  auto* edit = Make<QLineEdit>(parent, name, U(text));
  edit->setAccessibleName(U(accessible));
  return edit;
}

// Appends to the end of the menu, so the order of the calls is the order the user sees. The menu
// owns the action. An "&" in the caption marks the mnemonic letter.
QAction* Item(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(U(caption));
  action->setObjectName(name);
  return action;
}

// Creates the widgets first and arranges them at the end. The hints given here are also the source
// of the command menu's texts, so this has to run before BuildCommandMenu.
void BuildTopPanel(QWidget* tab, DialControls& c) {
  c.Panel1 = Make<QFrame>(tab, "Panel1");
  // With this policy a right click emits customContextMenuRequested instead of opening a menu by
  // itself; whoever connects to the signal decides what appears.
  c.Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
  QWidget* p = c.Panel1;

  c.Adresse = Make<QLineEdit>(p, "Adresse");
  SetHint(c.Adresse, "Adresse de la page");
  c.Adresse->setPlaceholderText("http://");
  c.BitBtnNaviguer = Make<QToolButton>(p, "BitBtnNaviguer");
  c.BitBtnNaviguer->setIcon(p->style()->standardIcon(QStyle::SP_DirLinkIcon));
  SetHint(c.BitBtnNaviguer, "Parcourir");
  c.DateListe = Make<QLineEdit>(p, "DateListe", U("DateListe"));
  SetHint(c.DateListe, "Date de copie");
  c.DateListe->setMaximumWidth(110);
  c.ButtonClone = Make<QPushButton>(p, "ButtonClone", U("Clone"));

  c.SpeedButtonPage = Speed(p, "SpeedButtonPage", "Charger les pages non encore chargées",
                            QStyle::SP_FileDialogNewFolder);
  c.LabelPage = Counter(p, "LabelPage", "0", "Chargeurs de pages");
  c.SpeedButtonPlay =
      Speed(p, "SpeedButtonPlay", "Charger/Analyser une page normale", QStyle::SP_MediaPlay);
  c.SpeedButtonReplay =
      Speed(p, "SpeedButtonReplay", "Analyser les pages non analysées", QStyle::SP_MediaPlay, ">");
  c.SpeedButtonDouble = Speed(p, "SpeedButtonDouble", "Charger/Analyser page vers pages",
                              QStyle::SP_MediaSeekForward);
  c.SpeedButtonImageIn = Speed(p, "SpeedButtonImageIn", "Charger/Analyser une page d'images",
                               QStyle::SP_FileDialogContentsView);
  c.SpeedButtonRecordMiniatures = Speed(p, "SpeedButtonRecordMiniatures", "Afficher les miniatures",
                                        QStyle::SP_FileDialogListView);
  c.LabelRecordMinia = Counter(p, "LabelRecordMinia", "0", "Chargeurs de miniatures");
  c.SpeedButtonRecord =
      Speed(p, "SpeedButtonRecord", "Enregistrer les images", QStyle::SP_ArrowDown);
  c.LabelRecord = Counter(p, "LabelRecord", "0", "Enregistreurs d'images");
  c.SpeedButtonStop = Speed(p, "SpeedButtonStop", "Stop", QStyle::SP_MediaStop);
  c.SpeedButtonSave = Speed(p, "SpeedButtonSave", "Sauvegarder", QStyle::SP_DialogSaveButton);
  c.SpeedButtonAspirer = Speed(p, "SpeedButtonAspirer", "Analyser une liste de pages normales",
                               QStyle::SP_FileDialogDetailedView);
  c.SpeedButtonAspirer->setContextMenuPolicy(Qt::CustomContextMenu);
  c.SpeedButtonAspirer2 =
      Speed(p, "SpeedButtonAspirer2", "Aspirer un site", QStyle::SP_DriveNetIcon);
  c.SpeedButtonEffacer = Speed(p, "SpeedButtonEffacer", "Supprimer tout", QStyle::SP_TrashIcon);
  c.memFree = Counter(p, "memFree", "99", "Mémoire disponible");
  c.memFree->setToolTip(U("Mémoire disponible"));
  // A label normally lets its parent's background show through. Filling it makes a background
  // colour set in its palette visible.
  c.memFree->setAutoFillBackground(true);
  c.memFree->setAlignment(Qt::AlignCenter);
  // Overrides the 22 pixels set by Counter.
  c.memFree->setMinimumWidth(28);

  c.Extensions = Make<QComboBox>(p, "Extensions");
  // The entries are suggestions: the user can type another list of extensions, so readers must
  // take the current text and not the index.
  c.Extensions->setEditable(true);
  for (const char* item : {".jpg,.jpeg,", ".jpg,.jpeg,.gif,", ".jpg,.jpeg,.gif,..bmp", ".gif,",
                           ".mp3,", ".wav,", ".wav,.mp3,"}) {
    c.Extensions->addItem(U(item));
  }
  c.Extensions->setCurrentText(U(".jpg,.jpeg,"));
  SetHint(c.Extensions, "Extensions des fichiers à capturer");
  c.Extensions->setMinimumWidth(130);

  c.GroupBox1 = Make<QGroupBox>(p, "GroupBox1", U("Miniatures"));
  c.CheckBoxMiniature = Make<QCheckBox>(c.GroupBox1, "CheckBoxMiniature", U("Existent"));
  c.CheckBoxMiniature->setChecked(true);
  // Only a tooltip, not SetHint: the box's caption already names it for screen readers, and
  // SetHint would replace that name.
  c.CheckBoxMiniature->setToolTip(U("Ne charger que les cibles de miniature"));
  c.CheckBoxChargerMiniatures =
      Make<QCheckBox>(c.GroupBox1, "CheckBoxChargerMiniatures", U("Afficher"));
  c.CheckBoxChargerMiniatures->setChecked(true);
  c.CheckBoxGarderMiniatures =
      Make<QCheckBox>(c.GroupBox1, "CheckBoxGarderMiniatures", U("Garder"));
  auto* group = new QHBoxLayout(c.GroupBox1);
  group->setContentsMargins(6, 0, 6, 2);
  group->addWidget(c.CheckBoxMiniature);
  group->addWidget(c.CheckBoxChargerMiniatures);
  group->addWidget(c.CheckBoxGarderMiniatures);
  c.CheckBoxAffichage = Make<QCheckBox>(p, "CheckBoxAffichage", U("Affichage"));
  c.CheckBoxAffichage->setChecked(true);
  // An explicit hide() survives the showing of the window, which reveals only children that were
  // not hidden by name. The box stays checked and its state can still be read.
  c.CheckBoxAffichage->hide();

  c.ProgressBarGeneral = Make<QProgressBar>(p, "ProgressBarGeneral");
  c.ProgressBarGeneral->setFixedHeight(8);
  // Without its text the bar can be as thin as 8 pixels. The accessible name below then says what
  // it measures.
  c.ProgressBarGeneral->setTextVisible(false);
  c.ProgressBarGeneral->setAccessibleName(U("Progression"));

  // Made without a parent: addLayout below hands it to the panel's layout, which then owns it.
  auto* address = new QHBoxLayout;
  address->addWidget(c.Adresse, 1);
  address->addWidget(c.BitBtnNaviguer);
  address->addWidget(c.DateListe);
  address->addWidget(c.ButtonClone);

  // The toolbar wraps in a narrow window.
  auto* tools = new FlowLayout(2);
  // This order is what the user sees, and each counter follows the button it counts for. The list
  // type is spelled out because the elements are buttons and labels, from which the compiler could
  // not deduce a common pointer type.
  for (QWidget* w : std::initializer_list<QWidget*>{
           c.SpeedButtonPage, c.LabelPage, c.SpeedButtonPlay, c.SpeedButtonReplay,
           c.SpeedButtonDouble, c.SpeedButtonImageIn, c.SpeedButtonRecordMiniatures,
           c.LabelRecordMinia, c.SpeedButtonRecord, c.LabelRecord, c.SpeedButtonStop,
           c.SpeedButtonSave, c.SpeedButtonAspirer, c.SpeedButtonAspirer2, c.SpeedButtonEffacer,
           c.memFree}) {
    tools->addWidget(w);
  }
  tools->addWidget(c.Extensions);
  tools->addWidget(c.GroupBox1);
  tools->addWidget(c.CheckBoxAffichage);

  auto* layout = new QVBoxLayout(c.Panel1);
  // No bottom margin, so that the board begins right under the progress bar.
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(3);
  layout->addLayout(address);
  layout->addLayout(tools);
  layout->addWidget(c.ProgressBarGeneral);
}

// Nests three frames: PanelBas holds the layout, PanelClient is the visible opening, and
// PanelMaster lies inside it and is clipped at its edges. The scroll bars are independent widgets
// beside PanelClient, so they move nothing until code connects them to the board.
void BuildBoard(QWidget* tab, DialControls& c) {
  c.PanelBas = Make<QFrame>(tab, "PanelBas");
  c.PanelClient = Make<QFrame>(c.PanelBas, "PanelClient");
  c.PanelClient->setFrameShape(QFrame::StyledPanel);
  c.PanelClient->setContextMenuPolicy(Qt::CustomContextMenu);
  c.PanelClient->setAccessibleName(U("Planche"));
  // PanelClient has no layout to derive a size from, so without this the grid could shrink it to
  // almost nothing. The value also counts in the minimum size hint that limits the window's first
  // size.
  c.PanelClient->setMinimumSize(200, 150);
  // The board's origin: tiles are placed on it at the board's own coordinates.
  c.PanelMaster = Make<QFrame>(c.PanelClient, "PanelMaster");
  c.PanelMaster->setContextMenuPolicy(Qt::CustomContextMenu);
  // PanelMaster belongs to no layout, so its place and size are those set by hand. Resizing the
  // window leaves them alone until code changes them.
  c.PanelMaster->setGeometry(0, 0, 600, 400);
  c.VerticalScrollBar = Make<QScrollBar>(c.PanelBas, "VerticalScrollBar", Qt::Vertical);
  c.VerticalScrollBar->setAccessibleName(U("Défilement vertical"));
  c.HorizontalScrollBar = Make<QScrollBar>(c.PanelBas, "HorizontalScrollBar", Qt::Horizontal);
  c.HorizontalScrollBar->setAccessibleName(U("Défilement horizontal"));
  // Holds the addresses of the four fields, so that the assignment in the loop stores each frame
  // in the structure and not in a local copy.
  QFrame** shapes[] = {&c.Shape1, &c.Shape2, &c.Shape3, &c.Shape4};
  const char* names[] = {"Shape1", "Shape2", "Shape3", "Shape4"};
  // The bound must match both arrays. Another shape needs an entry in each of them and a higher
  // bound.
  for (int i = 0; i < 4; ++i) {
    *shapes[i] = Make<QFrame>(c.PanelMaster, names[i]);
    (*shapes[i])->setStyleSheet("background-color: #1e5aa8;");
    (*shapes[i])->hide();
  }
  // The bottom right cell stays empty, as the corner between the two scroll bars. The bars keep
  // their own thickness, and the board takes the space that remains.
  auto* grid = new QGridLayout(c.PanelBas);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(c.PanelClient, 0, 0);
  grid->addWidget(c.VerticalScrollBar, 0, 1);
  grid->addWidget(c.HorizontalScrollBar, 1, 0);
}

// The two masks and the boxes govern the renaming of files, and Memo1 below receives the text
// output. The widgets are direct children of the tab, whose layout is installed last.
void BuildConsoleTab(QWidget* tab, DialControls& c) {
  c.MasqueSource = Edit(tab, "MasqueSource", "*.*", "Masque source");
  c.MasqueSource->setToolTip(U("Masque source"));
  c.MasqueDestination = Edit(tab, "MasqueDestination", "*.*", "Masque destination");
  c.MasqueDestination->setToolTip(U("Masque destination"));
  // Purely decorative, so it has neither an object name nor a field; the tab owns it.
  auto* arrow = new QLabel("->", tab);
  c.CheckBoxTest = Make<QCheckBox>(tab, "CheckBoxTest", U("Test"));
  c.CheckBoxTest->setToolTip(U("Les fichiers ne sont pas renommés"));
  c.CheckBoxLower = Make<QCheckBox>(tab, "CheckBoxLower", U("Lower"));
  c.CheckBoxLower->setToolTip(U("Pour passer en minuscule les fichiers renommés"));
  c.CheckBoxFusion = Make<QCheckBox>(tab, "CheckBoxFusion", U("Fusion"));
  c.ButtonEffacerConsole = Make<QPushButton>(tab, "ButtonEffacerConsole", U("Effacer"));
  c.ButtonEffacerConsole->setToolTip(U("Effacer le contenu de la fenêtre"));
  c.Memo1 = Make<QTextEdit>(tab, "Memo1");
  // Stops typing and pasting by the user; code can still append text.
  c.Memo1->setReadOnly(true);
  c.Memo1->setAccessibleName(U("Console"));
  auto* row = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{c.MasqueSource, arrow, c.MasqueDestination, c.CheckBoxTest,
                                       c.CheckBoxLower, c.CheckBoxFusion, c.ButtonEffacerConsole}) {
    row->addWidget(w);
  }
  row->addStretch(1);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(row);
  layout->addWidget(c.Memo1, 1);
}

// The tab parameter is the page inside the scroll area, not the tab sheet itself. The controls get
// design values here, and stored settings can replace them later.
void BuildParametersTab(QWidget* tab, DialControls& c) {
  c.CheckBoxRedirection = Make<QCheckBox>(tab, "CheckBoxRedirection", U("Redirection"));
  c.CheckBoxRedirection->setChecked(true);
  c.CheckBoxLiensIndirects =
      Make<QCheckBox>(tab, "CheckBoxLiensIndirects", U("Liens indirects en http://"));
  c.CheckBoxAnonymous = Make<QCheckBox>(tab, "CheckBoxAnonymous", U("Anonymous"));
  c.ButtonPassword = Make<QPushButton>(tab, "ButtonPassword", U("Mot de passe"));
  c.CheckBoxIexplore = Make<QCheckBox>(tab, "CheckBoxIexplore", U("Navigateur choisi"));
  c.CheckBoxIexplore->setChecked(true);
  c.CheckBoxMultithread = Make<QCheckBox>(tab, "CheckBoxMultithread", U("Multithread"));
  c.CheckBoxMultithread->setChecked(true);
  // This box and CheckBoxId are hidden and are not put in any layout. Calling show() on either
  // would place it in the page's top left corner, over other controls, so give it a place in the
  // layout first.
  c.CheckBoxMultithread->hide();
  c.CheckBoxId = Make<QCheckBox>(tab, "CheckBoxId", U("IdHTTP"));
  c.CheckBoxId->setChecked(true);
  c.CheckBoxId->hide();

  auto* timeouts = Make<QGroupBox>(tab, "GroupBoxTimeout", U("Time out (secondes)"));
  c.EditTimePage = Edit(timeouts, "EditTimePage", "60", "Time out page (secondes)");
  c.EditTimeImage = Edit(timeouts, "EditTimeImage", "120", "Time out image (secondes)");
  auto* timeout_form = new QFormLayout(timeouts);
  // The text form of addRow makes the label itself and leaves it without an object name. The rows
  // that pass a QLabel of their own do so with a name by which the label can be found later.
  timeout_form->addRow(U("Page :"), c.EditTimePage);
  auto* image_label = Make<QLabel>(timeouts, "LabelImage", U("Image :"));
  timeout_form->addRow(image_label, c.EditTimeImage);

  auto* sizes = Make<QGroupBox>(tab, "GroupBoxTailles", U("Tailles max"));
  c.EditMaxPage = Edit(sizes, "EditMaxPage", "256", "Page max (Mo)");
  c.EditMaxImage = Edit(sizes, "EditMaxImage", "512", "Image max (Mo)");
  auto* size_form = new QFormLayout(sizes);
  size_form->addRow(Make<QLabel>(sizes, "LabelMaxPage", U("Page max (Mo)")), c.EditMaxPage);
  size_form->addRow(Make<QLabel>(sizes, "LabelMaxImage", U("Image max (Mo)")), c.EditMaxImage);
  c.SpinBoxSimultanes = Make<QSpinBox>(sizes, "SpinBoxSimultanes");
  // The range comes before the value because setValue clamps to the range in force. A new spin box
  // allows 0 to 99, so a default above 99 would be cut if the order were reversed.
  c.SpinBoxSimultanes->setRange(kSimultaneousMin, kSimultaneousMax);
  c.SpinBoxSimultanes->setValue(kSimultaneousDefault);
  c.SpinBoxSimultanes->setAccessibleName(U("Téléchargements simultanés"));
  size_form->addRow(Make<QLabel>(sizes, "LabelSimultanes", U("Téléchargements simultanés")),
                    c.SpinBoxSimultanes);
  auto* limits = new QVBoxLayout;
  limits->addWidget(timeouts);
  limits->addWidget(sizes);
  limits->addStretch(1);

  auto* folder = Make<QGroupBox>(tab, "GroupBoxFolder", U("Répertoire de rangement"));
  // The doubled backslash is C++ escaping: the field shows c:\temp.
  c.RepertoireDestination =
      Edit(folder, "RepertoireDestination", "c:\\temp", "Répertoire de rangement");
  c.BitBtnParcourir = Make<QToolButton>(folder, "BitBtnParcourir");
  c.BitBtnParcourir->setIcon(tab->style()->standardIcon(QStyle::SP_DirOpenIcon));
  SetHint(c.BitBtnParcourir, "Parcourir");
  auto* folder_row = new QHBoxLayout(folder);
  folder_row->addWidget(c.RepertoireDestination, 1);
  folder_row->addWidget(c.BitBtnParcourir);

  auto* exclusion =
      Make<QGroupBox>(tab, "GroupBox4", U("Critères d'exclusion d'une page (chaînes cherchées)"));
  c.MemoExclusion = Make<QPlainTextEdit>(exclusion, "MemoExclusion");
  SetHint(c.MemoExclusion, "Une chaîne par ligne");
  (new QVBoxLayout(exclusion))->addWidget(c.MemoExclusion);

  auto* inclusion = Make<QGroupBox>(tab, "GroupBox5", U("Critères d'inclusion d'une page"));
  auto* link_label = Make<QLabel>(inclusion, "LabelTexteLien", U("Texte du lien :"));
  c.Filtrage2 = Make<QPlainTextEdit>(inclusion, "Filtrage2");
  c.Filtrage2->setAccessibleName(U("Texte du lien"));
  // Ties the label to the memo for accessibility. The caption has no "&", so the label adds no
  // keyboard mnemonic.
  link_label->setBuddy(c.Filtrage2);
  c.ButtonPlusDate = Make<QPushButton>(inclusion, "ButtonPlusDate", U("+"));
  c.ButtonPlusDate->setAccessibleName(U("Ajouter les dates"));
  c.ButtonPlusDate->setFixedWidth(32);
  auto* inclusion_grid = new QGridLayout(inclusion);
  inclusion_grid->addWidget(link_label, 0, 0);
  inclusion_grid->addWidget(c.ButtonPlusDate, 0, 1, Qt::AlignRight);
  // Spans both columns, under the label on the left and the "+" button on the right.
  inclusion_grid->addWidget(c.Filtrage2, 1, 0, 1, 2);

  auto* editor_label = Make<QLabel>(tab, "LabelEditor", U("Editeur d'image:"));
  c.EditeurImage = Edit(tab, "EditeurImage", "", "Editeur d'image");
  // Disabled, so the path cannot be typed and comes from code such as the handler of the button
  // beside it. Tab skips a disabled field, although it is listed in the focus order below.
  c.EditeurImage->setEnabled(false);
  editor_label->setBuddy(c.EditeurImage);
  c.ParcourirEditeur = Make<QToolButton>(tab, "ParcourirEditeur");
  c.ParcourirEditeur->setIcon(tab->style()->standardIcon(QStyle::SP_DirOpenIcon));
  SetHint(c.ParcourirEditeur, "Parcourir");

  auto* proxy = Make<QGroupBox>(tab, "GroupBoxProxy", U("Proxy"));
  c.ProxyServer = Edit(proxy, "ProxyServer", "", "Serveur proxy");
  c.ProxyPort = Edit(proxy, "ProxyPort", "", "Port du proxy");
  c.ProxyUsername = Edit(proxy, "ProxyUsername", "", "Nom d'utilisateur du proxy");
  c.ProxyPassword = Edit(proxy, "ProxyPassword", "", "Mot de passe du proxy");
  // Masks the display only: text() still returns the characters as typed.
  c.ProxyPassword->setEchoMode(QLineEdit::Password);
  auto* proxy_form = new QFormLayout(proxy);
  proxy_form->addRow(Make<QLabel>(proxy, "LabelProxyServer", U("Serveur:")), c.ProxyServer);
  proxy_form->addRow(U("Port:"), c.ProxyPort);
  proxy_form->addRow(Make<QLabel>(proxy, "LabelProxyUsername", U("Nom d'utilisateur")),
                     c.ProxyUsername);
  proxy_form->addRow(Make<QLabel>(proxy, "LabelProxyPassword", U("Mot de passe :")),
                     c.ProxyPassword);

  auto* checks = new QVBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{c.CheckBoxRedirection, c.CheckBoxLiensIndirects,
                                       c.CheckBoxAnonymous, c.CheckBoxIexplore, c.ButtonPassword}) {
    checks->addWidget(w);
  }
  // The chosen browser's program, below its box.
  c.NavigateurChoisi = Edit(tab, "NavigateurChoisi", "", "Programme du navigateur choisi");
  // Grey text shown while the field is empty. It is not a value: text() returns an empty string
  // then, and the reader has to supply the fallback.
  c.NavigateurChoisi->setPlaceholderText(U("xdg-open"));
  c.ParcourirNavigateur = Make<QToolButton>(tab, "ParcourirNavigateur");
  c.ParcourirNavigateur->setIcon(tab->style()->standardIcon(QStyle::SP_DirOpenIcon));
  SetHint(c.ParcourirNavigateur, "Choisir le navigateur");
  auto* browser_row = new QHBoxLayout;
  browser_row->addWidget(c.NavigateurChoisi, 1);
  browser_row->addWidget(c.ParcourirNavigateur);
  // The position is looked up so that it follows the box if the list above changes. Today
  // CheckBoxIexplore is item 3, so the row goes in at 4 and pushes ButtonPassword to 5. If the box
  // were missing from the layout, indexOf would give -1 and the row would land at the top.
  checks->insertLayout(checks->indexOf(c.CheckBoxIexplore) + 1, browser_row);
  checks->addStretch(1);
  auto* editor_row = new QHBoxLayout;
  editor_row->addWidget(editor_label);
  editor_row->addWidget(c.EditeurImage, 1);
  editor_row->addWidget(c.ParcourirEditeur);

  // Three columns by four rows: choices, limits and proxy on top, the folder across the full
  // width, the two groups of criteria, then the editor. The exclusion group takes two columns and
  // the inclusion group one.
  auto* grid = new QGridLayout(tab);
  grid->addLayout(checks, 0, 0);
  grid->addLayout(limits, 0, 1);
  grid->addWidget(proxy, 0, 2);
  grid->addWidget(folder, 1, 0, 1, 3);
  grid->addWidget(exclusion, 2, 0, 1, 2);
  grid->addWidget(inclusion, 2, 2);
  grid->addLayout(editor_row, 3, 0, 1, 3);
  // Only the row of criteria has a stretch factor, so extra height goes to the two memos and the
  // other rows stay compact.
  grid->setRowStretch(2, 1);

  // One line per criterion: Tab leaves the memos instead of typing into them.
  c.MemoExclusion->setTabChangesFocus(true);
  c.Filtrage2->setTabChangesFocus(true);
  // Keyboard focus follows the layout: left column, time-outs, proxy, then the rows below.
  const std::initializer_list<QWidget*> order{c.CheckBoxRedirection,
                                              c.CheckBoxLiensIndirects,
                                              c.CheckBoxAnonymous,
                                              c.CheckBoxIexplore,
                                              c.NavigateurChoisi,
                                              c.ParcourirNavigateur,
                                              c.ButtonPassword,
                                              c.EditTimePage,
                                              c.EditTimeImage,
                                              c.EditMaxPage,
                                              c.EditMaxImage,
                                              c.SpinBoxSimultanes,
                                              c.ProxyServer,
                                              c.ProxyPort,
                                              c.ProxyUsername,
                                              c.ProxyPassword,
                                              c.RepertoireDestination,
                                              c.BitBtnParcourir,
                                              c.MemoExclusion,
                                              c.ButtonPlusDate,
                                              c.Filtrage2,
                                              c.EditeurImage,
                                              c.ParcourirEditeur};
  // Links neighbours pair by pair: the first turn only records its widget, so 23 controls give 22
  // links. The links must be made in sequence, because each call moves its second widget to follow
  // the first. A control added to the page must be added to the list as well to take part in this
  // order.
  QWidget* previous = nullptr;
  for (QWidget* widget : order) {
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

// The grid starts with one row and three columns as a design state; rows for real collections are
// filled in elsewhere.
void BuildCollectionTab(QWidget* tab, DialControls& c) {
  c.GridCollections = Make<QTableWidget>(tab, "GridCollections", 1, 3);
  c.GridCollections->setColumnWidth(0, 27);
  c.GridCollections->setColumnWidth(1, 290);
  c.GridCollections->setColumnWidth(2, 269);
  c.GridCollections->horizontalHeader()->hide();
  c.GridCollections->verticalHeader()->hide();
  c.GridCollections->verticalHeader()->setSectionsMovable(true);
  c.GridCollections->setContextMenuPolicy(Qt::CustomContextMenu);
  c.GridCollections->setAccessibleName(U("Collections"));
  c.ButtonNew = Make<QPushButton>(tab, "ButtonNew", U("Nouvelle"));
  c.ButtonAjouter = Make<QPushButton>(tab, "ButtonAjouter", U("Ajouter"));
  c.ButtonRecharger = Make<QPushButton>(tab, "ButtonRecharger", U("Recharger"));
  c.ButtonSerie = Make<QPushButton>(tab, "ButtonSerie", U("Serie"));
  auto* number_label = Make<QLabel>(tab, "LabelNumber", U("Numéroter tous les:"));
  c.EditInterval = Edit(tab, "EditInterval", "10", "Numéroter tous les");
  c.EditInterval->setMaximumWidth(60);
  number_label->setBuddy(c.EditInterval);
  auto* row = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{c.ButtonNew, c.ButtonAjouter, c.ButtonRecharger,
                                                    c.ButtonSerie, number_label, c.EditInterval}) {
    row->addWidget(w);
  }
  row->addStretch(1);
  auto* layout = new QVBoxLayout(tab);
  // The grid alone gets the stretch, so the buttons stay in one line at the bottom.
  layout->addWidget(c.GridCollections, 1);
  layout->addLayout(row);
}

// Creates the menu bar's menus and the three popups, and stores the entries without connecting
// them. Other builders use Langage1, MenuFichier, FichierSeparateur and PopupMenuPanel as anchors,
// so this must run before them.
void BuildMenus(QMainWindow& window, DialControls& c) {
  QMenuBar* bar = window.menuBar();
  bar->setObjectName("MainMenu1");
  c.MenuFichier = bar->addMenu(U("&Fichier"));
  c.MenuFichier->setObjectName("MenuFichier");
  c.FichierNouveau = Item(c.MenuFichier, "FichierNouveau", "&Nouveau");
  c.FichierNouveau->setShortcut(QKeySequence("Ctrl+N"));
  c.FichierOuvrir = Item(c.MenuFichier, "FichierOuvrir", "&Ouvrir...");
  c.FichierOuvrir->setShortcut(QKeySequence("Ctrl+O"));
  c.FichierEnregistrer = Item(c.MenuFichier, "FichierEnregistrer", "&Enregistrer");
  c.FichierEnregistrer->setShortcut(QKeySequence("Ctrl+E"));
  // The mnemonic is "r" because "&Enregistrer" just above already uses "E" in this menu.
  c.FichierEnregistrerSous = Item(c.MenuFichier, "FichierEnregistrerSous", "En&registrer sous...");
  // Two separators in a row, each kept in a field, so that code can insert entries between them.
  // While nothing lies between them, Qt draws them as one line. The first is also the anchor
  // before which BuildFolderItems inserts its entry.
  c.FichierSeparateur = c.MenuFichier->addSeparator();
  c.FichierSeparateur->setObjectName("FichierSeparateur");
  c.N1 = c.MenuFichier->addSeparator();
  c.N1->setObjectName("N1");
  c.FichierQuitter = Item(c.MenuFichier, "FichierQuitter", "&Quitter");

  c.Edition1 = bar->addMenu(U("&Edition"));
  c.Edition1->setObjectName("Edition1");
  c.Barredeprogression1 = Item(c.Edition1, "Barredeprogression1", "Barre de progression");
  c.Barredeprogression1->setCheckable(true);

  c.Langage1 = bar->addMenu(U("Langage"));
  c.Langage1->setObjectName("Langage1");
  // The two languages are checkable but share no action group, so clicking one does not clear the
  // other's mark. Code that switches the language has to set both.
  c.English1 = Item(c.Langage1, "English1", "English");
  c.English1->setCheckable(true);
  c.Franais1 = Item(c.Langage1, "Franais1", "Français");
  c.Franais1->setCheckable(true);
  c.Franais1->setChecked(true);

  c.Help1 = bar->addMenu(U("&Aide"));
  c.Help1->setObjectName("Help1");
  c.AideIndex = Item(c.Help1, "AideIndex", "&Index");
  // A standard key that Qt translates for the platform, F1 on Windows and most Linux desktops.
  c.AideIndex->setShortcut(QKeySequence::HelpContents);
  c.Dmo1 = Item(c.Help1, "Dmo1", "Démo : galerie locale");
  QMenu* test = c.Help1->addMenu(U("Test"));
  test->setObjectName("Test1");
  c.Raligner1 = Item(test, "Raligner1", "Ré aligner");
  c.Infos1 = Item(test, "Infos1", "Infos");
  c.Dbloquer1 = Item(test, "Dbloquer1", "Débloquer");
  c.Help1->addSeparator();
  c.AideAPropos = Item(c.Help1, "AideAPropos", "&A propos...");

  // The window is the parent and so the owner, but the menu is not in the menu bar: it appears
  // only when code pops it up, as do the grid and stop popups below.
  c.PopupMenuPanel = new QMenu(&window);
  c.PopupMenuPanel->setObjectName("PopupMenuPanel");
  QMenu* popup = c.PopupMenuPanel;
  c.Delete1 = Item(popup, "Delete1", "Supprimer");
  QMenu* load = popup->addMenu(U("Charger"));
  load->setObjectName("Charger1");
  c.Chargerlesminiatures1 = Item(load, "Chargerlesminiatures1", "les miniatures");
  c.Chargerlesimages1 = Item(load, "Chargerlesimages1", "les images");
  c.lespages1 = Item(load, "lespages1", "les pages");
  c.dtecterlesimages1 = Item(load, "dtecterlesimages1", ">détecter les images");
  c.Unecolonnedeminiatures1 = Item(popup, "Unecolonnedeminiatures1", "Une colonne de miniatures");
  c.Prefixer1 = Item(popup, "Prefixer1", "Prefixer");
  c.Stop1 = Item(popup, "Stop1", "Stop");
  QMenu* again = popup->addMenu(U("Ré-analyse"));
  again->setObjectName("Ranalyser1");
  c.RechargeNormal = Item(again, "RechargeNormal", "Normale");
  c.Pageverspage1 = Item(again, "Pageverspage1", "Page vers page");
  c.Nettoyer1 = Item(popup, "Nettoyer1", "Nettoyer");
  c.Recuperer1 = Item(popup, "Recuperer1", "Récupérer");
  QMenu* debug = popup->addMenu(U("Couleur"));
  debug->setObjectName("Couleur1");
  c.Effacerrouge1 = Item(debug, "Effacerrouge1", "Effacer rouge");
  c.Effacerbleu1 = Item(debug, "Effacerbleu1", "Effacer bleu");
  c.Effacerrougebleu1 = Item(debug, "Effacerrougebleu1", "Effacer rouge+bleu");
  c.Effacercouleur1 = Item(debug, "Effacercouleur1", "Effacer couleur");
  c.Effacerrpertoire1 = Item(debug, "Effacerrpertoire1", "Effacer répertoire");
  c.Retrouverdesimages1 = Item(debug, "Retrouverdesimages1", "Retrouver des images");
  c.Rechargerlapage1 = Item(debug, "Rechargerlapage1", "Recharger la page");
  c.AnnulerMiniature1 = Item(debug, "AnnulerMiniature1", "Annuler Miniature");
  c.Etat1 = Item(debug, "Etat1", "Etat");

  c.PopupMenuGrid = new QMenu(&window);
  c.PopupMenuGrid->setObjectName("PopupMenuGrid");
  c.Delete2 = Item(c.PopupMenuGrid, "Delete2", "Retirer");
  c.Renumrote1 = Item(c.PopupMenuGrid, "Renumrote1", "Renumérote");
  c.Vrifie1 = Item(c.PopupMenuGrid, "Vrifie1", "Vérifie seul");
  c.Vrifieaveclesprcdants1 =
      Item(c.PopupMenuGrid, "Vrifieaveclesprcdants1", "Vérifie avec les suivants");
  c.Changerderpertoire1 = Item(c.PopupMenuGrid, "Changerderpertoire1", "Changer de répertoire");
  c.Reconstruire1 = Item(c.PopupMenuGrid, "Reconstruire1", "Reconstruire");
  c.Ouvrirunrpertoire1 = Item(c.PopupMenuGrid, "Ouvrirunrpertoire1", "Ouvrir la collection");
  c.Ouvrirenalatoire1 = Item(c.PopupMenuGrid, "Ouvrirenalatoire1", "Ouvrir en aléatoire");
  c.CollectionCorrelation = Item(c.PopupMenuGrid, "CollectionCorrelation", "Correlation");
  // Added to the board's popup, not to the grid's, although it is built after the grid's entries:
  // popup still points to PopupMenuPanel. It therefore follows the Couleur submenu.
  c.Collections1 = popup->addMenu(U("Collections"));
  c.Collections1->setObjectName("Collections1");
  c.Collectionner1 = Item(c.Collections1, "Collectionner1", "Trouver exacte");
  c.Trouversimilaire1 = Item(c.Collections1, "Trouversimilaire1", "Trouver similaire");
  c.Ranger1 = Item(c.Collections1, "Ranger1", "Ranger");
  c.Nav1 = Item(c.Collections1, "Nav1", "Naviguer");
  c.Corlation1 = Item(c.Collections1, "Corlation1", "Correlation");
  c.PopupMenuStop = new QMenu(&window);
  c.PopupMenuStop->setObjectName("PopupMenuStop");
  // A separate action from Stop1 in the board's popup, so each needs its own connection.
  c.Stop2 = Item(c.PopupMenuStop, "Stop2", "Stop");
}

// The toolbar's commands in its order, with the keys of the main ones.
struct CommandEntry {
  // A pointer to a member names the field, not a button, so the table can be a compile-time
  // constant made before any control exists. c.*entry.button then gives the actual button of a
  // given structure.
  QToolButton* DialControls::*button;
  const char* shortcut;  // nullptr: none
};

// Both BuildCommandMenu and FollowCommandHints walk this table, and a toolbar button absent from
// it gets no menu entry and no key. A key must not be used twice in the window: Ctrl+N, Ctrl+O and
// Ctrl+E belong to the File menu, and Qt triggers neither action when a shortcut is ambiguous.
constexpr CommandEntry kCommandEntries[] = {
    {&DialControls::SpeedButtonPage, nullptr},
    {&DialControls::SpeedButtonPlay, "Ctrl+Return"},
    {&DialControls::SpeedButtonReplay, nullptr},
    {&DialControls::SpeedButtonDouble, nullptr},
    {&DialControls::SpeedButtonImageIn, nullptr},
    {&DialControls::SpeedButtonRecordMiniatures, "Ctrl+T"},
    {&DialControls::SpeedButtonRecord, "Ctrl+D"},
    {&DialControls::SpeedButtonStop, "Escape"},
    {&DialControls::SpeedButtonSave, nullptr},
    {&DialControls::SpeedButtonAspirer, "Ctrl+L"},
    {&DialControls::SpeedButtonAspirer2, "Ctrl+Shift+L"},
    {&DialControls::SpeedButtonEffacer, nullptr},
};

// The menu sits before the language menu. Its entries click their buttons, so that a key
// runs a command exactly as the button does (the window's key handling, which takes the
// command lock, never sees those keys).
void BuildCommandMenu(QMainWindow& window, DialControls& c) {
  c.MenuCommandes = new QMenu(U("Commandes"), &window);
  c.MenuCommandes->setObjectName("MenuCommandes");
  // Needs Langage1 to exist already, since a menu is inserted before the action that represents
  // another menu.
  window.menuBar()->insertMenu(c.Langage1->menuAction(), c.MenuCommandes);
  for (const CommandEntry& entry : kCommandEntries) {
    QToolButton* button = c.*entry.button;
    // The tooltip serves as the caption because most of these buttons show only an icon. A later
    // change of tooltip does not reach the menu by itself; FollowCommandHints copies it.
    QAction* action = c.MenuCommandes->addAction(button->toolTip());
    // For SpeedButtonPlay this gives "CommandeSpeedButtonPlay". FollowCommandHints rebuilds the
    // same name to find the action, so the prefix must stay the same in both places.
    action->setObjectName("Commande" + button->objectName());
    if (entry.shortcut != nullptr) {
      const QKeySequence keys(QString::fromLatin1(entry.shortcut));
      action->setShortcut(keys);
      // The key is only recorded on the button, as a property for code that describes it. Setting
      // it as the button's real shortcut too would make the key ambiguous with the action's.
      button->setProperty(kShortcutProperty, keys);
    }
    // click() does nothing on a disabled button, so disabling the button also stops its menu entry
    // and its key. It flips the checked state just as a mouse click does.
    QObject::connect(action, &QAction::triggered, button, &QToolButton::click);
  }
}

// "Open the destination folder": in the File menu after Save as, and in the board's popup.
void BuildFolderItems(DialControls& c) {
  // Built by hand, not with Item, which could only append to the end of the menu. The menu is
  // given as parent because insertAction does not take ownership.
  c.FichierOuvrirRangement = new QAction(U("Ouvrir le répertoire de rangement"), c.MenuFichier);
  c.FichierOuvrirRangement->setObjectName("FichierOuvrirRangement");
  c.MenuFichier->insertAction(c.FichierSeparateur, c.FichierOuvrirRangement);
  // A second action with the same caption, independent of the one in the File menu: enabling,
  // renaming or connecting one leaves the other as it is.
  c.OuvrirRangement1 =
      Item(c.PopupMenuPanel, "OuvrirRangement1", "Ouvrir le répertoire de rangement");
}

// The page is made without a parent, and addTab hands it to the tab widget. The tabs appear in the
// order of the calls, and PageControl1 must exist first.
QWidget* Tab(DialControls& c, const char* name, const char* caption) {
  auto* tab = new QWidget;
  tab->setObjectName(name);
  c.PageControl1->addTab(tab, U(caption));
  return tab;
}

// The page inside a scroll area that fills the tab: a form larger than the window scrolls
// rather than squeezing its groups over one another.
QWidget* ScrolledPage(QWidget* tab, const char* name, const char* accessible) {
  // Returns an empty page, which the caller fills and gives its own layout. The tab's layout is
  // taken by the scroll area, so nothing else may install a layout on that tab.
  auto* scroll = Make<QScrollArea>(tab, name);
  scroll->setAccessibleName(U(accessible));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the page grow with the window, down to its minimum size; below that, scroll bars appear.
  // Without this the page would keep its own size and leave the rest of the tab blank.
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  return page;
}

}  // namespace

// Works on width and height separately and applies the minimum last, so the minimum wins over the
// screen. With 900x640 wanted and 800x600 available, a minimum of 300x200 gives 800x600, while a
// minimum of 850x500 gives 850x600. Only the size of the available area matters, not its position.
QSize FirstWindowSize(QSize wanted, QSize minimum, QRect available) {
  // An invalid rectangle stands for "no screen known". Its size is empty, so bounding by it would
  // shrink the window to its minimum.
  if (!available.isValid()) return wanted.expandedTo(minimum);
  // A window larger than the screen would put its edges out of reach.
  return wanted.boundedTo(available.size()).expandedTo(minimum);
}

// Must run once on a window before its controls are used. The tabs come first because the menus
// take their captions from the toolbar's hints, and the first size comes last because it depends
// on what was built.
void BuildDialControls(QMainWindow& window, DialControls& c) {
  window.setObjectName("Dial");
  window.setWindowTitle("Glanoir");
  c.PageControl1 = Make<QTabWidget>(&window, "PageControl1");
  // The main window takes ownership of the tab widget and stretches it over the space left by the
  // menu bar and the status bar.
  window.setCentralWidget(c.PageControl1);

  c.TabSheetMain = Tab(c, "TabSheetMain", "Principal");
  BuildTopPanel(c.TabSheetMain, c);
  BuildBoard(c.TabSheetMain, c);
  auto* main_layout = new QVBoxLayout(c.TabSheetMain);
  main_layout->setContentsMargins(0, 0, 0, 0);
  main_layout->setSpacing(0);
  main_layout->addWidget(c.Panel1);
  // The stretch gives the board the height that the top panel does not need.
  main_layout->addWidget(c.PanelBas, 1);

  c.TabSheetConsole = Tab(c, "TabSheetConsole", "Renommer/Console");
  BuildConsoleTab(c.TabSheetConsole, c);
  c.TabSheetSource = Tab(c, "TabSheetSource", "Source");
  c.MemoSource = Make<QPlainTextEdit>(c.TabSheetSource, "MemoSource");
  c.MemoSource->setAccessibleName(U("Source HTML"));
  (new QVBoxLayout(c.TabSheetSource))->addWidget(c.MemoSource);
  c.TabSheetParametres = Tab(c, "TabSheetParametres", "Configuration");
  // ScrolledPage runs first and its result becomes the parent of the whole form, so the settings'
  // controls are descendants of TabSheetParametres and not its direct children.
  BuildParametersTab(ScrolledPage(c.TabSheetParametres, "ScrollParametres", "Configuration"), c);
  c.TabSheetCollection = Tab(c, "TabSheetCollection", "Collections");
  BuildCollectionTab(c.TabSheetCollection, c);
  c.TabSheetExplorer = Tab(c, "TabSheetExplorer", "Explorer");
  c.CppWebBrowser1 = Make<EmbeddedBrowser>(c.TabSheetExplorer, "CppWebBrowser1");
  c.CppWebBrowser1->setAccessibleName(U("Navigateur"));
  (new QVBoxLayout(c.TabSheetExplorer))->addWidget(c.CppWebBrowser1);

  // The order matters from here: BuildCommandMenu places its menu before Langage1, and
  // BuildFolderItems uses the File menu's separator and the board's popup, which BuildMenus
  // creates.
  BuildMenus(window, c);
  BuildCommandMenu(window, c);
  BuildFolderItems(c);
  BuildDialogTitles(window);
  BuildClipboardItems(window, c);
  const QScreen* screen = window.screen();
  // Done after the controls and menus exist, so that minimumSizeHint takes them into account. With
  // no screen, the empty QRect makes FirstWindowSize skip the screen limit.
  window.resize(FirstWindowSize(QSize(900, 640), window.minimumSizeHint(),
                                screen != nullptr ? screen->availableGeometry() : QRect()));
}

// To be called after the buttons' tooltips change, for instance on a change of language, so that
// the menu shows the same words. It needs the command menu to be built already. Only the text is
// replaced; keys and connections stay.
void FollowCommandHints(DialControls& c) {
  for (const CommandEntry& entry : kCommandEntries) {
    QToolButton* button = c.*entry.button;
    // The search uses the object name made in BuildCommandMenu, so renaming a button after the
    // build would break the match. An entry that is not found is skipped.
    if (auto* action = c.MenuCommandes->findChild<QAction*>("Commande" + button->objectName())) {
      action->setText(button->toolTip());
    }
  }
}

}  // namespace glanoir
