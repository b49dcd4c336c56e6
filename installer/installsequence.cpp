/*
 * Installs and uninstalls a product, tied together by a list kept in the installation folder: the
 * path and SHA-1 digest of the files written, and the folders made. An installation loads the
 * earlier list, records its keys, copies files, makes shortcuts and writes the merged list last,
 * even when a copy or shortcut failed, so that a partial installation can be removed. An
 * uninstallation reads the list back, deletes the files that still match their digest, then the
 * empty folders, and drops the machine's keys only when no listed file remains. Messages go to two
 * consoles, one for each language.
 */
#include "installer/installsequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "collections/serieitem.h"
#include "installer/desktopentry.h"
#include "installer/uninstallprep.h"
#include "support/atomicwrite.h"
#include "support/console.h"
#include "support/uniquefile.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

// Ends with a separator, so the product name becomes a subkey. kUninstallRoot has none at its end:
// there the product name lengthens the last component instead. Changing either would lose the keys
// of existing installations.
constexpr const char* kCompanyKey = "Software\\Orvane\\";
constexpr const char* kUninstallRoot =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane";
constexpr const char* kShortcutDescription = "Orvane";
constexpr size_t kMaxListBytes = 16u << 20;
constexpr const char* kIconFile = "data/glanoir.png";

// One message in both languages: French on MainConsole, English on the installer's second
// console. Formats take the same arguments.
void Say(const InstallerPorts& ports, uint32_t colour, const char* french, const char* english, ...)
    __attribute__((format(printf, 3, 5)));
// The format attribute makes the compiler check the arguments against the French text only, so the
// English one must be kept to the same conversions in the same order by hand. The English console
// must not be null here, unlike in CreateFolderPath.
void Say(const InstallerPorts& ports, uint32_t colour, const char* french, const char* english,
         ...) {
  char text[TConsole::kMessageCapacity];
  va_list args;
  va_start(args, english);
  // The first vsnprintf uses up its argument list, so the second needs a copy, taken before either
  // runs. Both share one buffer, which is free again once the French text is printed; a longer
  // message is cut to its size.
  va_list again;
  va_copy(again, args);
  std::vsnprintf(text, sizeof text, french, args);
  MainConsole.PrintText(colour, kStyleNone, text);
  std::vsnprintf(text, sizeof text, english, again);
  ports.english->PrintText(colour, kStyleNone, text);
  va_end(again);
  va_end(args);
}

// A relative value counts as unset, so the caller falls back on its default rather than on a place
// that depends on the current folder.
std::optional<std::string> AbsoluteVariable(const EnvironmentLookup& env, const char* name) {
  auto value = NonEmptyVariable(env, name);
  if (value && value->front() == '/') return value;
  return std::nullopt;
}

// A path of section 3 that stays inside the installation folder: relative, without ".."
// and without empty or "." components that could hide one.
bool StaysInside(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return false;
  for (const auto& part : fs::path(relative)) {
    if (part == "..") return false;
  }
  return true;
}

// The separator after the prefix is what tells a folder from a longer name: for the folder
// /opt/app, /opt/app/x is under it, but /opt/app2/x is not, since the character after the prefix
// is "2". The folder itself is not under itself, and nothing is under an empty folder.
bool IsUnder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// An absolute folder below the root, without "." or ".." parts.
bool IsAbsoluteFolder(const std::string& folder) {
  if (folder.size() < 2 || folder.front() != '/') return false;
  for (const auto& part : fs::path(folder)) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// A shortcut name that makes one file in its folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Callers must look at ok, not at the text: an empty file gives an empty text with ok true, while
// a missing file or one over the cap gives the same text with ok false. A read error returns the
// bytes read so far, also with ok false.
std::string ReadWhole(const std::string& path, bool& ok) {
  ok = false;
  const UniqueFile in = OpenFile(path, "rb");
  if (!in) return {};
  std::string bytes;
  char chunk[65536];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
    bytes.append(chunk, read);
    if (bytes.size() > kMaxListBytes) return {};
  }
  ok = !std::ferror(in.get());
  return bytes;
}

// Removes the hive file when no value is left in it, so that an uninstallation leaves no
// empty store behind; then its folder when that is empty.
void RemoveEmptyHive(const Registry& registry) {
  const std::string& file = registry.HiveFile();
  bool ok = false;
  const std::string text = ReadWhole(file, ok);
  if (!ok) return;
  size_t bad_lines = 0;
  const HiveData hive = HiveData::Parse(text, bad_lines);
  // A line the parser could not read may hold something of value, so a file with bad lines is kept
  // even when no value was parsed from it.
  if (hive.ValueCount() != 0 || bad_lines != 0) return;
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::remove(fs::path(file).parent_path(), ignored);  // only when empty
}

