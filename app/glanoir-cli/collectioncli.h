// What the sub-commands of "glanoir-cli collection" share: the argument checks, the
// threshold and interval options, -q/--quiet and --progress, and the progress line as the
// collections' progress port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/clioutput.h"
#include "collections/ports.h"

namespace glanoir::cli::collection {

// "glanoir-cli collection SUB: PROBLEM" and the usage on standard error; exit status 2.
int Usage(const char* sub_command, const std::string& problem, const char* usage);

// The checks every sub-command makes: --help, unknown options and the positional count
// (exactly `positionals`, or at least that many when `at_least`). Returns -1 when the
// sub-command is to run, or its exit status.
int CheckArgs(const Args& args, const char* sub_command, const char* usage, size_t positionals,
              bool at_least = false);

// --threshold, a percentage from 0 to 100, as a threshold from 0 to 1 (left as it is when
// the option is absent). A value between 0 and 1 is taken as given, with a warning that
// thresholds are percentages. Returns -1, or the exit status of a usage error.
int ReadThreshold(const Args& args, const char* sub_command, const char* usage, double& threshold);

// --interval (default 10): false for a value that is not a whole number of 1 or more.
[[nodiscard]] bool ReadInterval(const Args& args, int32_t& interval);

// -q/--quiet, -v/--verbose and --progress. A quiet run keeps only errors (the log's red
// messages) on standard error from here on.
[[nodiscard]] Verbosity ReadVerbosity(const Args& args);

// A collections progress port shown as a ProgressLine.
class ProgressLinePort : public ProgressPort {
 public:
  ProgressLinePort(std::string label, const Verbosity& verbosity);
  void SetMaximum(int maximum) override;
  void Advance() override;
  [[nodiscard]] bool StopRequested() const override { return StopOnInterrupt::Requested(); }
  void Finish() { line_.Finish(); }

 private:
  ProgressLine line_;
  std::uint64_t done_ = 0;
};

// The usage texts of the sub-commands, in the run's language.
[[nodiscard]] const char* BuildIndexUsage();
[[nodiscard]] const char* ShowIndexUsage();
[[nodiscard]] const char* RefreshUsage();
[[nodiscard]] const char* SignaturesUsage();
[[nodiscard]] const char* PairsUsage();
[[nodiscard]] const char* RenumberUsage();
[[nodiscard]] const char* VerifyUsage();
[[nodiscard]] const char* MatchUsage();

// The sub-commands that change files after deciding how (collectionverify.cpp).
int RunVerify(int argc, char** argv);
int RunMatch(int argc, char** argv);

// Flushes standard output; false (after a message naming the cause) when what was
// printed could not all be written.
[[nodiscard]] bool OutputWritten(const char* sub_command);

}  // namespace glanoir::cli::collection
