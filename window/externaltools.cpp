/*
 * Works out which address, page or process the window hands to the outside, and leaves the
 * starting to an ExternalPort. The functions that build addresses and requests return plain values
 * and start nothing; SystemExternalPort passes them on to the shell and process calls.
 * CloneRequest and TakeClonePassword are the two ends of one hand-over: the first puts the
 * password in the new instance's environment, the second takes it out there.
 */
#include "window/externaltools.h"

#include <stdlib.h>

#include "platform/shellopen.h"
#include "support/ansiext.h"

namespace glanoir {
namespace {

constexpr const char* kBrowserValue = "NavigateurChoisi";
// The order must match AnonymiserField and the array in WriteExternalTools; otherwise a prefix is
// stored under another one's name.
constexpr const char* kAnonymiserValues[] = {"AnonymiseurA", "AnonymiseurB", "AnonymiseurC"};

// Returns a pointer into `s`, so it lasts no longer than the record; `i` must be 0 to 2.
std::string* AnonymiserField(ExternalToolSettings& s, int i) {
  std::string* fields[] = {&s.anonymiser_a, &s.anonymiser_b, &s.anonymiser_c};
  return fields[i];
}

}  // namespace

void ReadExternalTools(const Registry& key, ExternalToolSettings& settings) {
  if (auto browser = key.ReadString(kBrowserValue)) settings.browser_program = *browser;
  for (int i = 0; i < 3; ++i) {
    if (auto prefix = key.ReadString(kAnonymiserValues[i])) *AnonymiserField(settings, i) = *prefix;
  }
}

bool WriteExternalTools(Registry& key, const ExternalToolSettings& settings) {
  const std::string* prefixes[] = {&settings.anonymiser_a, &settings.anonymiser_b,
                                   &settings.anonymiser_c};
  bool ok = key.WriteString(kBrowserValue, settings.browser_program);
  // Written before `ok` is looked at, so one failure does not keep the other prefixes from being
  // stored.
  for (int i = 0; i < 3; ++i) ok = key.WriteString(kAnonymiserValues[i], *prefixes[i]) && ok;
  return ok;
}

std::string AnonymisedAddress(const ExternalToolSettings& settings, Anonymiser which,
                              std::string_view address) {
  switch (which) {
    case Anonymiser::kA:
      return settings.anonymiser_a + std::string(address);
    case Anonymiser::kB:
      return settings.anonymiser_b + std::string(address);
    case Anonymiser::kC:
      break;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(address, scheme)) {
      address.remove_prefix(scheme.size());
      break;
    }
  }
  // The limit counts bytes of the address after its scheme is gone; the prefix comes on top of it.
  return settings.anonymiser_c + std::string(address.substr(0, kAnonymiserCBytes));
}

std::string TutorialPage(const std::string& data_folder, bool french) {
  std::string page = data_folder;
  // "/data" and "/data/" give the same page; an empty folder gives a relative path.
  if (!page.empty() && page.back() != '/') page += '/';
  return page + (french ? "help/tutorial-fr.html" : "help/tutorial-en.html");
}

LaunchRequest CloneRequest(const std::string& argument0, const std::string& start_folder,
                           const std::string& password) {
  LaunchRequest request;
  request.program = kRunningProgram;
  request.arguments = {argument0.empty() ? std::string(kRunningProgram) : argument0};
  request.environment.emplace_back(
      kClonePasswordVariable,
      password.empty() ? std::nullopt : std::optional<std::string>(password));
  request.working_directory = start_folder;
  return request;
}

std::optional<std::string> TakeClonePassword() {
  const char* value = getenv(kClonePasswordVariable);
  if (value == nullptr) return std::nullopt;
  // Copied before unsetenv, since the pointer from getenv must not be used once the variable is
  // removed.
  std::string password = value;
  (void)unsetenv(kClonePasswordVariable);
  // Tested after the removal, so a variable that is set but empty also leaves the environment.
  if (password.empty()) return std::nullopt;
  return password;
}

void SystemExternalPort::OpenWithHandler(const std::string& target) {
  (void)OpenWithDefaultHandler(target);
}

void SystemExternalPort::OpenWithProgram(const std::string& program, const std::string& target) {
  (void)StartProgram(program, target);
}

void SystemExternalPort::Launch(const LaunchRequest& request) {
  // Copied field by field: a field added to LaunchRequest reaches the started process only if it
  // is copied here too.
  ProcessLaunch launch;
  launch.program = request.program;
  launch.arguments = request.arguments;
  launch.environment = request.environment;
  launch.working_directory = request.working_directory;
  (void)StartProcess(launch);
}

void OpenAddressOutside(ExternalPort& port, const ExternalToolSettings& settings,
                        bool chosen_browser, const std::string& address) {
  if (address.empty()) return;
  if (chosen_browser && !settings.browser_program.empty()) {
    port.OpenWithProgram(settings.browser_program, address);
  } else {
    port.OpenWithHandler(address);
  }
}

}  // namespace glanoir
