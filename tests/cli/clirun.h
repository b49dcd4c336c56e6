// Runs glanoir-cli with arguments and standard input, collecting its outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glanoir::testing {

struct CliResult {
  int status = -1;    // the exit status; 128 + N when signal N killed the tool
  int killed_by = 0;  // the signal that killed the tool, 0 when it exited
  std::string out;
  std::string err;
};

// Limits the tool runs under, set in the child before it starts the tool; 0: none.
struct CliLimits {
  std::uint64_t address_space_bytes = 0;  // RLIMIT_AS
  std::uint64_t file_size_bytes = 0;      // RLIMIT_FSIZE; SIGXFSZ is then ignored, so that
                                          // a write past it fails with EFBIG
};

// With interrupt_after_ms >= 0 the tool gets `interrupt_signal` (SIGINT: Ctrl+C) after
// that long.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {}, int interrupt_after_ms = -1,
                 const CliLimits& limits = {}, int interrupt_signal = 2);

// The environment of a run in one language.
inline const std::vector<std::string> kEnglish = {"GLANOIR_LANGUAGE=en"};
inline const std::vector<std::string> kFrench = {"GLANOIR_LANGUAGE=fr"};

// The lines of an output, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The tab-separated fields of one line, escapes left as they are.
std::vector<std::string> Fields(const std::string& line);
// A small JPEG of one colour, for pages and collections of the tests.
std::string SolidJpeg(int shade);

}  // namespace glanoir::testing
