#include "platform/shellopen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/systemerror.h"
#include "support/ansiext.h"
#include "support/console.h"

extern char** environ;

namespace glanoir {
namespace {

// Addresses and paths come from web pages; one argument may hold at most 128 KiB on
// Linux, so a longer text is refused here with a clear message instead of failing later.
constexpr size_t kMaxTargetBytes = 64 * 1024;
constexpr size_t kMaxProgramBytes = 4096;
// How much of a refused text the console shows.
constexpr size_t kMaxShownBytes = 200;

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

bool IsWebAddress(std::string_view text) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(text, scheme) && text.size() > scheme.size()) return true;
  }
  return false;
}

// A leading "/" or scheme also keeps the text from reading as an option of the program.
bool IsSafeTarget(std::string_view target) {
  if (target.empty() || target.size() > kMaxTargetBytes || HasLineBreakOrNul(target)) return false;
  return target.front() == '/' || IsWebAddress(target);
}

// A relative path with a separator would depend on our working directory.
bool IsSafeProgram(std::string_view program) {
  if (program.empty() || program.size() > kMaxProgramBytes || HasLineBreakOrNul(program)) {
    return false;
  }
  if (program.front() == '-') return false;
  return program.front() == '/' || program.find('/') == std::string_view::npos;
}

// Refused texts are untrusted: control bytes would fake console lines, a NUL would cut it.
std::string Shown(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, kMaxShownBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  if (text.size() > kMaxShownBytes) shown += "...";
  return shown;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Like the exec family's search, except that empty and relative PATH entries are skipped:
// they would mean the working directory, which may be a folder of downloaded files.
std::optional<std::string> FindOnPath(const std::string& name) {
  std::string search;
  if (const char* path = getenv("PATH"); path != nullptr) {
    search = path;
  } else {
    const size_t size = confstr(_CS_PATH, nullptr, 0);
    search.resize(size);
    if (size > 0) confstr(_CS_PATH, search.data(), size);
    search.resize(size > 0 ? size - 1 : 0);
  }
  size_t start = 0;
  while (start <= search.size()) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    const std::string_view dir(search.data() + start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

class SpawnFileActions {
 public:
  SpawnFileActions() : error_(posix_spawn_file_actions_init(&actions_)) {}
  ~SpawnFileActions() {
    if (error_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  // The child must not hold our pipes: a reader of our output waiting for its end would
  // wait as long as the program runs. Nor may it inherit any other descriptor of ours.
  int ChangeDirectory(const std::string& folder) {
    if (error_ != 0) return error_;
    return posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }

  int DetachStreams() {
    if (error_ != 0) return error_;
    int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0)
      error = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions_, 1, 2);
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    return error;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() : error_(posix_spawnattr_init(&attributes_)) {}
  ~SpawnAttributes() {
    if (error_ == 0) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // Its own session keeps the program alive when our terminal closes or gets Ctrl+C; the
  // signals we block or ignore (a broken pipe, typically) are none of its business.
  int Detach() {
    if (error_ != 0) return error_;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    int error = posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (error == 0) {
      error = posix_spawnattr_setflags(
          &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return error;
  }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  int error_;
};

// posix_spawn rather than a double fork: it reports a failed exec to us, and fork is
// unsafe in a process with threads. The price is that the child stays ours, so a
// detached thread waits for it; it would otherwise linger as a zombie until we exit.
void ReapLater(pid_t pid, ProgramEnded ended) {
  try {
    std::thread([pid, ended = std::move(ended)] {
      int status = 0;
      pid_t reaped = -1;
      while ((reaped = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
      }
      if (reaped != pid || !ended) return;
      ended(WIFEXITED(status) ? WEXITSTATUS(status)
                              : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the program runs all the same; only its exit record waits for ours,
    // and nobody hears how it ended.
  }
}

ShellResult Refuse(const char* format, std::string_view text) {
  MainConsole.PrintColor(kColourRed, format, Shown(text).c_str());
  return {ShellOutcome::kRefused, -1};
}

ShellResult Fail(const std::string& program, int error) {
  if (error == ENOENT) {
    MainConsole.PrintColor(kColourRed,
                           Tr("programme introuvable : %s\n", "program not found: %s\n"),
                           Shown(program).c_str());
  } else {
    MainConsole.PrintColor(kColourRed,
                           Tr("impossible de lancer %s : %s\n", "cannot start %s: %s\n"),
                           Shown(program).c_str(), SystemErrorText(error).c_str());
  }
  return {ShellOutcome::kFailed, -1};
}

}  // namespace

ShellResult StartProgram(const std::string& program, const std::string& argument,
                         ProgramEnded ended) {
  if (!IsSafeProgram(program)) {
    return Refuse(Tr("programme refusé : %s\n", "program refused: %s\n"), program);
  }
  if (!IsSafeTarget(argument)) {
    return Refuse(Tr("adresse refusée : %s\n", "address refused: %s\n"), argument);
  }
  std::string path = program;
  if (program.front() != '/') {
    std::optional<std::string> found = FindOnPath(program);
    if (!found) return Fail(program, ENOENT);
    path = std::move(*found);
  }

  SpawnFileActions actions;
  SpawnAttributes attributes;
  int error = actions.DetachStreams();
  if (error == 0) error = attributes.Detach();
  if (error != 0) return Fail(program, error);

  std::string name = program;
  std::string only_argument = argument;
  char* argv[] = {name.data(), only_argument.data(), nullptr};
  pid_t pid = -1;
  error = posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv, environ);
  if (error != 0) return Fail(program, error);
  ReapLater(pid, std::move(ended));
  return {ShellOutcome::kStarted, pid};
}

ShellResult StartProcess(const ProcessLaunch& launch, ProgramEnded ended) {
  const auto has_nul = [](std::string_view text) { return text.find('\0') != text.npos; };
  bool unsafe = launch.program.empty() || launch.program.front() != '/' ||
                has_nul(launch.program) || has_nul(launch.working_directory);
  for (const std::string& argument : launch.arguments) unsafe = unsafe || has_nul(argument);
  for (const auto& [name, value] : launch.environment) {
    unsafe = unsafe || name.empty() || name.find('=') != std::string::npos || has_nul(name) ||
             (value && has_nul(*value));
  }
  if (unsafe) return Refuse(Tr("programme refusé : %s\n", "program refused: %s\n"), launch.program);

  SpawnFileActions actions;
  SpawnAttributes attributes;
  int error = actions.DetachStreams();
  if (error == 0 && !launch.working_directory.empty()) {
    error = actions.ChangeDirectory(launch.working_directory);
  }
  if (error == 0) error = attributes.Detach();
  if (error != 0) return Fail(launch.program, error);

  std::vector<std::string> arguments = launch.arguments;
  if (arguments.empty()) arguments.push_back(launch.program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Our environment less the variables changed, then those that are set.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool changed = std::any_of(launch.environment.begin(), launch.environment.end(),
                                     [name](const auto& change) { return change.first == name; });
    if (!changed) variables.emplace_back(text);
  }
  for (const auto& [name, value] : launch.environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  error = posix_spawn(&pid, launch.program.c_str(), actions.get(), attributes.get(), argv.data(),
                      envp.data());
  if (error != 0) return Fail(launch.program, error);
  ReapLater(pid, std::move(ended));
  return {ShellOutcome::kStarted, pid};
}

ShellResult OpenWithDefaultHandler(const std::string& target, const std::string& opener,
                                   ProgramEnded ended) {
  return StartProgram(opener.empty() ? std::string(kDefaultOpener) : opener, target,
                      std::move(ended));
}

}  // namespace glanoir
