/*
 * Starts real child processes through StartProgram and OpenWithDefaultHandler and checks what
 * reached them. The fixture writes a shell script that records its arguments, process id,
 * descriptors and ignored signals in a temporary folder; tests pass it as the program, poll for
 * the recording and compare it with the returned ShellResult. Refusals and failures are checked
 * through the outcome and the text captured from the console. PATH, the working directory and the
 * SIGPIPE disposition belong to the whole process, so tests that change them put them back. A
 * recording has to be forgotten before the next start within a test.
 */
#include "platform/shellopen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Children get this long to show up or go away; they normally take milliseconds.
constexpr auto kChildDeadline = std::chrono::seconds(5);
constexpr auto kPollStep = std::chrono::milliseconds(10);

// What the console prints, in English.
class ConsoleCapture : public testing::ConsoleCapture {
 public:
  // The language is fixed because the tests compare whole messages.
  ConsoleCapture() : testing::ConsoleCapture(Language::kEnglish) {}
};

// Sets PATH and the working directory for one test and puts them back afterwards.
class EnvironmentScope {
 public:
  // The old working directory is saved in the initialiser list, before the body changes it.
  EnvironmentScope(const std::string& path, const fs::path& cwd) : cwd_(fs::current_path()) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = getenv("PATH")) old_path_ = old;
    setenv("PATH", path.c_str(), 1);
    fs::current_path(cwd);
  }
  ~EnvironmentScope() {
    // A PATH that was unset is unset again; setting it to an empty string would leave a different
    // environment.
    if (old_path_) {
      setenv("PATH", old_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::current_path(cwd_);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  std::optional<std::string> old_path_;
  fs::path cwd_;
};

// Returns nullopt when the file cannot be opened, which differs from an empty file.
// WaitForRecording relies on that to tell "not there yet" from "there".
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A zombie still answers kill(pid, 0); only a reaped child is gone.
bool WaitUntilGone(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    // Signal 0 delivers nothing and just checks that the process exists. Other errors, such as
    // EPERM, do not prove that it has gone, so ESRCH is required.
    if (kill(pid, 0) == -1 && errno == ESRCH) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

// What the recording script saw about itself.
struct Recording {
  std::string args;     // argument count, then each argument, one per line
  std::string pid;      // its process id
  std::string stat;     // its /proc/PID/stat line
  std::string streams;  // where its descriptors 0, 1 and 2 lead
  std::string fds;      // listing of all its descriptors
  std::string ignored;  // mask of the signals it ignores, in hexadecimal
};

// Each test gets its own folder with a fresh recorder script in it. The usual path is to start
// recorder_, let WaitForRecording poll for its files, then let WaitUntilGone confirm that the
// child was reaped.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, dir_ / "recorder" would be a relative name and the script would land in
    // the working directory.
    ASSERT_FALSE(temp_.Path().empty());
    recorder_ = (dir_ / "recorder").string();
    WriteRecorder(recorder_);
  }

  // The script records beside itself and publishes "args" last, so a reader that sees it
  // sees everything. Its tools come from a fixed PATH: tests change ours. It looks at its
  // descriptors from command substitutions, so that no redirection of its own is seen.
  static void WriteRecorder(const fs::path& path) {
    // The "#!" has to be the first two bytes, so the raw string starts right at the parenthesis.
    // The stream is a temporary that closes at the end of this statement; a script still open for
    // writing could not be executed (ETXTBSY).
    std::ofstream(path, std::ios::binary) << R"(#!/bin/sh
PATH=/usr/bin:/bin
d=${0%/*}
{ printf '%s\n' "$#"; for a in "$@"; do printf '%s\n' "$a"; done; } > "$d/args.part"
echo $$ > "$d/pid"
read -r stat < /proc/$$/stat; printf '%s\n' "$stat" > "$d/stat"
s=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); printf '%s\n' "$s" > "$d/streams"
s=$(ls -l /proc/$$/fd/); printf '%s\n' "$s" > "$d/fds"
s=$(grep SigIgn: /proc/$$/status); printf '%s\n' "${s#SigIgn:}" > "$d/ignored"
mv "$d/args.part" "$d/args"
)";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // Without this a second start in the same test would find the old "args" and WaitForRecording
  // would return the previous child's data at once. Removing a file that does not exist is no
  // error here.
  void ForgetRecording() {
    for (const char* name : {"args", "pid", "stat", "streams", "fds", "ignored"})
      fs::remove(dir_ / name);
  }

  std::optional<Recording> WaitForRecording() {
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      // The remaining files are read once "args" exists, since the script renames it into place
      // last. A file that is missing even so becomes an empty string and fails the comparison that
      // uses it.
      if (std::optional<std::string> args = ReadFile(dir_ / "args")) {
        return Recording{*args,
                         ReadFile(dir_ / "pid").value_or(""),
                         ReadFile(dir_ / "stat").value_or(""),
                         ReadFile(dir_ / "streams").value_or(""),
                         ReadFile(dir_ / "fds").value_or(""),
                         ReadFile(dir_ / "ignored").value_or("")};
      }
      std::this_thread::sleep_for(kPollStep);
    }
    return std::nullopt;
  }

  // Checks that the started child got exactly `argument` and was reaped afterwards.
  void ExpectOneArgument(const ShellResult& result, const std::string& argument) {
    ASSERT_EQ(result.outcome, ShellOutcome::kStarted);
    const std::optional<Recording> seen = WaitForRecording();
    ASSERT_TRUE(seen.has_value()) << "the child left no recording";
    // The recording starts with the argument count, so "/tmp/b" is expected as "1\n/tmp/b\n". An
    // argument split at its spaces would raise the count.
    EXPECT_EQ(seen->args, "1\n" + argument + "\n");
    // The script writes its own $$, so equality shows that the returned pid is the program itself
    // and not a process in between.
    EXPECT_EQ(seen->pid, std::to_string(result.pid) + "\n");
    // The test does not wait for the child itself; it disappears because the code that started it
    // reaps it.
    EXPECT_TRUE(WaitUntilGone(result.pid)) << "child " << result.pid << " was not reaped";
  }

  testing::TempDir temp_;
  const fs::path dir_{temp_.Path()};
  std::string recorder_;
};

// One target text and whether StartProgram is expected to pass it on; name labels the failure
// trace.
struct TargetCase {
  const char* name;
  std::string target;
  bool accepted;
};

TEST_F(ShellOpenTest, OnlyWebAddressesAndAbsolutePathsReachTheProgram) {
  // The shell syntax case embeds commands that would create this file if a shell ever evaluated
  // the argument.
  const std::string pwned = (dir_ / "pwned").string();
  // The two long cases bracket the length limit: a path of 4001 bytes is accepted and one of
  // 1048577 bytes is refused. The NUL case gives its length, 8, explicitly, because a plain
  // literal would end at the NUL and become the acceptable "/tmp/a".
  const TargetCase cases[] = {
      {"http address", "http://example.com/", true},
      {"https address, scheme in capitals", "HTTPS://Example.com/a b", true},
      {"scheme in mixed case", "hTtP://x", true},
      {"address with query and quotes", "https://example.com/s?q=a&b='c'#top", true},
      {"root folder", "/", true},
      {"absolute path", "/tmp/image.jpg", true},
      {"shell syntax stays text",
       "/tmp/it's \"quoted\"; $(touch " + pwned + ") `touch " + pwned + "` *.jpg & | > < \\ $HOME",
       true},
      {"non-ASCII and invalid UTF-8 bytes", "/tmp/\xC3\xA9t\xC3\xA9/\xFF\xFE\x01", true},
      {"tab inside a path", "/tmp/a\tb", true},
      {"long path", "/" + std::string(4000, 'a'), true},
      {"empty", "", false},
      {"relative path", "images/a.jpg", false},
      {"bare file name", "a.jpg", false},
      {"short option", "-x", false},
      {"long option", "--option=/tmp", false},
      {"javascript", "javascript:alert(1)", false},
      {"file address", "file:///etc/passwd", false},
      {"other scheme", "ftp://example.com/", false},
      {"mail address", "mailto:a@example.com", false},
      {"one slash after the scheme", "http:/example.com", false},
      {"nothing after the scheme", "https://", false},
      {"longer scheme", "httpx://example.com", false},
      {"leading space", " /tmp/a.jpg", false},
      {"line feed", "/tmp/a\nb", false},
      {"carriage return", "https://example.com/\r-x", false},
      {"NUL byte", std::string("/tmp/a\0b", 8), false},
      {"huge text", "/" + std::string(1 << 20, 'a'), false},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetRecording();
    ConsoleCapture console;
    const ShellResult result = StartProgram(recorder_, c.target);
    if (c.accepted) {
      ExpectOneArgument(result, c.target);
      EXPECT_EQ(console.Red(), "");
    } else {
      EXPECT_EQ(result.outcome, ShellOutcome::kRefused);
      EXPECT_EQ(result.pid, -1);
      EXPECT_THAT(console.Red(), HasSubstr("address refused: "));
    }
  }
  // Checked after the loop, when the accepted children have been waited for, so a file made by one
  // of them would exist by now.
  EXPECT_FALSE(fs::exists(pwned)) << "a shell interpreted the argument";
}

TEST_F(ShellOpenTest, RefusedTextIsShownWithoutItsControlBytes) {
  ConsoleCapture console;
  // The length 16 keeps the NUL and the "tail" behind it. Line feed and NUL each come out as "?",
  // so the refused text stays on one line and cannot pass for a second message.
  const ShellResult result = StartProgram(recorder_, std::string("x\nfake line\0tail", 16));
  EXPECT_EQ(result.outcome, ShellOutcome::kRefused);
  EXPECT_EQ(console.Red(), "address refused: x?fake line?tail\n");
}

TEST_F(ShellOpenTest, OpenerIsTheGivenProgram) {
  ConsoleCapture console;
  ExpectOneArgument(OpenWithDefaultHandler("https://example.com/a b", recorder_),
                    "https://example.com/a b");
  EXPECT_EQ(console.Red(), "");
}

TEST_F(ShellOpenTest, DefaultOpenerIsLookedUpInTheAbsoluteDirectoriesOfPath) {
  // The same script under the default opener's name, so that a lookup through PATH finds a program
  // that records.
  WriteRecorder(dir_ / kDefaultOpener);
  {
    // The first entry does not exist, so the search has to go on to the second. Working from "/"
    // rules out finding the script through the current directory.
    EnvironmentScope env("/nonexistent:" + dir_.string(), "/");
    ExpectOneArgument(OpenWithDefaultHandler("/tmp/folder with space"), "/tmp/folder with space");
    ForgetRecording();
    // An empty program name selects the default opener, just as leaving the argument out does.
    ExpectOneArgument(OpenWithDefaultHandler("/tmp/b", ""), "/tmp/b");
    ForgetRecording();
    // A bare name given to StartProgram goes through the same PATH search.
    ExpectOneArgument(StartProgram("recorder", "http://h/"), "http://h/");
  }
  // Empty and relative entries would mean the working directory, here the one holding it.
  for (const char* path : {"", ".", ":", "bin:.:"}) {
    SCOPED_TRACE(path);
    // The working directory now holds a runnable opener. If an empty or relative entry were
    // searched, the outcome would be kStarted instead of kFailed.
    EnvironmentScope env(path, dir_);
    ConsoleCapture console;
    const ShellResult result = OpenWithDefaultHandler("/tmp/a.jpg");
    EXPECT_EQ(result.outcome, ShellOutcome::kFailed);
    EXPECT_EQ(console.Red(), "program not found: xdg-open\n");
  }
}

// One program name with the outcome and the exact console text expected for it.
struct ProgramCase {
  const char* name;
  std::string program;
  ShellOutcome outcome;
  std::string message;
};

// Two kinds of failure are told apart. kRefused is for names whose form is not accepted: empty,
// option-like, relative with a slash, or holding a line feed. kFailed is for names of an accepted
// form that cannot be found or executed.
TEST_F(ShellOpenTest, UnsafeOrMissingProgramsAreNotStarted) {
  // Created without a chmod, so it has no execute permission and starting it gives "Permission
  // denied"; executing a folder ends in the same error.
  const std::string plain_file = (dir_ / "not-executable").string();
  std::ofstream(plain_file) << "#!/bin/sh\n";
  const ProgramCase cases[] = {
      {"empty", "", ShellOutcome::kRefused, "program refused: \n"},
      {"short option", "-x", ShellOutcome::kRefused, "program refused: -x\n"},
      {"long option", "--help", ShellOutcome::kRefused, "program refused: --help\n"},
      {"relative path", "bin/editor", ShellOutcome::kRefused, "program refused: bin/editor\n"},
      {"path from here", "./recorder", ShellOutcome::kRefused, "program refused: ./recorder\n"},
      {"line feed", "edit\nor", ShellOutcome::kRefused, "program refused: edit?or\n"},
      {"missing absolute", "/nonexistent/editor", ShellOutcome::kFailed,
       "program not found: /nonexistent/editor\n"},
      {"missing on PATH", "glanoir-no-such-editor", ShellOutcome::kFailed,
       "program not found: glanoir-no-such-editor\n"},
      {"not executable", plain_file, ShellOutcome::kFailed,
       "cannot start " + plain_file + ": Permission denied\n"},
      {"a folder", dir_.string(), ShellOutcome::kFailed,
       "cannot start " + dir_.string() + ": Permission denied\n"},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    const ShellResult result = StartProgram(c.program, "/tmp/a.jpg");
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.pid, -1);
    EXPECT_FALSE(result.Started());
    EXPECT_EQ(console.Red(), c.message);
  }
}

TEST_F(ShellOpenTest, ChildHoldsNoneOfOurStreamsOrDescriptors) {
  // Opened without close-on-exec, as careless code elsewhere in the process might.
  const fs::path marker = dir_ / "leak-marker";
  // The descriptor stays open until StartProgram has returned, so it is there to be inherited
  // while the child is created.
  const int leaked = open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 0);
  // Network code ignores broken pipes; a started program must not inherit that.
  const sighandler_t pipe_handler = signal(SIGPIPE, SIG_IGN);
  const ShellResult result = StartProgram(recorder_, "/tmp/a.jpg");
  signal(SIGPIPE, pipe_handler);
  close(leaked);
  ASSERT_EQ(result.outcome, ShellOutcome::kStarted);
  const std::optional<Recording> seen = WaitForRecording();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->streams, "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_THAT(seen->fds, Not(HasSubstr("leak-marker")));
  // The mask is hexadecimal with signal n at bit n - 1, so SIGPIPE, number 13 on Linux, is 0x1000.
  // stoull skips the tab that the script leaves in front of the digits.
  const unsigned long long ignored = std::stoull(seen->ignored, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << seen->ignored;
  // Its own session: fields after the command name are state, parent, group, session.
  std::istringstream fields(seen->stat.substr(seen->stat.rfind(')') + 1));
  // Parsing begins after the last ")" because the command name may itself contain spaces or
  // brackets. From "812 (recorder) S 700 812 812" it reads state S, parent 700, group 812 and
  // session 812.
  std::string state;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  fields >> state >> parent >> group >> session;
  // A session id equal to the child's own pid means that it leads a new session.
  EXPECT_EQ(session, result.pid);
  EXPECT_NE(session, getsid(0));
  EXPECT_TRUE(WaitUntilGone(result.pid));
}

// The one who started a program hears how it ended: that is how an opener that found no
// program for a file is told from one that opened it.
TEST_F(ShellOpenTest, TheEndOfAStartedProgramIsToldWithItsExitCode) {
  struct EndCase {
    const char* name;
    const char* script;
    int exit_code;
  };
  // A normal exit passes its code on unchanged; death by a signal is told as 128 plus the signal
  // number, so SIGKILL gives 137.
  const EndCase cases[] = {
      {"success", "exit 0", 0},
      {"no handler", "exit 3", 3},
      {"failed", "exit 4", 4},
      {"killed", "kill -9 $$", 128 + SIGKILL},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = (dir_ / "ends").string();
    // The same file is rewritten for each case. The temporary stream closes it before the start,
    // as executing it requires.
    std::ofstream(program, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << c.script << "\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Shared with the reaper thread, which may outlive a failed wait.
    struct Told {
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<int> codes;
    };
    const auto told = std::make_shared<Told>();
    // The callback holds its own shared_ptr copy, so Told lives as long as either side needs it.
    const ShellResult result = StartProgram(program, "/tmp/x", [told](int code) {
      const std::lock_guard lock(told->mutex);
      told->codes.push_back(code);
      told->changed.notify_all();
    });
    ASSERT_EQ(result.outcome, ShellOutcome::kStarted);
    std::unique_lock lock(told->mutex);
    // The predicate is tested before waiting too, so a child that ended before this line is not
    // missed.
    ASSERT_TRUE(told->changed.wait_for(lock, kChildDeadline, [&] { return !told->codes.empty(); }));
    const std::vector<int> codes = told->codes;
    // Comparing the whole vector also shows that the callback had run just once by then.
    EXPECT_EQ(codes, std::vector<int>{c.exit_code});
  }
}

}  // namespace
}  // namespace glanoir
