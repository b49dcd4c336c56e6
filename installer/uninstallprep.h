// The first step of an uninstallation: the program and its install file are copied to
// a private temporary folder, and the copy is started there with "-uninstall2", so that
// the installation folder, the program's own file included, can be emptied.
#pragma once

#include <string>
#include <vector>

#include "support/registry.h"

namespace glanoir {

class TConsole;

// Copies a file byte for byte, in chunks, and gives the copy the source's permission
// bits (read, write, execute; not set-id). True on success. Failures are printed in red,
// in French on MainConsole and, when `english` is given, in English there (the installer
// talks in both languages at once). A file is never copied onto itself.
[[nodiscard]] bool CopyFileChunked(const std::string& from, const std::string& to,
                                   TConsole* english = nullptr);

struct UninstallStart {
  std::string folder;                  // the private folder; empty when none was made
  std::string program;                 // the copied program: what to start
  std::vector<std::string> arguments;  // {program, "-uninstall2"}
  // Set when a copy failed: the message box's text and caption.
  std::string error_text;
  std::string error_caption;

  [[nodiscard]] bool Ok() const { return error_text.empty(); }
};

// Makes a folder of its own (mkdtemp, mode 0700) under TMPDIR, else TEMP, else TMP,
// else "/tmp", and copies into it the "install.ini" beside the program, then the program
// itself (even when the first copy failed). `program_path` should be the running
// program's real path (see RunningProgramPath).
[[nodiscard]] UninstallStart PrepareUninstall(const std::string& program_path,
                                              const EnvironmentLookup& env);

// Enters the prepared folder and replaces the current process by the copy, with the
// argument vector (no shell). Returns only when that failed; the run then ends.
void StartPreparedUninstall(const UninstallStart& start);

// At the end of an uninstallation run from a folder that PrepareUninstall made: removes the
// copied program (a running program's file can go on this platform), the copied install
// file and the folder. Does nothing for a program anywhere else. True when removed.
bool RemovePreparedCopy(const std::string& program_path);

// The path of the running program's file (/proc/self/exe), else `argv0`.
[[nodiscard]] std::string RunningProgramPath(const char* argv0);

}  // namespace glanoir
