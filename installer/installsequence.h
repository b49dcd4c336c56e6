// The installer's two sequences on this platform. Installing copies what the install file
// lists into the installation folder (by default ~/.local/opt/PRODUCT), makes its shortcuts
// as desktop entries in the menu folder (a folder under ~/.local/share/applications) and in
// ~/.config/autostart, and records itself in the machine hive of the settings store, the
// uninstall key included. Every file and folder it writes is listed, each file with its
// SHA-1, in the installation's own list; uninstalling removes exactly those (a file changed
// since is kept, with a message), then the settings store's entries.
//
// Every message is printed in French on MainConsole and in English on a second console:
// the installer talks in both languages at once and the window shows one of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/installfile.h"
#include "support/registry.h"

namespace glanoir {

class TConsole;

// The places of this platform that stand for the system's special folders.
struct InstallPlaces {
  std::string programs;      // where installation folders go: ~/.local/opt
  std::string applications;  // the menu's folder: $XDG_DATA_HOME/applications
  std::string autostart;     // start-up entries: $XDG_CONFIG_HOME/autostart
};
// From HOME, XDG_DATA_HOME and XDG_CONFIG_HOME (absolute values only, as the XDG rules
// say); empty fields when HOME is unknown.
[[nodiscard]] InstallPlaces InstallPlacesFor(const EnvironmentLookup& env);

// The registry paths of a product.
[[nodiscard]] std::string ProductKey(const std::string& product);    // Software\Orvane\P
[[nodiscard]] std::string UninstallKey(const std::string& product);  // ...\Uninstall\OrvaneP

// What the window shows before the work: the folders, from the machine hive when an
// earlier installation recorded both, else the defaults of the places.
struct InstallerSetup {
  std::string product;         // names the folders, the keys and the entries
  std::string version_text;    // "Version=" and the file version
  std::string install_folder;  // Repertoire
  std::string menu_folder;     // Menu
  std::optional<std::string> previous_version;
};
[[nodiscard]] InstallerSetup ReadInstallerSetup(Registry& machine, const InstallPlaces& places,
                                                const std::string& product,
                                                const std::string& version_text);

// The name of the installation's list of what it wrote, in the installation folder.
inline constexpr const char* kInstalledListName = "installed-files.list";

// One line of that list: a file with its SHA-1 (hex), or a folder the installation made.
struct InstalledEntry {
  enum Kind { kFile, kFolder } kind = kFile;
  std::string sha1;  // files only
  std::string path;  // absolute
};
[[nodiscard]] std::string FormatInstalledList(const std::vector<InstalledEntry>& entries);
// Lines that cannot be read are skipped.
[[nodiscard]] std::vector<InstalledEntry> ParseInstalledList(std::string_view text);

// The hex SHA-1 of a file; empty when it cannot be read.
[[nodiscard]] std::string FileSha1Hex(const std::string& path);

enum class InstallOutcome { kSucceeded, kFailed };

struct InstallerPorts {
  TConsole* english = nullptr;  // the English memo's console (required)
  Registry* machine = nullptr;  // the machine hive (required)
  Registry* user = nullptr;     // the user's hive (required for uninstalling)
  InstallPlaces places;
  std::optional<InstallFile> install_file;  // nullopt: it could not be opened
  std::string source_folder;  // where the install file's paths start (the current folder)
  std::string program_file;   // the program's file name, for the uninstall command
};

// Creates every missing folder of the path, from the first level down; each folder made is
// said ("Repertoire %s créé" / "Folder %s created") and appended to `made`.
void CreateFolderPath(const std::string& path, TConsole* english,
                      std::vector<std::string>* made = nullptr);

// The install sequence. `french` is the language radio button at that time (the value the
// main window reads as its language).
[[nodiscard]] InstallOutcome RunInstall(const InstallerSetup& setup, bool french,
                                        const InstallerPorts& ports);
// The uninstall sequence.
[[nodiscard]] InstallOutcome RunUninstall(const InstallerSetup& setup, const InstallerPorts& ports);

}  // namespace glanoir