// One installation, run once. It keeps references to the setup and the ports, which must outlive
// it. The copying and shortcut steps add to written_ as they go, so that whatever was done before
// a failure still reaches the list.
class InstallRun {
 public:
  InstallRun(const InstallerSetup& setup, const InstallerPorts& ports)
      : setup_(setup), ports_(ports) {}

  InstallOutcome Install(bool french);

 private:
  void RecordRegistry(bool french);
  bool CopyFiles();
  // Makes the shortcuts of one section in `folder`; false at the first failure.
  bool MakeShortcuts(InstallFile::Section section, const std::string& folder);
  void RecordUninstall();
  void WriteList();

  // A file at `path` that an earlier installation did not write is somebody else's:
  // it is said and kept.
  [[nodiscard]] bool SomebodyElses(const std::string& path);

  const InstallerSetup& setup_;
  const InstallerPorts& ports_;
  // In the order written, folders included; WriteList merges it into the earlier list by path.
  std::vector<InstalledEntry> written_;
  std::set<std::string> earlier_;  // the paths an earlier installation listed
};

// Uses lstat, so a link counts as existing even when its target is gone. The comparison with
// earlier_ is on the exact text of the path: a file is recognised only when its path is put
// together the same way as in the installation that listed it.
bool InstallRun::SomebodyElses(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || earlier_.count(path) != 0) return false;
  Say(ports_, kColourRed, "%s existe déjà sans venir d'une installation : gardé\n",
      "%s already exists and was not installed: kept\n", path.c_str());
  return true;
}

void InstallRun::RecordRegistry(bool french) {
  Registry& machine = *ports_.machine;
  bool ok = machine.OpenKey(ProductKey(setup_.product), true);
  ok = ok && machine.WriteString("Program", setup_.install_folder);
  ok = ok && machine.WriteString("Menu", setup_.menu_folder);
  ok = ok && machine.WriteString("Version", setup_.version_text);
  ok = ok && machine.WriteInteger("French", french ? 1 : 0);
  // CloseKey stands first so that it runs even after a write has failed; with the operands
  // swapped, the short-circuit would leave the key open.
  ok = machine.CloseKey() && ok;
  if (!ok) {
    Say(ports_, kColourRed, "problème d'accès à la base de registre\n",
        "registry base access problem\n");
  }
}

bool InstallRun::CopyFiles() {
  // Without an install file there is nothing to copy, which counts as success; MakeShortcuts
  // treats it the same way.
  if (!ports_.install_file) return true;
  for (const std::string& line : ports_.install_file->Lines(InstallFile::kFiles)) {
    if (line.empty()) continue;
    // The list's own name is refused as well, because WriteList replaces the file of that name at
    // the end and a distributed file there would be lost.
    if (!StaysInside(line) || line == kInstalledListName) {
      Say(ports_, kColourRed, "%s refusé : le chemin sortirait du répertoire d'installation\n",
          "%s refused: the path would leave the installation folder\n", line.c_str());
      return false;
    }
    // The folders of a file in a sub-folder, said before its copy line.
    const std::string to = setup_.install_folder + "/" + line;
    std::vector<std::string> made;
    const std::string parent = fs::path(to).parent_path().string();
    if (parent != setup_.install_folder) CreateFolderPath(parent, ports_.english, &made);
    for (const std::string& folder : made)
      written_.push_back({InstalledEntry::kFolder, {}, folder});
    // A folder of the path that is a link could lead out of the installation folder.
    std::error_code error;
    // Both sides are resolved, because the installation folder may itself be reached through a
    // link: comparing a resolved parent with an unresolved folder would then refuse good files.
    // Equal paths are accepted apart, since IsUnder is false for the folder itself.
    const fs::path real_parent = fs::weakly_canonical(parent, error);
    const fs::path real_folder = fs::weakly_canonical(setup_.install_folder, error);
    if (error ||
        (real_parent != real_folder && !IsUnder(real_parent.string(), real_folder.string()))) {
      Say(ports_, kColourRed, "%s refusé : le chemin sortirait du répertoire d'installation\n",
          "%s refused: the path would leave the installation folder\n", line.c_str());
      return false;
    }
    if (SomebodyElses(to)) return false;
    Say(ports_, kColourWindowText, "Copie %s ", "Copy %s ", line.c_str());
    // With no source folder, the line is taken relative to the current folder.
    const std::string from =
        ports_.source_folder.empty() ? line : ports_.source_folder + "/" + line;
    // Copied beside, then renamed into place: a copy that fails half-way leaves the file of
    // an earlier installation whole, and a link standing at the name is replaced, never
    // written through.
    const std::string part = to + ".installing";
    (void)::unlink(part.c_str());
    // The rename runs only after a complete copy. The temporary name lies in the target's own
    // folder, so both are on one file system, where a rename replaces the target in a single step.
    if (!CopyFileChunked(from, part, ports_.english) || ::rename(part.c_str(), to.c_str()) != 0) {
      (void)::unlink(part.c_str());
      Say(ports_, kColourRed, "erreur, protection ou programme actif?\n",
          "error, protection or active program?\n");
      return false;
    }
    // The digest is taken from the file in its final place. RemoveListedFile compares it with the
    // file found at uninstallation, to tell an untouched file from an edited one.
    written_.push_back({InstalledEntry::kFile, FileSha1Hex(to), to});
    Say(ports_, kColourGreen, "ok\n", "ok\n");
  }
  return true;
}

