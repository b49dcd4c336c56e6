// Hands documents, folders and web addresses to the desktop's default handler, or
// starts a chosen program with one of them as its only argument. Never through a shell.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glanoir {

// The program that opens a document or an address with the user's default handler.
inline constexpr const char* kDefaultOpener = "xdg-open";

// What became of a request to start a program.
enum class ShellOutcome {
  kStarted,  // the program runs, detached from us
  kRefused,  // the target or the program name was unsafe; nothing was run
  kFailed,   // the program could not be started (missing, not executable, out of resources)
};

struct [[nodiscard]] ShellResult {
  ShellOutcome outcome = ShellOutcome::kFailed;
  pid_t pid = -1;  // the child's process id when started (it is reaped by us, not the caller)

  bool Started() const { return outcome == ShellOutcome::kStarted; }
};

// Told once, on a thread of ours, that a started program ended: its exit code, or 128 +
// the number of the signal that ended it. Not called for a program that was not started.
using ProgramEnded = std::function<void(int exit_code)>;

// Only an http or https address (scheme in any letter case, "://" and something after)
// or an absolute path is ever handed to another program; any other text, and any text
// holding a NUL byte or a line break, is refused with a red console message.
//
// The opener is an absolute path or a bare name looked up in the absolute directories of
// PATH; empty means kDefaultOpener. Failures print a red console message too.
// Thread-safe; the child runs in its own session with /dev/null as its standard streams.
[[nodiscard]] ShellResult OpenWithDefaultHandler(const std::string& target,
                                                 const std::string& opener = kDefaultOpener,
                                                 ProgramEnded ended = {});

// Starts the program with exactly one argument, under the same rules as above.
[[nodiscard]] ShellResult StartProgram(const std::string& program, const std::string& argument,
                                       ProgramEnded ended = {});

// A program started beside us with its own argument vector, changes to its copy of our
// environment and its working folder; never through a shell, detached as above.
struct ProcessLaunch {
  std::string program;                 // an absolute path
  std::vector<std::string> arguments;  // argument 0 first; none: the program's path
  // Variables set (a value) or removed (nullopt) in the child's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string working_directory;  // empty: ours
};

// Refuses a program that is not an absolute path, and any text holding a NUL byte.
[[nodiscard]] ShellResult StartProcess(const ProcessLaunch& launch, ProgramEnded ended = {});

}  // namespace glanoir
