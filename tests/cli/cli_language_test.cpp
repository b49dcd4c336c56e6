// The run's language (GLANOIR_LANGUAGE, then the locale), the texts that follow it, the
// option reader's refusals on every command's path, and the colour rule of the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using testing::RunCli;
using testing::TempDir;

// The variables that decide the language are taken out of this process's environment
// while it lives, so that each run gets exactly those a test gives it (the tool's
// environment is this one followed by the test's, and the first of a name counts).
class LanguageVariablesUnset {
 public:
  // The value is copied into a string before unsetenv, which may invalidate the pointer that
  // getenv returned. A variable set to an empty value is saved too, as that is not the same as
  // unset.
  LanguageVariablesUnset() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      if (value != nullptr) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  // Variables that were unset at the start have no entry in saved_ and so stay unset.
  ~LanguageVariablesUnset() {
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  // A copy would put the saved values back at the end of its own life, while the first object
  // still needs them gone.
  LanguageVariablesUnset(const LanguageVariablesUnset&) = delete;
  LanguageVariablesUnset& operator=(const LanguageVariablesUnset&) = delete;

 private:
  static constexpr const char* kNames[] = {"GLANOIR_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The help and usage phrases come in pairs, one a language, and the tests look for one and for the
// absence of the other. A change to the tool's wording has to be followed here.
constexpr const char* kFrenchHelp = "l'outil sans fenêtre de";
constexpr const char* kEnglishHelp = "the headless tool of";
constexpr const char* kFrenchUsageError = "glanoir-cli show : un FICHIER attendu";
constexpr const char* kEnglishUsageError = "glanoir-cli show: expected one FILE";
// Has no French twin, since an unknown choice makes the run English.
constexpr const char* kUnknownChoice = "is neither fr nor en";

bool Holds(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// For each environment, one help run and one faulty run must agree on the language. The help goes
// to standard output, the usage error and the warning to standard error.
TEST(CliLanguage, ChoiceThenLocaleDecideHelpAndUsageErrors) {
  // Has to live before the first run: a LANG left in this process would come ahead of the row's
  // own and win.
  const LanguageVariablesUnset unset;
  struct Row {
    const char* name;
    std::vector<std::string> env;
    bool french;
    bool warned;
  };
  // Nothing set gives French, but a locale that is set and not French gives English, as C and
  // de_DE do. An empty variable is passed over: with LC_ALL empty, LC_MESSAGES=fr_FR decides
  // before LANG=en_US.
  const Row rows[] = {
      {"nothing set: French", {}, true, false},
      {"all empty: French", {"GLANOIR_LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}, true, false},
      {"LANG French", {"LANG=fr_FR.UTF-8"}, true, false},
      {"LANG English", {"LANG=en_US.UTF-8"}, false, false},
      {"LANG C", {"LANG=C"}, false, false},
      {"LANG German", {"LANG=de_DE.UTF-8"}, false, false},
      {"LC_MESSAGES before LANG", {"LC_MESSAGES=en_GB", "LANG=fr_FR"}, false, false},
      {"LC_ALL before the others", {"LC_ALL=fr_CA", "LC_MESSAGES=en_GB", "LANG=C"}, true, false},
      {"empty LC_ALL is unset", {"LC_ALL=", "LC_MESSAGES=fr_FR", "LANG=en_US"}, true, false},
      {"GLANOIR_LANGUAGE en over a French locale",
       {"GLANOIR_LANGUAGE=en", "LC_ALL=fr_FR"},
       false,
       false},
      {"GLANOIR_LANGUAGE fr over an English locale",
       {"GLANOIR_LANGUAGE=fr", "LANG=en_US"},
       true,
       false},
      {"GLANOIR_LANGUAGE unknown: English and one warning",
       {"GLANOIR_LANGUAGE=klingon", "LANG=fr_FR"},
       false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto help = RunCli({"--help"}, "", row.env);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(Holds(help.out, row.french ? kFrenchHelp : kEnglishHelp)) << help.out;
    EXPECT_FALSE(Holds(help.out, row.french ? kEnglishHelp : kFrenchHelp)) << help.out;
    // The command summaries and every usage text follow the same language.
    EXPECT_EQ(Holds(help.out, "print what a hunt file holds"), !row.french);
    EXPECT_EQ(Holds(help.out, "affiche ce que contient un fichier de chasse"), row.french);

    // show without a file is refused before there is anything to open, which makes it a cheap
    // usage error.
    const auto usage = RunCli({"show"}, "", row.env);
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(Holds(usage.err, row.french ? kFrenchUsageError : kEnglishUsageError)) << usage.err;
    // The warning comes once per run.
    const size_t first = usage.err.find(kUnknownChoice);
    EXPECT_EQ(first != std::string::npos, row.warned) << usage.err;
    // The second search belongs inside this branch: without a warning first is npos, and first + 1
    // would wrap to 0 and search the whole text again.
    if (row.warned) {
      EXPECT_EQ(usage.err.find(kUnknownChoice, first + 1), std::string::npos) << usage.err;
      EXPECT_TRUE(Holds(usage.err, "GLANOIR_LANGUAGE=klingon")) << usage.err;
    }
  }
}

TEST(CliLanguage, EveryCommandsHelpAndMainsErrorsExistInBothLanguages) {
  // on_stdout says which stream holds the text to check: help goes to standard output with status
  // 0, a refusal to standard error with status 2.
  struct Row {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    const char* french;
    const char* english;
  };
  // 101 is the first whole number past the range of --threshold. In the show row --json is taken
  // as an option, so no FILE is left. The empty row stands for the tool run with no command, which
  // prints the command list as an error.
  const Row rows[] = {
      {{"demo", "--help"}, 0, true, "Code de sortie", "Exit status"},
      {{"show", "--help"}, 0, true, "Code de sortie", "Exit status"},
      {{"signature", "--help"}, 0, true, "Code de sortie", "Exit status"},
      {{"correlate", "--help"}, 0, true, "Code de sortie", "Exit status"},
      {{"frobnicate"},
       2,
       false,
       "glanoir-cli : commande inconnue 'frobnicate'",
       "glanoir-cli: unknown command 'frobnicate'"},
      {{}, 2, false, "Commandes :", "Commands:"},
      {{"demo", "extra"},
       2,
       false,
       "glanoir-cli demo : aucun argument attendu",
       "glanoir-cli demo: no arguments expected"},
      {{"signature"}, 2, false, "au moins un FICHIER attendu", "expected at least one FILE"},
      {{"correlate", "a.jpg"},
       2,
       false,
       "FICHIER_A et FICHIER_B attendus",
       "expected FILE_A and FILE_B"},
      {{"correlate", "a.jpg", "b.jpg", "--threshold", "101"},
       2,
       false,
       "--threshold prend un pourcentage de 0 à 100",
       "--threshold takes a percentage from 0 to 100"},
      {{"show", "--json"}, 2, false, "un FICHIER attendu", "expected one FILE"},
      {{"correlate", "a.jpg", "b.jpg", "--threshold"},
       2,
       false,
       "l'option --threshold demande une valeur",
       "option --threshold needs a value"},
  };
  for (const Row& row : rows) {
    // The rows have no name, so the joined arguments tell in a failure message which one it was.
    std::string trace;
    for (const std::string& arg : row.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    const auto french = RunCli(row.args, "", {"GLANOIR_LANGUAGE=fr"});
    const auto english = RunCli(row.args, "", {"GLANOIR_LANGUAGE=en"});
    EXPECT_EQ(french.status, row.status) << french.err;
    EXPECT_EQ(english.status, row.status) << english.err;
    const std::string& french_text = row.on_stdout ? french.out : french.err;
    const std::string& english_text = row.on_stdout ? english.out : english.err;
    // Without this check, an English text that is missing altogether would still pass the
    // inequality below.
    EXPECT_FALSE(english_text.empty());
    EXPECT_NE(french_text, english_text);
    EXPECT_TRUE(Holds(french_text, row.french)) << french_text;
    EXPECT_TRUE(Holds(english_text, row.english)) << english_text;
  }
}

TEST(CliLanguage, AnUnknownOptionIsNamedOnEveryCommandsPath) {
  TempDir dir;
  // The file exists, so a refusal cannot be put down to a missing one.
  const std::string file = dir.File("some.file");
  testing::WriteFile(file, "x");
  // Fifteen command lines, each tried with three options in two languages, make ninety runs. A new
  // command belongs in this list, with arguments that would otherwise be accepted.
  const std::vector<std::vector<std::string>> commands = {
      {"analyse", file},
      {"hunt", "http://127.0.0.1:9/", "--dest", dir.Path()},
      {"hunt", "http://127.0.0.1:9/"},  // a usage error of its own as well: the option first
      {"demo"},
      {"show", file},
      {"signature", file},
      {"correlate", file, file},
      {"collection", "build", dir.Path(), dir.File("i.idx")},
      {"collection", "show", file},
      {"collection", "refresh", file},
      {"collection", "signatures", file},
      {"collection", "pairs", file},
      {"collection", "renumber", file},
      {"collection", "verify", file},
      {"collection", "match", file, file},
  };
  struct Option {
    std::vector<std::string> words;
    const char* french;
    const char* english;
  };
  // The 90 after -t would also count as one argument too many. The message must still name -t,
  // hence the check below that the number of arguments is not what gets reported.
  const Option options[] = {
      {{"-t", "90"}, "option inconnue -t", "unknown option -t"},
      {{"--bogus"}, "option inconnue --bogus", "unknown option --bogus"},
      {{"-x"}, "option inconnue -x", "unknown option -x"},
  };
  for (const auto& command : commands) {
    for (const Option& option : options) {
      // A copy, because the same command is used again for the next option.
      std::vector<std::string> args = command;
      args.insert(args.end(), option.words.begin(), option.words.end());
      std::string trace;
      for (const std::string& arg : args) trace += arg + " ";
      SCOPED_TRACE(trace);
      const auto english = RunCli(args, "", {"GLANOIR_LANGUAGE=en"});
      EXPECT_EQ(english.status, 2) << english.err;
      EXPECT_TRUE(Holds(english.err, option.english)) << english.err;
      EXPECT_FALSE(Holds(english.err, "wrong number of arguments")) << english.err;
      const auto french = RunCli(args, "", {"GLANOIR_LANGUAGE=fr"});
      EXPECT_EQ(french.status, 2) << french.err;
      EXPECT_TRUE(Holds(french.err, option.french)) << french.err;
    }
  }
}

TEST(CliLanguage, ADashAloneAndWordsAfterTwoDashesStayArguments) {
  // Standard input as the page: analysed, not refused.
  const auto from_input = RunCli({"analyse", "--links", "-"}, "<a href=\"p.html\">p</a>");
  EXPECT_EQ(from_input.status, 0) << from_input.err;
  EXPECT_FALSE(from_input.out.empty());
  // A word that starts with a dash, after "--": taken as a file name.
  const auto after = RunCli({"signature", "--", "-t"}, "", {"GLANOIR_LANGUAGE=en"});
  // Status 1 shows that -t was looked up as a file; refused as an option it would have given 2.
  EXPECT_EQ(after.status, 1) << after.err;
  EXPECT_TRUE(Holds(after.err, "no such file -t")) << after.err;
}

// What the tool writes on standard error when that is a terminal: the child gets the
// pseudo-terminal's other end as its standard error and exactly `env` as environment.
struct TerminalRun {
  // Stays -1 when the terminal or the child could not be created. No finished child yields that
  // value, so a test comparing the status fails.
  int status = -1;
  std::string err;
};

// Builds the argument and environment arrays, forks, and runs the tool with its standard error on
// the slave end while the parent collects the text from the master end. The terminal turns a
// newline into carriage return and newline by default, so search the result for parts and do not
// compare whole lines.
TerminalRun RunOnTerminal(const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
  TerminalRun run;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  std::vector<std::string> words = {GLANOIR_CLI};
  words.insert(words.end(), args.begin(), args.end());
  // execve wants null-terminated arrays of writable pointers. These point into the strings of
  // words, which must not change or move from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = env;
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  // The child. The arrays were built before the fork, so nothing but system calls is left to do
  // here.
  if (pid == 0) {
    close(master);
    // Opened for reading and writing because it serves as both standard input and standard output;
    // the terminal is left to standard error alone.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    execve(GLANOIR_CLI, argv.data(), envp.data());
    // Reached when execve failed. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which would otherwise be run and flushed twice. The 127 tells this apart
    // from the tool's own statuses.
    _exit(127);
  }
  // While the parent holds this end open the terminal never hangs up, and the loop below would
  // wait out its full time after the child is gone.
  close(slave);
  if (pid < 0) {
    close(master);
    return run;
  }
  // Read until the child's end closes (EIO on Linux), at most ten seconds.
  char buffer[4096];
  // Time is added for a poll that ends with nothing to read, so the limit is 100 silent polls of
  // 100 ms; time spent receiving output is not counted.
  for (int waited_ms = 0; waited_ms < 10000;) {
    // A hang-up wakes poll too, though just POLLIN is asked for; the read that follows then fails
    // and ends the loop.
    pollfd ready{master, POLLIN, 0};
    const int events = poll(&ready, 1, 100);
    if (events == 0) {
      waited_ms += 100;
      continue;
    }
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.err.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  int status = 0;
  // Zero means the child is still running, as after the time limit. It is killed first so that the
  // second, blocking waitpid is sure to return and leaves no zombie.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // An exit code is passed on as it is, and a death by signal becomes 128 plus its number:
  // SIGKILL, 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(CliColour, TheLogUsesEscapesOnlyOnATerminalThatAllowsThem) {
  TempDir dir;
  // Opening a missing hunt file logs its read error in red.
  const std::vector<std::string> args = {"show", dir.File("absent.glane")};
  const char* kRed = "\x1b[31m";
  struct Row {
    const char* name;
    std::vector<std::string> env;
    bool escapes;
  };
  // The environment is exactly what the row lists, so a row without TERM really runs without it.
  // For NO_COLOR its presence counts, not its value.
  const Row rows[] = {
      {"a terminal", {"TERM=xterm", "GLANOIR_LANGUAGE=en"}, true},
      {"a terminal, no TERM", {"GLANOIR_LANGUAGE=en"}, true},
      {"NO_COLOR set", {"TERM=xterm", "NO_COLOR=1", "GLANOIR_LANGUAGE=en"}, false},
      {"NO_COLOR empty still counts", {"TERM=xterm", "NO_COLOR=", "GLANOIR_LANGUAGE=en"}, false},
      {"TERM dumb", {"TERM=dumb", "GLANOIR_LANGUAGE=en"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TerminalRun run = RunOnTerminal(args, row.env);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Holds(run.err, "read error on")) << run.err;
    EXPECT_EQ(Holds(run.err, kRed), row.escapes) << run.err;
    // Looks for the start of an escape of whatever colour, so that a row without colour cannot
    // pass by using another one than red.
    EXPECT_EQ(Holds(run.err, "\x1b["), row.escapes) << run.err;
  }
  // Off a terminal, never.
  const auto piped = RunCli(args, "", {"TERM=xterm", "GLANOIR_LANGUAGE=en"});
  EXPECT_TRUE(Holds(piped.err, "read error on")) << piped.err;
  EXPECT_FALSE(Holds(piped.err, "\x1b[")) << piped.err;
}

}  // namespace
}  // namespace glanoir