// Needs the files copied first, since the icon is used only when it can already be read in the
// installation folder. Lines that are not shortcuts are skipped without failing, but a name that
// is not plain, an existing foreign file or a failed write ends the section.
bool InstallRun::MakeShortcuts(InstallFile::Section section, const std::string& folder) {
  if (!ports_.install_file) return true;
  // The last component of the menu folder: /home/u/.local/share/applications/Demo gives Demo. Only
  // menu shortcuts carry it, so start-up entries add no menu category.
  const std::string category = fs::path(setup_.menu_folder).filename().string();
  for (const std::string& line : ports_.install_file->Lines(section)) {
    const std::optional<ShortcutLine> shortcut = ParseShortcutLine(line);
    if (!shortcut) continue;
    const std::string path = folder + "/" + shortcut->name + ".desktop";
    // The name is checked first, so a name holding "/" never reaches the file system as part of a
    // path.
    bool ok = IsPlainName(shortcut->name) && !SomebodyElses(path);
    if (ok) {
      DesktopShortcut entry;
      entry.name = shortcut->name;
      entry.target = setup_.install_folder + "/" + shortcut->target;
      entry.arguments = shortcut->arguments;
      entry.working_folder = setup_.install_folder;
      // The program's icon, when the distribution brings one.
      const std::string icon = setup_.install_folder + "/" + kIconFile;
      if (::access(icon.c_str(), R_OK) == 0) entry.icon = icon;
      entry.description = kShortcutDescription;
      if (section == InstallFile::kMenuShortcuts) entry.category = category;
      ok = ReplaceFileWith(path, FormatDesktopEntry(entry));
    }
    if (!ok) {
      Say(ports_, kColourRed, "impossible de créer le raccourcis %s\n",
          "unable to create the shortcut %s\n", path.c_str());
      return false;
    }
    written_.push_back({InstalledEntry::kFile, FileSha1Hex(path), path});
  }
  return true;
}

void InstallRun::RecordUninstall() {
  Say(ports_, kColourWindowText, "Enregistrement de la desinstallation\n",
      "records for desinstallation\n");
  Registry& machine = *ports_.machine;
  if (machine.OpenKey(UninstallKey(setup_.product), true)) {
    char name[512];
    std::snprintf(name, sizeof name, "%s - Orvane", setup_.product.c_str());
    (void)machine.WriteString("DisplayName", name);
    (void)machine.WriteString("UninstallString", "\"" + setup_.install_folder + "/" +
                                                     ports_.program_file + "\" -uninstall");
    (void)machine.CloseKey();
  }
}

