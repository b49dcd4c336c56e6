// The programs and pages the main window hands to the outside: addresses opened with the
// desktop's handler or a chosen browser program, the anonymising proxies, the tutorial
// page, and a second instance of the running program. The addresses and requests are
// made here; a port carries them out, so that the commands are tested without starting
// anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/registry.h"

namespace glanoir {

// The variable through which a second instance receives the access password; the new
// instance reads it and removes it from its environment at once, so that the password
// never shows on a command line nor reaches the programs it starts.
inline constexpr const char* kClonePasswordVariable = "GLANOIR_CLONE_PASSWORD";
// What a second instance starts: the running program, whatever its name or folder.
inline constexpr const char* kRunningProgram = "/proc/self/exe";

// The settings of the outside tools, stored beside the window's settings.
struct ExternalToolSettings {
  // The browser program chosen for "Chosen browser" (an absolute path or a name looked up
  // on PATH); empty: the desktop's handler.
  std::string browser_program;
  // The page-fetch entries of three anonymising web proxies, followed by the address.
  std::string anonymiser_a = "https://anonymiser-a.glanoir.invalid/fetch?url=";
  std::string anonymiser_b = "https://anonymiser-b.glanoir.invalid/browse/";
  std::string anonymiser_c = "https://anonymiser-c.glanoir.invalid/";
};

// Reads the values of the open key that are there (each alone: a missing or mistyped one
// keeps its field); writes them all. True when every value was written.
void ReadExternalTools(const Registry& key, ExternalToolSettings& settings);
[[nodiscard]] bool WriteExternalTools(Registry& key, const ExternalToolSettings& settings);

enum class Anonymiser { kA, kB, kC };

// The third service takes the address without its scheme.
inline constexpr size_t kAnonymiserCBytes = 2000;
// A and B: the prefix followed by the address. C: the prefix followed by the address
// without its "http://" or "https://" (any letter case), at most 2000 bytes of it.
[[nodiscard]] std::string AnonymisedAddress(const ExternalToolSettings& settings, Anonymiser which,
                                            std::string_view address);

// The bundled tutorial page in the language: "<data>/help/tutorial-fr.html" or
// "tutorial-en.html".
[[nodiscard]] std::string TutorialPage(const std::string& data_folder, bool french);

// A program to start beside us: its path, its argument vector (argument 0 first), the
// variables set (a value) or removed (nullopt) in its environment, and its working folder.
struct LaunchRequest {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string working_directory;

  bool operator==(const LaunchRequest&) const = default;
};

// The second instance: the running program, argument 0 its path as we were started
// (`argument0`), in the start folder, with the password in kClonePasswordVariable (removed
// from its environment when the password is empty, so that no inherited one goes on).
[[nodiscard]] LaunchRequest CloneRequest(const std::string& argument0,
                                         const std::string& start_folder,
                                         const std::string& password);

// The password a starting instance was given by the one that cloned it: the variable's
// value, after which the variable is gone from the process's environment. Nullopt (and
// nothing changed) when it is not set; an empty value gives no password either. Call it
// before any other thread of the process runs.
[[nodiscard]] std::optional<std::string> TakeClonePassword();

// What carries the requests out. Called on the window's thread.
class ExternalPort {
 public:
  virtual ~ExternalPort() = default;
  // The desktop's handler with the address or absolute path.
  virtual void OpenWithHandler(const std::string& target) = 0;
  // The chosen program with the address or absolute path as its only argument.
  virtual void OpenWithProgram(const std::string& program, const std::string& target) = 0;
  virtual void Launch(const LaunchRequest& request) = 0;
};

// The real one: the shell port's rules (only http(s) addresses and absolute paths reach
// another program; refusals and failures are said in red on the console).
class SystemExternalPort : public ExternalPort {
 public:
  void OpenWithHandler(const std::string& target) override;
  void OpenWithProgram(const std::string& program, const std::string& target) override;
  void Launch(const LaunchRequest& request) override;
};

// "Open the address outside": with the chosen-browser box ticked and a program chosen,
// that program; otherwise the desktop's handler. Nothing for an empty address.
void OpenAddressOutside(ExternalPort& port, const ExternalToolSettings& settings,
                        bool chosen_browser, const std::string& address);

}  // namespace glanoir
