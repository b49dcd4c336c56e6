// Ports of the desktop that record what the window hands them instead of doing it.
#pragma once

#include <string>
#include <vector>

#include "window/externaltools.h"
#include "window/shellport.h"

namespace glanoir::testing {

// The desktop's opener: what was handed to it, and the failure it reports.
class RecordingShell : public ShellPort {
 public:
  void OpenLocal(const std::string& path, Failed failed) override {
    opened.push_back(path);
    if (!failure.empty()) failed(failure);
  }
  std::vector<std::string> opened;
  std::string failure;  // empty: every opening works
};

// The programs started: opens as "handler TARGET" or "PROGRAM TARGET", and launches.
class RecordingExternalPort : public ExternalPort {
 public:
  void OpenWithHandler(const std::string& target) override { calls.push_back("handler " + target); }
  void OpenWithProgram(const std::string& program, const std::string& target) override {
    calls.push_back(program + " " + target);
  }
  void Launch(const LaunchRequest& request) override { launches.push_back(request); }
  std::vector<std::string> calls;
  std::vector<LaunchRequest> launches;
};

}  // namespace glanoir::testing