// The list joins what an earlier installation into the same folder wrote (an update), so
// that uninstalling removes both; a path written again takes its new digest.
void InstallRun::WriteList() {
  const std::string list = setup_.install_folder + "/" + kInstalledListName;
  std::vector<InstalledEntry> entries;
  bool ok = false;
  const std::string old_text = ReadWhole(list, ok);
  // An earlier list that cannot be read counts as empty, and the new one then holds this run's
  // entries alone.
  if (ok) entries = ParseInstalledList(old_text);
  for (const InstalledEntry& entry : written_) {
    // Matching by path keeps one entry for each rewritten file. Without the new digest,
    // uninstalling after an update would take the file for a changed one and keep it. Entries this
    // run did not write stay, so files dropped from a newer distribution are still removed later.
    auto same = std::find_if(entries.begin(), entries.end(),
                             [&](const InstalledEntry& old) { return old.path == entry.path; });
    if (same != entries.end()) {
      *same = entry;
    } else {
      entries.push_back(entry);
    }
  }
  if (!ReplaceFileWith(list, FormatInstalledList(entries))) {
    Say(ports_, kColourRed, "impossible d'écrire la liste des fichiers installés %s\n",
        "unable to write the list of installed files %s\n", list.c_str());
  }
}

InstallOutcome InstallRun::Install(bool french) {
  // Every place is an absolute folder, or nothing is written: an unknown home would put
  // the files at the root of the file system, a relative one under the current folder.
  for (const std::string* folder :
       {&setup_.install_folder, &setup_.menu_folder, &ports_.places.autostart}) {
    if (!IsAbsoluteFolder(*folder)) {
      Say(ports_, kColourRed, "dossier d'installation inutilisable : « %s »\n",
          "unusable installation folder: \"%s\"\n", folder->c_str());
      return InstallOutcome::kFailed;
    }
  }
  {
    // Must come before anything is written: earlier_ is what lets an update overwrite its own
    // files. If the list cannot be read, the set stays empty and existing files at the same paths
    // are taken for somebody else's.
    bool read = false;
    const std::string text = ReadWhole(setup_.install_folder + "/" + kInstalledListName, read);
    if (read) {
      for (const InstalledEntry& entry : ParseInstalledList(text)) earlier_.insert(entry.path);
    }
  }
  RecordRegistry(french);
  std::vector<std::string> made;
  CreateFolderPath(setup_.install_folder, ports_.english, &made);
  CreateFolderPath(setup_.menu_folder, ports_.english, &made);
  for (const std::string& folder : made) written_.push_back({InstalledEntry::kFolder, {}, folder});

  bool ok = CopyFiles();
  Say(ports_, kColourWindowText, "Création des raccourcis\n", "Create shortcuts\n");
  if (ok) {
    ok = MakeShortcuts(InstallFile::kMenuShortcuts, setup_.menu_folder);
    // The menu folders in made were already added to written_ above; without this they would be
    // added a second time.
    made.clear();
    CreateFolderPath(ports_.places.autostart, ports_.english, &made);
    for (const std::string& folder : made) {
      written_.push_back({InstalledEntry::kFolder, {}, folder});
    }
    // The call stands before ok, so the start-up shortcuts are tried even when a menu shortcut
    // failed, and the earlier failure still counts in the result.
    ok = MakeShortcuts(InstallFile::kStartupShortcuts, ports_.places.autostart) && ok;
  }
  RecordUninstall();
  WriteList();
  if (!ok) return InstallOutcome::kFailed;
  Say(ports_, kColourWindowText, "Installation terminée\n", "Installation finished\n");
  return InstallOutcome::kSucceeded;
}

// Removes one listed file unless it changed since it was written.
void RemoveListedFile(const InstallerPorts& ports, const InstalledEntry& entry) {
  struct stat status {};
  if (::lstat(entry.path.c_str(), &status) != 0 && errno == ENOENT) return;  // gone already
  // When lstat fails for another reason than a missing file, status is still all zero, which is
  // not a regular file, so the entry is kept. A file that cannot be read gives an empty digest,
  // which differs from the 40 digits listed, and is kept too.
  if (!S_ISREG(status.st_mode) || FileSha1Hex(entry.path) != entry.sha1) {
    Say(ports, kColourRed, "%s a changé depuis l'installation : gardé\n",
        "%s changed since the installation: kept\n", entry.path.c_str());
    return;
  }
  if (::unlink(entry.path.c_str()) == 0) {
    Say(ports, kColourWindowText, "- %s\n", "- %s\n", entry.path.c_str());
  } else {
    Say(ports, kColourRed, "impossible de détruire %s\n", "unable to delete %s\n",
        entry.path.c_str());
  }
}

}  // namespace

