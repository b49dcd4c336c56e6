#include "collections/fileactions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "support/console.h"
#include "support/fileuti.h"

namespace glanoir {

namespace {

// The plan of a dry run: the names that received a file (with where that file really
// is) and the names whose entry went (deleted, or moved away).
struct Plan {
  std::unordered_map<std::string, std::string> arrived;
  std::unordered_set<std::string> left;
};

struct Scope {
  FileActionListener* listener = nullptr;
  bool dry_run = false;
  Plan plan;
};

Scope& Current() {
  static Scope scope;
  return scope;
}

bool PhysicallyExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What the system would refuse of a rename from a file really at `content` to `to`, as far
// as it can be told without doing it: a missing or read-only folder on either side, or two
// file systems. 0 when nothing stands in the way.
int RenameObstacle(const std::string& content, const std::string& to) {
  const std::string from_folder = FolderOfPath(content);
  const std::string to_folder = FolderOfPath(to);
  struct stat from_info {
  }, to_info{};
  if (::stat(to_folder.c_str(), &to_info) != 0) return errno;
  if (::stat(from_folder.c_str(), &from_info) != 0) return errno;
  if (from_info.st_dev != to_info.st_dev) return EXDEV;
  if (::access(to_folder.c_str(), W_OK) != 0 || ::access(from_folder.c_str(), W_OK) != 0) {
    return EACCES;
  }
  return 0;
}

}  // namespace

const char* KeepReasonName(KeepReason reason) {
  switch (reason) {
    case KeepReason::kNotProven:
      return "not-proven";
    case KeepReason::kSameFile:
      return "same-file";
    case KeepReason::kReadOnly:
      return "read-only";
    case KeepReason::kOutsideRoot:
      return "outside-root";
    case KeepReason::kUniform:
      return "uniform";
  }
  return "not-proven";
}

FileActionScope::FileActionScope(FileActionListener* listener, bool dry_run) {
  Scope& scope = Current();
  scope.listener = listener;
  scope.dry_run = dry_run;
  scope.plan = Plan{};
}

FileActionScope::~FileActionScope() {
  Scope& scope = Current();
  scope.listener = nullptr;
  scope.dry_run = false;
  scope.plan = Plan{};
}

namespace file_actions {

bool DryRun() { return Current().dry_run; }

const char* LogPrefix() { return DryRun() ? Tr("(essai) ", "(dry run) ") : ""; }

void Tell(const FileAction& action) {
  if (FileActionListener* listener = Current().listener; listener != nullptr) {
    listener->Acted(action);
  }
}

bool EntryExists(const std::string& path) {
  const Scope& scope = Current();
  if (!scope.dry_run) return PhysicallyExists(path);
  if (scope.plan.arrived.count(path) != 0) return true;
  return scope.plan.left.count(path) == 0 && PhysicallyExists(path);
}

std::optional<std::string> ContentPath(const std::string& path) {
  const Scope& scope = Current();
  if (!scope.dry_run) return path;
  if (const auto found = scope.plan.arrived.find(path); found != scope.plan.arrived.end()) {
    return found->second;
  }
  if (scope.plan.left.count(path) != 0) return std::nullopt;
  return path;
}

std::string ReadablePath(const std::string& path) { return ContentPath(path).value_or(path); }

bool Rename(const std::string& from, const std::string& to) {
  Scope& scope = Current();
  if (!scope.dry_run) return RenameAndTouch(from, to);
  const std::optional<std::string> content = ContentPath(from);
  if (!content || !PhysicallyExists(*content)) {
    errno = ENOENT;
    return false;
  }
  if (EntryExists(to)) {
    errno = EEXIST;
    return false;
  }
  if (const int error = RenameObstacle(*content, to); error != 0) {
    errno = error;
    return false;
  }
  scope.plan.arrived.erase(from);
  scope.plan.left.insert(from);
  if (*content == to) {
    // Back where it really is.
    scope.plan.left.erase(to);
  } else {
    scope.plan.arrived[to] = *content;
  }
  return true;
}

bool Remove(const std::string& path) {
  Scope& scope = Current();
  if (!scope.dry_run) return ::unlink(path.c_str()) == 0;
  if (!EntryExists(path)) {
    errno = ENOENT;
    return false;
  }
  // Deleting takes the right to write in the folder.
  if (::access(FolderOfPath(ContentPath(path).value_or(path)).c_str(), W_OK) != 0) {
    errno = EACCES;
    return false;
  }
  scope.plan.arrived.erase(path);
  scope.plan.left.insert(path);
  return true;
}

}  // namespace file_actions

}  // namespace glanoir
