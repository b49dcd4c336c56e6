// Runs glanoir-cli with arguments and standard input, collecting its outputs.
#pragma once

#include <string>
#include <vector>

namespace glanoir::testing {

struct CliResult {
  int status = -1;  // the exit status; 128 + N when signal N killed the tool
  int killed_by = 0;  // the signal that killed the tool, 0 when it exited
  std::string out;
  std::string err;
};

// With interrupt_after_ms >= 0 the tool gets `interrupt_signal` (SIGINT: Ctrl+C) after
// that long.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {}, int interrupt_after_ms = -1,
                 int interrupt_signal = 2);

}  // namespace glanoir::testing