InstallPlaces InstallPlacesFor(const EnvironmentLookup& env) {
  InstallPlaces places;
  const std::optional<std::string> home = AbsoluteVariable(env, "HOME");
  // Without a home all three places stay empty. ReadInstallerSetup could then make "/Demo" from
  // the product Demo, which passes as an absolute folder; the empty autostart folder is what makes
  // Install refuse before writing.
  if (!home) return places;
  places.programs = *home + "/.local/opt";
  // With HOME=/home/u and XDG_DATA_HOME unset or relative, this gives
  // /home/u/.local/share/applications; with XDG_DATA_HOME=/data it gives /data/applications.
  places.applications =
      AbsoluteVariable(env, "XDG_DATA_HOME").value_or(*home + "/.local/share") + "/applications";
  places.autostart =
      AbsoluteVariable(env, "XDG_CONFIG_HOME").value_or(*home + "/.config") + "/autostart";
  return places;
}

std::string ProductKey(const std::string& product) { return kCompanyKey + product; }
std::string UninstallKey(const std::string& product) { return kUninstallRoot + product; }

InstallerSetup ReadInstallerSetup(Registry& machine, const InstallPlaces& places,
                                  const std::string& product, const std::string& version_text) {
  InstallerSetup setup;
  setup.product = product;
  setup.version_text = version_text;
  if (machine.OpenKey(ProductKey(product), false)) {
    std::optional<std::string> program = machine.ReadString("Program");
    std::optional<std::string> menu = machine.ReadString("Menu");
    // The two folders are taken together or not at all, so a half-written record never mixes a
    // recorded folder with a default one.
    if (program && menu) {
      setup.install_folder = *program;
      setup.menu_folder = *menu;
      setup.previous_version = machine.ReadString("Version");
    }
    (void)machine.CloseKey();
  }
  // Also catches folders recorded as empty text. The previous version is cleared because it
  // belongs to a record that is not used.
  if (setup.install_folder.empty() || setup.menu_folder.empty()) {
    setup.install_folder = places.programs + "/" + product;
    setup.menu_folder = places.applications + "/" + product;
    setup.previous_version.reset();
  }
  return setup;
}

std::string FormatInstalledList(const std::vector<InstalledEntry>& entries) {
  std::string text;
  for (const InstalledEntry& entry : entries) {
    // Three fields parted by tabs: "file", the digest and the path, or "folder", "-" and the path.
    // The "-" keeps the path in the third field for both kinds.
    text += entry.kind == InstalledEntry::kFile ? "file\t" + entry.sha1 : std::string("folder\t-");
    text += '\t';
    text += entry.path;
    text += '\n';
  }
  return text;
}

