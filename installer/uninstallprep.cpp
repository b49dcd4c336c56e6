#include "installer/uninstallprep.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <new>

#include "support/ansiext.h"
#include "support/console.h"
#include "support/uniquefile.h"

namespace glanoir {
namespace {

constexpr size_t kCopyChunk = 32768;
constexpr mode_t kPermissionBits = 0777;
constexpr const char* kInstallFile = "install.ini";
constexpr const char* kFolderPattern = "glanoir-uninstall-XXXXXX";

// One failure message of the installer, in both of its languages.
void Report(TConsole* english, const char* french_format, const char* english_format,
            const std::string& path) {
  MainConsole.PrintColor(kColourRed, french_format, path.c_str());
  if (english != nullptr) english->PrintColor(kColourRed, english_format, path.c_str());
}

// The temporary folder of the environment: TMPDIR is this platform's name, TEMP and TMP
// the ones a Windows-minded setting may carry.
std::string TemporaryBase(const EnvironmentLookup& env) {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    if (auto value = NonEmptyVariable(env, name)) {
      while (value->size() > 1 && value->back() == '/') value->pop_back();
      // The copy is started after a change of folder: a relative base would not name it.
      if (value->front() != '/') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(*value, error);
        if (error) continue;
        return absolute.lexically_normal().string();
      }
      return *value;
    }
  }
  return "/tmp";
}

}  // namespace

bool CopyFileChunked(const std::string& from, const std::string& to, TConsole* english) {
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyChunk);
  } catch (const std::bad_alloc&) {
    MainConsole.PrintColor(kColourRed, "erreur reservation buffer\n");
    if (english != nullptr) english->PrintColor(kColourRed, "error memory allocation\n");
    return false;
  }
  const UniqueFile source = OpenFile(from, "rb");
  struct stat source_status {};
  if (!source || fstat(fileno(source.get()), &source_status) != 0) {
    Report(english, "impossible d'ouvrir %s en lecture\n", "Unable to open for reading %s\n", from);
    return false;
  }
  // Opening the source itself for writing would empty it before a byte was read.
  struct stat target_status {};
  const bool same_file = stat(to.c_str(), &target_status) == 0 &&
                         target_status.st_dev == source_status.st_dev &&
                         target_status.st_ino == source_status.st_ino;
  const int fd = same_file ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  UniqueFile target(fd < 0 ? nullptr : fdopen(fd, "wb"));
  if (!target) {
    if (fd >= 0) close(fd);
    Report(english, "impossible d'ouvrir %s en ecriture\n", "unable to open for writing %s\n", to);
    return false;
  }
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), source.get());
    if (std::ferror(source.get())) {
      Report(english, "erreur lecture %s\n", "read error %s\n", from);
      return false;
    }
    if (std::fwrite(buffer.data(), 1, got, target.get()) != got) {
      Report(english, "erreur écriture %s\n", "write error %s\n", to);
      return false;
    }
    if (got < buffer.size()) break;
  }
  const bool written = std::fflush(target.get()) == 0 &&
                       fchmod(fileno(target.get()), source_status.st_mode & kPermissionBits) == 0;
  if (std::fclose(target.release()) != 0 || !written) {
    Report(english, "erreur écriture %s\n", "write error %s\n", to);
    return false;
  }
  return true;
}

UninstallStart PrepareUninstall(const std::string& program_path, const EnvironmentLookup& env) {
  UninstallStart start;
  const PathParts program = SplitPath(program_path);
  std::string folder = TemporaryBase(env) + "/" + kFolderPattern;
  bool ok = mkdtemp(folder.data()) != nullptr;
  if (ok) {
    start.folder = folder;
  } else {
    MainConsole.PrintColor(
        kColourRed, Tr("impossible de créer le dossier %s\n", "unable to create the folder %s\n"),
        folder.c_str());
  }
  const std::string copy = folder + "/" + program.name;
  if (ok) {
    // A program started without its folder (found through PATH) has its install file in
    // the current folder, where the folder part "" points.
    const bool install_file =
        CopyFileChunked(program.folder + kInstallFile, folder + "/" + kInstallFile);
    ok = CopyFileChunked(program_path, copy) && install_file;
  }
  if (ok) {
    start.program = copy;
    start.arguments = {copy, "-uninstall2"};
  } else {
    start.error_text =
        "Unable to copy/Impossible de copier " + program_path + "\n vers/to " + copy + "\n";
    start.error_caption = "Erreur Pré-desinstallation";
  }
  return start;
}

void StartPreparedUninstall(const UninstallStart& start) {
  if (!start.Ok() || start.program.empty() || chdir(start.folder.c_str()) != 0) return;
  std::vector<char*> argv;
  for (const std::string& argument : start.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execv(start.program.c_str(), argv.data());
}

bool RemovePreparedCopy(const std::string& program_path) {
  const std::filesystem::path program(program_path);
  const std::filesystem::path folder = program.parent_path();
  // The folder's name is the pattern with its six random characters.
  const std::string name = folder.filename().string();
  const std::string stem(kFolderPattern, std::strlen(kFolderPattern) - 6);
  if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
  // And it is one this user made as PrepareUninstall does: private to them.
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0700) {
    return false;
  }
  std::error_code ignored;
  std::filesystem::remove(program, ignored);
  std::filesystem::remove(folder / kInstallFile, ignored);
  return std::filesystem::remove(folder, ignored);  // only when nothing else is in it
}

std::string RunningProgramPath(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !self.empty()) return self.string();
  return argv0 == nullptr ? std::string() : std::string(argv0);
}

}  // namespace glanoir
