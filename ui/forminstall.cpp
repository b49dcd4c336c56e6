/*
 * Runs the installer's window, which installs or uninstalls according to install_mode. The
 * constructor opens the registries, builds the widgets, ties one console to each language's memo,
 * then reads the version, the earlier setup and the install file before it writes the opening
 * text. Messages go to both languages, so the radio buttons only have to switch the visible memo
 * and the captions. The main button passes the chosen folders to RunInstall or RunUninstall,
 * colours the memos, and then becomes the button that closes the window.
 */
#include "ui/forminstall.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>

#include "support/versioninfo.h"
#include "ui/dialogs.h"
#include "ui/qtcolour.h"
#include "ui/qtconsoleview.h"

namespace glanoir {
namespace {

// Red is in the lowest byte here and green in the second, the reverse of Qt's own order, so these
// values go through ToQColor and not straight into a QColor.
constexpr uint32_t kMemoGreen = 65280;
constexpr uint32_t kMemoRed = 255;
constexpr const char* kInstallFileName = "install.ini";

QString U(const std::string& text) { return QString::fromUtf8(text.c_str()); }
QString U(const char* text) { return QString::fromUtf8(text); }

QLabel* NamedLabel(QWidget* parent, const char* name, const std::string& text) {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(name);
  return label;
}

// The scroll bar is always shown so that the text width stays the same, and lines do not wrap anew
// when the text outgrows the memo.
QTextEdit* Memo(QWidget* parent, const char* name) {
  auto* memo = new QTextEdit(parent);
  memo->setObjectName(name);
  memo->setAccessibleName(name);
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

// Replaces the whole content of the memo, so it has to run before anything is printed to the
// console attached to it.
void ShowLines(QTextEdit* memo, const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) text += U(line) + "\n";
  memo->setPlainText(text);
}

}  // namespace

TFormInstall::TFormInstall(Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
  setObjectName("FormInstall");
  // Fallbacks for options left empty: the process's environment, the system's registry roots when
  // no hive is named, and a dialog provider of its own.
  if (!options_.env) options_.env = ProcessEnvironment();
  machine_ = options_.machine_hive.empty() ? std::make_unique<Registry>(RegistryRoot::kLocalMachine)
                                           : std::make_unique<Registry>(options_.machine_hive);
  user_ = options_.user_hive.empty() ? std::make_unique<Registry>(RegistryRoot::kCurrentUser)
                                     : std::make_unique<Registry>(options_.user_hive);
  if (options_.dialogs == nullptr) {
    own_dialogs_ = std::make_unique<QtDialogs>(this);
    // options_.dialogs only borrows. Here it points to own_dialogs_, which lives as long as the
    // window; a provider given by the caller must last as long too.
    options_.dialogs = own_dialogs_.get();
  }
  Build();

  // 1. Each memo is one language's console.
  french_view_ = std::make_unique<QtConsoleView>(memo_french_);
  english_view_ = std::make_unique<QtConsoleView>(memo_english_);
  // Both consoles need their view before ShowInstallMode or ShowUninstallMode prints, or the
  // opening lines would not reach the memos.
  MainConsole.AttachRichEdit(french_view_.get());
  english_console_.AttachRichEdit(english_view_.get());
  // 2. The version information.
  FillVersion();
  // 3. The language the system speaks.
  if (options_.french) {
    // The handler is called directly, because setChecked does not emit clicked. It sets the
    // captions and the radio button together.
    RadioFrenchClick();
  } else {
    RadioEnglishClick();
  }
  // 4. The folders of an earlier installation, else this platform's defaults.
  places_ = InstallPlacesFor(options_.env);
  // Takes the product and the version back from the labels, so FillVersion must have filled them
  // by now.
  setup_ = ReadInstallerSetup(*machine_, places_, product_name_->text().toStdString(),
                              version_->text().toStdString());
  repertoire_->setText(U(setup_.install_folder));
  menu_->setText(U(setup_.menu_folder));
  // 5. The install file of the current folder.
  const std::string folder = options_.current_folder.empty()
                                 ? std::filesystem::current_path().string()
                                 : options_.current_folder;
  install_file_ = ReadInstallFile(folder + "/" + kInstallFileName);
  // 6 and 7.
  if (options_.install_mode == 1) {
    // Only 1 installs; any other value uninstalls. ButtonInstallerClick makes the same test, so a
    // new mode has to be added in both places.
    ShowInstallMode();
  } else {
    ShowUninstallMode();
  }
  // 8.
  french_view_->ShowEnd();
  english_view_->ShowEnd();
}

TFormInstall::~TFormInstall() {
  // MainConsole outlives this window, and the views are destroyed after this body runs. Detaching
  // first keeps both consoles from holding a view that is gone.
  MainConsole.Detach();
  english_console_.Detach();
}

void TFormInstall::Build() {
  auto* layout = new QVBoxLayout(this);
  auto* about = new QGridLayout();
  product_name_ = NamedLabel(this, "ProductName", "");
  product_name_->setStyleSheet("font-weight: bold;");
  version_ = NamedLabel(this, "Version", "");
  description_ = NamedLabel(this, "Description", "");
  societe_ = NamedLabel(this, "Societe", "");
  trade_mark_ = NamedLabel(this, "TradeMark", "");
  legal_ = NamedLabel(this, "LegalNotice", "");
  about->addWidget(product_name_, 0, 0);
  about->addWidget(version_, 0, 1);
  about->addWidget(description_, 1, 0, 1, 2);
  about->addWidget(societe_, 2, 0);
  about->addWidget(trade_mark_, 2, 1);
  about->addWidget(legal_, 3, 0, 1, 2);
  layout->addLayout(about);

  // One memo shows at a time, in the same place.
  memos_ = new QStackedWidget(this);
  memo_french_ = Memo(memos_, "MemoFrench");
  memo_english_ = Memo(memos_, "MemoEnglish");
  memos_->addWidget(memo_french_);
  memos_->addWidget(memo_english_);
  layout->addWidget(memos_, 1);

  auto* languages = new QHBoxLayout();
  radio_french_ = new QRadioButton(U("Français"), this);
  radio_french_->setObjectName("RadioFrench");
  radio_english_ = new QRadioButton("English", this);
  radio_english_->setObjectName("RadioEnglish");
  // Matches the French captions given in Build, so that the language is consistent before a
  // handler runs. The two buttons exclude each other because they share a parent.
  radio_french_->setChecked(true);
  languages->addWidget(radio_french_);
  languages->addWidget(radio_english_);
  languages->addStretch(1);
  layout->addLayout(languages);
  connect(radio_french_, &QRadioButton::clicked, this, [this] { RadioFrenchClick(); });
  connect(radio_english_, &QRadioButton::clicked, this, [this] { RadioEnglishClick(); });

  group_box1_ = new QGroupBox(U("Répertoires"), this);
  group_box1_->setObjectName("GroupBox1");
  auto* folders = new QGridLayout(group_box1_);
  label_repertoire_ = NamedLabel(group_box1_, "LabelRepertoire", "Répertoire d'installation :");
  repertoire_ = new QLineEdit(group_box1_);
  repertoire_->setObjectName("Repertoire");
  // The installation folder changes only through its browse button, while the menu folder can also
  // be typed.
  repertoire_->setReadOnly(true);
  label_repertoire_->setBuddy(repertoire_);
  auto* label1 = NamedLabel(group_box1_, "Label1", "Menu :");
  menu_ = new QLineEdit(group_box1_);
  menu_->setObjectName("Menu");
  label1->setBuddy(menu_);
  browse_folder_ = new QPushButton("...", group_box1_);
  browse_folder_->setObjectName("ButtonParcourirRepertoire");
  browse_folder_->setToolTip("Parcourir/Browser");
  browse_folder_->setAccessibleName("Parcourir/Browser");
  browse_menu_ = new QPushButton("...", group_box1_);
  browse_menu_->setObjectName("ButtonParcourirMenu");
  browse_menu_->setToolTip("Parcourir/Browser");
  browse_menu_->setAccessibleName("Parcourir/Browser");
  folders->addWidget(label_repertoire_, 0, 0);
  folders->addWidget(repertoire_, 0, 1);
  folders->addWidget(browse_folder_, 0, 2);
  folders->addWidget(label1, 1, 0);
  folders->addWidget(menu_, 1, 1);
  folders->addWidget(browse_menu_, 1, 2);
  layout->addWidget(group_box1_);
  connect(browse_folder_, &QPushButton::clicked, this,
          [this] { ButtonParcourirRepertoireClick(); });
  connect(browse_menu_, &QPushButton::clicked, this, [this] { ButtonParcourirMenuClick(); });

  auto* buttons = new QHBoxLayout();
  button_installer_ = new QPushButton(U("Installer"), this);
  button_installer_->setObjectName("ButtonInstaller");
  button_installer_->setDefault(true);
  button_cancel_ = new QPushButton(U("Annuler"), this);
  button_cancel_->setObjectName("ButtonCancel");
  buttons->addStretch(1);
  buttons->addWidget(button_installer_);
  buttons->addWidget(button_cancel_);
  layout->addLayout(buttons);
  connect(button_installer_, &QPushButton::clicked, this, [this] { ButtonInstallerClick(); });
  connect(button_cancel_, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  resize(560, 520);
}

void TFormInstall::FillVersion() {
  const TVersion version(options_.program_path);
  product_name_->setText(U(version.product_name));
  version_->setText(U("Version=" + version.file_version));
  description_->setText(U(version.description));
  societe_->setText(U(version.company));
  trade_mark_->setText(U(version.trademarks));
  legal_->setText(U(version.legal_notice));
}

void TFormInstall::ShowInstallMode() {
  setWindowTitle(U("Installation"));
  if (install_file_) {
    ShowLines(memo_french_, install_file_->Lines(InstallFile::kFrenchWelcome));
    ShowLines(memo_english_, install_file_->Lines(InstallFile::kEnglishWelcome));
    // Set when an earlier version was found; a first installation prints nothing more. The first
    // Print has no line break, so each pair of calls makes one line.
    if (setup_.previous_version) {
      const std::string& product = setup_.product;
      english_console_.Print("Update from the version %s, ", setup_.previous_version->c_str());
      english_console_.Print("previous %s must be not running.\n", product.c_str());
      MainConsole.Print("Mise à jour depuis la version %s, ", setup_.previous_version->c_str());
      MainConsole.Print("Veillez à ce que %s soit arrêté.\n", product.c_str());
    }
  } else {
    english_console_.Print("Installation file not found\n");
    MainConsole.Print("Fichier d'installation introuvable\n");
  }
}

void TFormInstall::ShowUninstallMode() {
  setWindowTitle(U("Desinstallation"));
  const char* product = setup_.product.c_str();
  english_console_.Print("You are uninstalling %s\n", product);
  english_console_.Print("Every files in the installation folder\n");
  english_console_.Print("menus and registry entry will be deleted\n");
  MainConsole.Print("Vous allez desinstaller %s\n", product);
  MainConsole.Print("Tous les fichiers du répertoire d'installation\n");
  MainConsole.Print("et les menus seront supprimés\n");
  MainConsole.Print("ainsi que toute trace dans le registre\n");
  // Follows the language chosen earlier in the constructor. The caption must be one of those
  // TranslateButton knows, or a later change of language would leave it as it is.
  button_installer_->setText(U(radio_french_->isChecked() ? "Desinstaller" : "Uninstall"));
  browse_folder_->hide();
  browse_menu_->hide();
}

// Swaps the main button's caption for its pair in the other language. With french false,
// "Installer" matches the first column and becomes "Install". A caption already in the wanted
// language matches nothing and stays. The text is read once before the loop, so a caption just
// changed is not compared again.
void TFormInstall::TranslateButton(bool french) {
  static const char* const kPairs[][2] = {
      {"Installer", "Install"}, {"Desinstaller", "Uninstall"}, {"Quitter", "Quit"}};
  const QString text = button_installer_->text();
  for (const auto& pair : kPairs) {
    if (text == U(pair[french ? 1 : 0])) button_installer_->setText(U(pair[french ? 0 : 1]));
  }
}

void TFormInstall::RadioFrenchClick() {
  memos_->setCurrentWidget(memo_french_);
  label_repertoire_->setText(U("Répertoire d'installation :"));
  button_cancel_->setText(U("Annuler"));
  group_box1_->setTitle(U("Répertoires"));
  TranslateButton(true);
  // Does nothing after a click, which has already checked the button, but is needed when the
  // constructor calls this. No clicked signal follows, so the handler does not run twice.
  radio_french_->setChecked(true);
}

void TFormInstall::RadioEnglishClick() {
  memos_->setCurrentWidget(memo_english_);
  label_repertoire_->setText("Installation folder");
  button_cancel_->setText("Cancel");
  group_box1_->setTitle("Folders");
  TranslateButton(false);
  radio_english_->setChecked(true);
}

void TFormInstall::ButtonParcourirRepertoireClick() {
  const bool french = radio_french_->isChecked();
  char title[512];
  // The size limit cuts a very long product name short instead of overrunning the buffer, and the
  // title still ends properly.
  std::snprintf(title, sizeof title,
                french ? "Choisir où placer le sous-répertoire %s" : "Choose the folder for %s",
                setup_.product.c_str());
  const std::optional<std::string> chosen = options_.dialogs->Folder(title, places_.programs);
  // The folder chosen is the parent: choosing "/opt" for a product "Prog" gives "/opt/Prog".
  // Without a choice the field keeps its text.
  if (chosen) repertoire_->setText(U(*chosen + "/" + setup_.product));
}

void TFormInstall::ButtonParcourirMenuClick() {
  const bool french = radio_french_->isChecked();
  char title[512];
  std::snprintf(title, sizeof title,
                french ? "Choisir où placer le sous-menu %s" : "Choose the menu location for %s",
                setup_.product.c_str());
  // Works as for the installation folder, but starts from the applications folder and fills the
  // menu field.
  const std::optional<std::string> chosen = options_.dialogs->Folder(title, places_.applications);
  if (chosen) menu_->setText(U(*chosen + "/" + setup_.product));
}

void TFormInstall::ButtonCancelClick() { reject(); }

// Collects what the installing functions work on. The console and the registries are passed as
// pointers into this window, so the result must not be kept after the window is gone; the places
// and the install file are copies.
InstallerPorts TFormInstall::Ports() {
  InstallerPorts ports;
  ports.english = &english_console_;
  ports.machine = machine_.get();
  ports.user = user_.get();
  ports.places = places_;
  ports.install_file = install_file_;
  ports.source_folder = options_.current_folder;
  // Only the last part of the path is passed: "/a/b/setup" gives "setup".
  ports.program_file = std::filesystem::path(options_.program_path).filename().string();
  return ports;
}

void TFormInstall::ColourMemos(uint32_t colour) {
  // Both memos are coloured, so the result still shows after a change of language. Base is the
  // background behind the text.
  for (QTextEdit* memo : {memo_french_, memo_english_}) {
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, ToQColor(colour, palette));
    memo->setPalette(palette);
  }
}

void TFormInstall::ButtonInstallerClick() {
  // The caption is the only record of whether the work is done. A change of the "Quitter" or
  // "Quit" wording must therefore be made here, in TranslateButton and at the end of this method
  // alike.
  const QString caption = button_installer_->text();
  // 1. The work is done: the button closes the window.
  if (caption == U("Quitter") || caption == "Quit") {
    accept();
    return;
  }
  // The fields are put into a copy, so setup_ keeps what was read at the start.
  InstallerSetup setup = setup_;
  setup.install_folder = repertoire_->text().toStdString();
  setup.menu_folder = menu_->text().toStdString();
  if (options_.install_mode == 1) {
    // Any outcome but kSucceeded turns the memos red. The button still becomes "Quit" afterwards,
    // so a second attempt needs a new window.
    const InstallOutcome outcome = RunInstall(setup, radio_french_->isChecked(), Ports());
    ColourMemos(outcome == InstallOutcome::kSucceeded ? kMemoGreen : kMemoRed);
  } else {
    (void)RunUninstall(setup, Ports());
    ColourMemos(kMemoGreen);
  }
  button_installer_->setText(U(radio_french_->isChecked() ? "Quitter" : "Quit"));
}

}  // namespace glanoir