std::vector<InstalledEntry> ParseInstalledList(std::string_view text) {
  std::vector<InstalledEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find('\t');
    // Only the first two tabs part fields, so a tab inside a path stays in the path. A line with
    // fewer than two is skipped.
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view kind = line.substr(0, first);
    InstalledEntry entry;
    entry.path = line.substr(second + 1);
    if (entry.path.empty() || entry.path.front() != '/') continue;
    if (kind == "file") {
      entry.kind = InstalledEntry::kFile;
      entry.sha1 = line.substr(first + 1, second - first - 1);
      // Without a full SHA-1 in hex, 40 digits, there is nothing to check the file against before
      // deleting it, so the entry is dropped.
      if (entry.sha1.size() != 40) continue;
    } else if (kind == "folder") {
      entry.kind = InstalledEntry::kFolder;
    } else {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FileSha1Hex(const std::string& path) {
  const std::optional<FileDigest> digest = DigestFile(path);
  if (!digest) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest->digest) {
    // The high half comes first: the byte 0xA7 gives "a7". The digits are lower case, and the
    // comparison at uninstallation is on the exact text.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

void CreateFolderPath(const std::string& path, TConsole* english, std::vector<std::string>* made) {
  // Starts after the leading "/", so /a/b tries /a, then /a/b. The last round, with no further
  // "/", takes the whole path.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
    // mkdir fails on a folder that exists, so made receives only the folders created here, and
    // uninstalling does not list folders that were there before. Other failures are silent too:
    // they show when a file is written into the missing folder.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) == 0) {
      MainConsole.Print("Repertoire %s créé\n", prefix.c_str());
      if (english != nullptr) english->Print("Folder %s created\n", prefix.c_str());
      if (made != nullptr) made->push_back(prefix);
    }
    if (at == std::string::npos) break;
  }
}

InstallOutcome RunInstall(const InstallerSetup& setup, bool french, const InstallerPorts& ports) {
  return InstallRun(setup, ports).Install(french);
}

// Files inside the installation folder go first, then the shortcuts outside it, then the list, the
// folders and the keys. With no readable list, no file is deleted, but the empty folders and the
// keys are still removed.
InstallOutcome RunUninstall(const InstallerSetup& setup, const InstallerPorts& ports) {
  const std::string list_path = setup.install_folder + "/" + kInstalledListName;
  bool listed = false;
  const std::string text = ReadWhole(list_path, listed);
  const std::vector<InstalledEntry> entries =
      listed ? ParseInstalledList(text) : std::vector<InstalledEntry>{};

  Say(ports, kColourWindowText, "élimination des fichiers :\n", "Remove files :\n");
  if (!listed) {
    Say(ports, kColourRed, "liste des fichiers installés introuvable : %s\n",
        "list of installed files not found: %s\n", list_path.c_str());
  }
  for (const InstalledEntry& entry : entries) {
    if (entry.kind == InstalledEntry::kFile && IsUnder(entry.path, setup.install_folder)) {
      RemoveListedFile(ports, entry);
    }
  }
  Say(ports, kColourWindowText, "élimination des menus :\n", "Remove menus :\n");
  for (const InstalledEntry& entry : entries) {
    if (entry.kind != InstalledEntry::kFile || IsUnder(entry.path, setup.install_folder)) continue;
    // Shortcuts are only ever written in the menu and start-up folders.
    if (!IsUnder(entry.path, setup.menu_folder) && !IsUnder(entry.path, ports.places.autostart)) {
      Say(ports, kColourRed, "%s hors des dossiers de l'installation : gardé\n",
          "%s outside the installation's folders: kept\n", entry.path.c_str());
      continue;
    }
    RemoveListedFile(ports, entry);
  }
  // What could not be removed stays listed, so that a later uninstallation finishes it.
  std::vector<InstalledEntry> left;
  // Looks at the disk again instead of collecting results, so a file counts as left whatever the
  // reason: changed, outside the known folders, or refused by the system. One that had already
  // gone does not.
  for (const InstalledEntry& entry : entries) {
    struct stat status {};
    if (entry.kind == InstalledEntry::kFile && ::lstat(entry.path.c_str(), &status) == 0) {
      left.push_back(entry);
    }
  }
  // The folders the installation made, the deepest first; each goes only when empty.
  std::vector<std::string> folders;
  for (const InstalledEntry& entry : entries) {
    if (entry.kind == InstalledEntry::kFolder) folders.push_back(entry.path);
  }
  // These two may be listed already; the second rmdir then fails without harm. They are added for
  // the case where they existed before the installation and so were not listed.
  folders.push_back(setup.install_folder);
  folders.push_back(setup.menu_folder);
  // A folder's path is longer than its parent's, so sorting by length puts children before
  // parents: /opt/app/lib goes before /opt/app, which could not be removed while it holds lib.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // The list lies in the installation folder, so it must go before the rmdir calls, or that folder
  // would never be empty.
  if (listed && left.empty()) (void)::unlink(list_path.c_str());
  if (listed && !left.empty() && !ReplaceFileWith(list_path, FormatInstalledList(left))) {
    Say(ports, kColourRed, "impossible d'écrire la liste des fichiers installés %s\n",
        "unable to write the list of installed files %s\n", list_path.c_str());
  }
  for (const std::string& folder : folders) (void)::rmdir(folder.c_str());

  Say(ports, kColourWindowText, "élimination des entrées dans les registres\n",
      "Remove registry entry\n");
  if (left.empty()) {
    (void)ports.machine->DeleteKey(ProductKey(setup.product));
    (void)ports.machine->DeleteKey(UninstallKey(setup.product));
    RemoveEmptyHive(*ports.machine);
  } else {
    // The installation stays recorded while files of it stay: a later uninstallation finds
    // its list again.
    Say(ports, kColourRed, "des fichiers restent : l'installation reste enregistrée\n",
        "files remain: the installation stays recorded\n");
  }
  // Done even when files remain, since the preferences are not needed to find the list again. A
  // null user store skips this step.
  if (ports.user != nullptr) {
    // This platform's users each keep their own store: the one of the current user.
    const std::string user_key = std::string("HKEY_CURRENT_USER\\") + kCompanyKey;
    Say(ports, kColourWindowText, "-préférences %s\n", "-entry %s\n", user_key.c_str());
    (void)ports.user->DeleteKey(ProductKey(setup.product));
    RemoveEmptyHive(*ports.user);
  }
  Say(ports, kColourWindowText, "Desinstallation Terminée", "Uninstall finished");
  return InstallOutcome::kSucceeded;
}

}  // namespace glanoir
