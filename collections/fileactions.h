// What the set operations do to the files of the collections (delete, rename, move) and
// what they decide about sets and copies (merge, keep), told by the code that does it, at
// the moment it does it, to whoever listens (the headless tool prints it).
//
// In a dry run every decision is made as for real, but no file is touched: the operations
// then see a plan of the tree in which the files deleted or moved so far are gone from
// where they were and present where they went, and read each file's content from where it
// really still is. So a dry run tells the same actions, in the same order, as the real run
// after it would.
//
// One scope at a time, on the thread that runs the set operations (UI thread); the plan may
// be read from other threads (signatures computed on workers) while it does not change.
#pragma once

#include <optional>
#include <string>

namespace glanoir {

enum class FileActionKind {
  kDelete,  // first: the file deleted, second: the copy that stays
  kRename,  // first: from, second: to, in the same folder
  kMove,    // first: from, second: to, in another folder
  kMerge,   // first: the set merged, second: the set it goes into (SubFolder/Prefix, or
            // Prefix alone for a set at its collection's root)
  kKeep,    // first: a copy that is not deleted, reason: why
};

// Why a copy of another file is not deleted.
enum class KeepReason {
  kNotProven,    // the files, read now, do not prove one a copy of the other
  kSameFile,     // both names are one file
  kReadOnly,     // the user may not write it
  kOutsideRoot,  // it, or the copy that would stay, lies outside its collection's root
  kUniform,      // its picture (or the other's) cannot be decoded: a score of 1 proves nothing
};

// "not-proven", "same-file", "read-only", "outside-root", "uniform".
[[nodiscard]] const char* KeepReasonName(KeepReason reason);

struct FileAction {
  FileActionKind kind = FileActionKind::kDelete;
  std::string first;
  std::string second;
  KeepReason reason = KeepReason::kNotProven;
};

class FileActionListener {
 public:
  virtual ~FileActionListener() = default;
  // Told of each action as it is done (or, in a dry run, decided).
  virtual void Acted(const FileAction& action) = 0;
};

// While alive, the set operations tell `listener` (null: nobody) of their actions and, when
// `dry_run`, only plan them. Scopes do not nest: a second one replaces the first until it
// ends.
class FileActionScope {
 public:
  FileActionScope(FileActionListener* listener, bool dry_run);
  ~FileActionScope();
  FileActionScope(const FileActionScope&) = delete;
  FileActionScope& operator=(const FileActionScope&) = delete;
};

// What the set operations call instead of the system, so that a dry run plans instead.
namespace file_actions {

// Whether a dry run is under way.
[[nodiscard]] bool DryRun();
// What the console's lines of an action start with: "(dry run) " in a dry run (its actions
// are only planned), else nothing.
[[nodiscard]] const char* LogPrefix();
// Tells the listener of the scope, if any.
void Tell(const FileAction& action);
// Whether an entry stands at `path` (links not followed), as the plan sees the tree.
[[nodiscard]] bool EntryExists(const std::string& path);
// Where the file named `path` really lies now: `path` itself, or in a dry run the place a
// file planned to move to `path` still is; none when the plan deleted or moved it away.
[[nodiscard]] std::optional<std::string> ContentPath(const std::string& path);
// ContentPath, or `path` itself when the plan has nothing there (reading it then fails as
// reading a missing file does).
[[nodiscard]] std::string ReadablePath(const std::string& path);
// Renames without replacing (RenameAndTouch), or in a dry run plans it: refused when
// nothing stands at `from` or something stands at `to`.
[[nodiscard]] bool Rename(const std::string& from, const std::string& to);
// Removes the entry (unlink), or in a dry run plans it.
[[nodiscard]] bool Remove(const std::string& path);

}  // namespace file_actions

}  // namespace glanoir
