// The main window's clipboard commands, its Source tab, the embedded browser and the
// outside tools: the menus' entries and what they run.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>

#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "ui/dial.h"
#include "ui/dialogs.h"
#include "ui/embeddedbrowser.h"
#include "ui/pass.h"
#include "window/clipboardhtml.h"
#include "window/huntcommandsframe.h"

namespace glanoir {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The object name lets code that holds no pointer find the entry again with findChild, as is done
// below for the menus Couleur1 and Test1. The menu owns the action it creates, so callers keep the
// pointer without deleting it.
QAction* Item(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(U(caption));
  action->setObjectName(name);
  return action;
}

QMenu* Submenu(QMenu* menu, const char* name, const char* caption) {
  QMenu* sub = menu->addMenu(U(caption));
  sub->setObjectName(name);
  return sub;
}

// Decodes the text, encodes it again and compares the bytes. An invalid byte decodes to U+FFFD,
// which encodes as EF BF BD, so a lone E9 comes back as three other bytes and the result is false.
// Empty text gives true.
bool ValidUtf8(const std::string& text) {
  const QByteArray bytes = QByteArray::fromStdString(text);
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

// Edition1, PopupMenuPanel, Help1 and the menus named Couleur1 and Test1 must be built before this
// runs, since each is used without a test. The actions stored in c are the ones
// ConnectClipboardAndTools connects, so that method has to run afterwards.
void BuildClipboardItems(QMainWindow& window, DialControls& c) {
  c.Coller2 = new QAction(U("&Coller"), c.Edition1);
  c.Coller2->setObjectName("Coller2");
  c.Edition1->insertAction(c.Barredeprogression1, c.Coller2);

  QMenu* popup = c.PopupMenuPanel;
  QMenu* paste = Submenu(popup, "Coller3", "Coller");
  c.Liste1 = Item(paste, "Liste1", "Liste *.*");
  c.Listedeliste1 = Item(paste, "Listedeliste1", "Liste de liste *.*");
  c.Colerpage1 = Item(paste, "Colerpage1", "Page normale");
  c.Pageverspages1 = Item(paste, "Pageverspages1", "Page vers pages");
  c.Ouvrir1 = Item(popup, "Ouvrir1", "Naviguer/Ouvrir");
  c.EditerOuvrir1 = Item(popup, "EditerOuvrir1", "Editer/Ouvrir");

  // The search goes by object name: renaming the menu Couleur1 elsewhere would leave this pointer
  // null.
  auto* debug = window.findChild<QMenu*>("Couleur1");
  c.CollerHTML1 = Item(debug, "CollerHTML1", "Html (sos)");
  QMenu* source = Submenu(debug, "Source1", "Source");
  c.Copierverssource1 = Item(source, "Copierverssource1", "Copier vers Source");
  c.CollerdepuisSource1 = Item(source, "CollerdepuisSource1", "Coller depuis Source");
  c.Explorateurinterne1 = Item(debug, "Explorateurinterne1", "Explorateur interne");
  QMenu* proxy = Submenu(debug, "Proxy1", "Proxy");
  c.AnonymizerA1 = Item(proxy, "AnonymizerA1", "Anonymiseur A");
  c.AnonymizerB1 = Item(proxy, "AnonymizerB1", "Anonymiseur B");
  c.AnonymizerC1 = Item(proxy, "AnonymizerC1", "Anonymiseur C");

  c.Tutoriel1 = new QAction(U("Tutoriel"), c.Help1);
  c.Tutoriel1->setObjectName("Tutoriel1");
  auto* test = window.findChild<QMenu*>("Test1");
  // The anchor is the action that stands for the submenu Test1, so the tutorial entry lands just
  // before it in Help1.
  c.Help1->insertAction(test->menuAction(), c.Tutoriel1);
  c.Pressepapier1 = Item(test, "Pressepapier1", "Presse papier");
}

// Copies the clipboard into pairs of format name and raw bytes, one for each format offered, in
// the order Qt lists them. Nothing is decoded here, and zero bytes inside the data are kept. A
// clipboard without data gives an empty list.
ClipboardContents TDial::ReadClipboard() {
  ClipboardContents contents;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr) return contents;
  for (const QString& format : data->formats()) {
    contents.push_back({format.toStdString(), data->data(format).toStdString()});
  }
  return contents;
}

void TDial::ConnectClipboardAndTools() {
  // The commands receive this reader instead of the contents, so the clipboard is read when a
  // command calls it, not when the menus are connected.
  const ClipboardRead read = [] { return std::optional<ClipboardContents>(ReadClipboard()); };
  using Paste = void (HuntCommands::*)(const ClipboardRead&);
  auto paste = [this, read](QAction* action, Paste command) {
    // The pointer to member is captured by value, because the parameter is gone by the time the
    // action fires. commands_ is tested at each click, and get() is needed since smart pointers
    // have no ->* operator.
    connect(action, &QAction::triggered, this, [this, read, command] {
      statusBar()->clearMessage();
      if (commands_) (commands_.get()->*command)(read);
    });
  };
  paste(c_.Coller2, &HuntCommands::Coller1Click);
  paste(c_.Liste1, &HuntCommands::Liste1Click);
  paste(c_.Listedeliste1, &HuntCommands::Listedeliste1Click);
  paste(c_.Colerpage1, &HuntCommands::Colerpage1Click);
  paste(c_.Pageverspages1, &HuntCommands::Pageverspages1Click);
  paste(c_.CollerHTML1, &HuntCommands::CollerHTML1Click);

  connect(c_.Pressepapier1, &QAction::triggered, this, [this] { Pressepapier1Click(); });
  connect(c_.Copierverssource1, &QAction::triggered, this, [this] { Copierverssource1Click(); });
  connect(c_.CollerdepuisSource1, &QAction::triggered, this,
          [this] { CollerdepuisSource1Click(); });
  connect(c_.Explorateurinterne1, &QAction::triggered, this,
          [this] { Explorateurinterne1Click(); });
  connect(c_.BitBtnNaviguer, &QToolButton::clicked, this, [this] { BitBtnNaviguerClick(); });
  connect(c_.ParcourirEditeur, &QToolButton::clicked, this, [this] { ParcourirEditeurClick(); });
  connect(c_.ParcourirNavigateur, &QToolButton::clicked, this,
          [this] { ParcourirNavigateurClick(); });
  // Typing and the picker of ParcourirNavigateurClick both end here, so this is where the program
  // path is stored and the modified mark set for either of them.
  connect(c_.NavigateurChoisi, &QLineEdit::textChanged, this, [this](const QString& text) {
    modified_ = true;
    tools_.browser_program = text.toStdString();
  });
  connect(c_.AnonymizerA1, &QAction::triggered, this, [this] { AnonymizerClick(Anonymiser::kA); });
  connect(c_.AnonymizerB1, &QAction::triggered, this, [this] { AnonymizerClick(Anonymiser::kB); });
  connect(c_.AnonymizerC1, &QAction::triggered, this, [this] { AnonymizerClick(Anonymiser::kC); });
  connect(c_.ButtonClone, &QPushButton::clicked, this, [this] { ButtonCloneClick(); });
  connect(c_.Tutoriel1, &QAction::triggered, this, [this] { Tutoriel1Click(); });
  connect(c_.Ouvrir1, &QAction::triggered, this, [this] {
    // The context node is taken at the moment of the click and may be null, in which case the
    // entry does nothing. EditerOuvrir1 follows the same rule.
    if (TWinHTTP* node = board_->TakeContextNode()) {
      command_frame::Guarded("crash shell execute\n", [node] { OpenNode(*node); });
    }
  });
  connect(c_.EditerOuvrir1, &QAction::triggered, this, [this] {
    if (TWinHTTP* node = board_->TakeContextNode()) {
      command_frame::Guarded("crash voir image\n", [node] { ExploreNode(*node); });
    }
  });
}

void TDial::Pressepapier1Click() {
  modified_ = true;
  for (const std::string& line : ClipboardListing(ReadClipboard())) {
    // The line is passed as an argument, not as the format, so a percent sign found in the
    // clipboard is printed as it is.
    MainConsole.Print("%s\n", line.c_str());
  }
}

// Shows the page text of the context node in the Source tab. The node is taken before RunLocked
// and tested inside it, so a null node leaves the memo, the flag and the current tab as they were.
void TDial::Copierverssource1Click() {
  if (!commands_) return;
  TWinHTTP* node = board_->TakeContextNode();
  commands_->RunLocked("crash analyse\n", [&] {
    if (node == nullptr) return;
    const std::string view = SourceView(node->PageText);
    // A text that is not UTF-8 is shown byte for byte and taken back the same way.
    source_latin1_ = !ValidUtf8(view);
    // Latin-1 gives each byte one character, E9 becoming U+00E9, so nothing is replaced on the way
    // in. source_latin1_ remembers the choice for CollerdepuisSource1Click, which must encode with
    // the same one.
    c_.MemoSource->setPlainText(source_latin1_ ? QString::fromLatin1(view.data(), view.size())
                                               : QString::fromStdString(view));
    c_.PageControl1->setCurrentWidget(c_.TabSheetSource);
  });
}

// The text goes to the node that is the context node now, which need not be the one it was copied
// from. The encoding, however, is the one chosen by the last Copierverssource1Click.
void TDial::CollerdepuisSource1Click() {
  if (!commands_) return;
  TWinHTTP* node = board_->TakeContextNode();
  commands_->RunLocked("crash coller\n", [&] {
    if (node == nullptr) return;
    const QString text = c_.MemoSource->toPlainText();
    node->PageText = source_latin1_ ? text.toLatin1().toStdString() : text.toStdString();
  });
}

// Loads the node's address in the embedded browser, waits for the page, then stores its HTML and
// final address in the node. The wait stays outside RunLocked; just the last step, which writes to
// the node, is done inside it.
void TDial::Explorateurinterne1Click() {
  TWinHTTP* node = board_->TakeContextNode();
  if (node == nullptr || !commands_) return;
  command_frame::Guarded("crash shell execute\n", [&] {
    // A copy is kept because the node may be gone after the wait; it also serves to notice that
    // the address was changed meanwhile.
    const std::string url = node->Url;
    c_.CppWebBrowser1->Navigate(QUrl(QString::fromStdString(url)));
    c_.PageControl1->setCurrentWidget(c_.TabSheetExplorer);
    // The window stays alive while the page loads: other commands and the refresh run.
    while (c_.CppWebBrowser1->Busy()) {
      // Hand-overs are run on each turn because this loop holds up the method that would otherwise
      // return to the window's normal event loop.
      RunHandOvers();
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    const std::optional<QString> html = c_.CppWebBrowser1->BodyHtml();
    if (!html) return;
    const std::string location = c_.CppWebBrowser1->Location().toString().toStdString();
    commands_->RunLocked("crash shell execute\n", [&] {
      // Commands ran meanwhile: the node may have gone, or been given another address.
      TWinHTTP* root = tree_.Root();
      // The order of the tests matters: membership in the tree is checked first, and node->Url is
      // read just when the node is still there.
      if (root == nullptr || !NodeInSubtree(*root, node) || node->Url != url) return;
      node->PageText = html->toStdString();
      node->Url = location;
    });
  });
}

void TDial::BitBtnNaviguerClick() {
  OpenAddressOutside(*external_, tools_, c_.CheckBoxIexplore->isChecked(),
                     c_.Adresse->text().toStdString());
}

void TDial::ParcourirEditeurClick() {
  FileDialogRequest request;
  request.title = Tr("Sélectionner l'éditeur d'image", "Select your picture editor");
  request.filters = {Tr("Exécutable (*)", "Program (*)")};
  const std::optional<std::string> editor = Dialogs().OpenFile(request);
  if (!editor) return;
  // setText is reached after a file was chosen; a cancelled dialog returns above and leaves the
  // old editor and the modified mark alone.
  c_.EditeurImage->setText(U(editor->c_str()));  // the engine's setting follows its text
  modified_ = true;
}

void TDial::ParcourirNavigateurClick() {
  FileDialogRequest request;
  request.title = Tr("Sélectionner le navigateur", "Select your browser");
  request.filters = {Tr("Exécutable (*)", "Program (*)")};
  const std::optional<std::string> browser = Dialogs().OpenFile(request);
  if (!browser) return;
  // Setting the text fires textChanged, whose handler stores the path, so tools_ is not written
  // here. The box is then ticked, and BitBtnNaviguerClick passes its state on with the address.
  c_.NavigateurChoisi->setText(U(browser->c_str()));
  c_.CheckBoxIexplore->setChecked(true);
}

void TDial::AnonymizerClick(Anonymiser which) {
  TWinHTTP* node = board_->TakeContextNode();
  if (node == nullptr) return;
  external_->OpenWithHandler(AnonymisedAddress(tools_, which, node->Url));
}

void TDial::ButtonCloneClick() {
  // The argument list may be empty, and then an empty string is used instead of reading element 0.
  const std::string argument0 = options_.arguments.empty() ? std::string() : options_.arguments[0];
  external_->Launch(CloneRequest(argument0, start_folder_, pass_->CurrentPassword));
}

void TDial::Tutoriel1Click() {
  // The path is made absolute, so a relative data folder is resolved against the current directory
  // before the page is looked for and opened.
  const QString page =
      QFileInfo(QString::fromStdString(TutorialPage(options_.data_folder, LanguageFrench)))
          .absoluteFilePath();
  if (!QFileInfo::exists(page)) {
    MainConsole.PrintColor(kColourRed,
                           Tr("tutoriel introuvable : %s\n", "tutorial not found: %s\n"),
                           page.toStdString().c_str());
    return;
  }
  const std::string path = page.toStdString();
  // The callback holds its own copy of the path and so does not depend on this method still
  // running when a failure is reported.
  Shell().OpenLocal(path, [this, path](const std::string& reason) {
    Dialogs().Message(
        std::string(Tr("Impossible d'afficher le tutoriel ", "Cannot show the tutorial ")) + path +
            Tr(" : ", ": ") + reason + ".",
        Tr("Tutoriel", "Tutorial"), MessageIcon::kError);
  });
}

}  // namespace glanoir
