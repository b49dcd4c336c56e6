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

CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {});

}  // namespace glanoir::testing
