// Runs glanoir-cli with arguments and standard input, collecting its outputs.
#pragma once

#include <string>
#include <vector>

namespace glanoir::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// With interrupt_after_ms >= 0 the tool gets a SIGINT (Ctrl+C) after that long.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {}, int interrupt_after_ms = -1);

}  // namespace glanoir::testing
