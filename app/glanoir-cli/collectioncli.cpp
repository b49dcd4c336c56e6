/*
 * Gives the collection sub-commands one way to check arguments, read shared options, show progress
 * and report a failed output. CheckArgs() and ReadThreshold() return -1 to let the sub-command go
 * on, or the exit status it has to return. ReadVerbosity() also changes the log for the rest of a
 * quiet run, so it belongs before the messages that quiet should hide.
 */
#include "app/glanoir-cli/collectioncli.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/glanoir-cli/commands.h"
#include "collections/setops.h"
#include "platform/systemerror.h"
#include "support/console.h"
#include "support/consoleviews.h"

namespace glanoir::cli::collection {

namespace {

constexpr int32_t kDefaultInterval = 10;

// The log of a quiet run: only its errors (red messages) reach standard error.
class ErrorsOnlyView : public TerminalConsoleView {
 public:
  using TerminalConsoleView::TerminalConsoleView;
  void InsertText(std::string_view text) override {
    if (InsertionColour() == kColourRed) TerminalConsoleView::InsertText(text);
  }
};

}  // namespace

int Usage(const char* sub_command, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "glanoir-cli collection %s: %s\n%s %s", sub_command, problem.c_str(),
               Tr("usage :", "usage:"), usage);
  return kExitUsage;
}

int CheckArgs(const Args& args, const char* sub_command, const char* usage, size_t positionals,
              bool at_least) {
  // Help comes before the other checks, so it is printed even when the positionals are missing.
  if (args.Has("help")) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  if (!args.ok()) return Usage(sub_command, args.Error(), usage);
  const size_t given = args.Positionals().size();
  if (at_least ? given < positionals : given != positionals) {
    return Usage(sub_command, Tr("nombre d'arguments incorrect", "wrong number of arguments"),
                 usage);
  }
  return -1;
}

int ReadThreshold(const Args& args, const char* sub_command, const char* usage, double& threshold) {
  if (!args.Has("threshold")) return -1;
  const std::string text = args.Value("threshold");
  double read = 0;
  if (!ParsePercent(text, read)) {
    return Usage(sub_command,
                 Tr("--threshold prend un pourcentage de 0 à 100",
                    "--threshold takes a percentage from 0 to 100"),
                 usage);
  }
  // 0.9 is most likely meant as 90 %; it is taken as written all the same.
  if (read > 0 && read < 0.01) {
    // For "0.9" the threshold read is 0.009, and 0.009 * 100 * 100 gives the 90 of "0.9 means 0.9
    // %, not 90 %".
    MainConsole.Print(Tr("glanoir-cli collection %s : les seuils sont des pourcentages : "
                         "--threshold %s vaut %s %%, pas %g %%\n",
                         "glanoir-cli collection %s: thresholds are percentages: "
                         "--threshold %s means %s %%, not %g %%\n"),
                      sub_command, text.c_str(), text.c_str(), read * 100 * 100);
  }
  threshold = read;
  return -1;
}

bool ReadInterval(const Args& args, int32_t& interval) {
  interval = kDefaultInterval;
  if (!args.Has("interval")) return true;
  const std::string text = args.Value("interval");
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The end pointer rejects "10x", errno a number too large for long, and the two bounds a value
  // that fits long but not int32_t.
  if (text.empty() || *end != '\0' || errno != 0 || value > INT32_MAX || value < INT32_MIN) {
    return false;
  }
  interval = static_cast<int32_t>(value);
  return IntervalAccepted(interval);
}

Verbosity ReadVerbosity(const Args& args) {
  Verbosity verbosity;
  verbosity.quiet = args.Has("quiet");
  verbosity.verbose = args.Has("verbose");
  verbosity.progress = args.Has("progress");
  if (verbosity.quiet) {
    // Lives to the end of the run: the log stays attached to it until main detaches it.
    static ErrorsOnlyView errors_only(stderr);
    MainConsole.AttachRichEdit(&errors_only);
  }
  return verbosity;
}

ProgressLinePort::ProgressLinePort(std::string label, const Verbosity& verbosity)
    : line_(std::move(label), 0, verbosity) {}

void ProgressLinePort::SetMaximum(int maximum) {
  // A new maximum starts the count again, as one port may serve several phases. Zero or less
  // becomes a total of 0, which ProgressLine::Text() shows as a bare count without "/ total".
  done_ = 0;
  line_.SetTotal(maximum > 0 ? static_cast<std::uint64_t>(maximum) : 0);
}

void ProgressLinePort::Advance() { line_.Update(++done_); }

bool OutputWritten(const char* sub_command) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  // The reason is taken before the message is printed, because printing may change errno.
  const std::string reason = SystemErrorText(errno);
  MainConsole.PrintColor(kColourRed,
                         Tr("glanoir-cli collection %s : impossible d'écrire la sortie standard : "
                            "%s\n",
                            "glanoir-cli collection %s: unable to write the standard output: %s\n"),
                         sub_command, reason.c_str());
  return false;
}

}  // namespace glanoir::cli::collection
