// Pieces of the hunt commands' frame, shared by their source files (not a public API).
#pragma once

#include <exception>

#include "support/console.h"
#include "window/huntcommands.h"

namespace glanoir::command_frame {

// Runs the work; an unexpected failure abandons it and prints the command's fixed
// message (none: the failure is ignored).
template <class Work>
void Guarded(const char* message, Work&& work) {
  try {
    work();
  } catch (...) {
    if (message != nullptr) MainConsole.PrintText(message);
  }
}

// Counts a command as running for its whole run, its nested event loops included.
class RunningScope {
 public:
  explicit RunningScope(int& running) : running_(running) { ++running_; }
  ~RunningScope() { --running_; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  int& running_;
};

// The deletion flag raised for a scope; a flag already raised stays raised.
class DeletionScope {
 public:
  explicit DeletionScope(HuntWindow& window) : window_(window), before_(window.DeletionFlag()) {
    window_.SetDeletionFlag(true);
  }
  ~DeletionScope() {
    try {
      window_.SetDeletionFlag(before_);
    } catch (...) {
    }
  }
  DeletionScope(const DeletionScope&) = delete;
  DeletionScope& operator=(const DeletionScope&) = delete;

 private:
  HuntWindow& window_;
  bool before_;
};

}  // namespace glanoir::command_frame
