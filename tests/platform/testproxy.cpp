/*
 * Runs a real proxy process for the lifetime of a TestProxy. The constructor makes a private
 * folder and tries Start up to three times; each try picks a port, writes the configuration,
 * spawns the program and polls until the port accepts. pid_ is set just on success, and both
 * Running() and Stop() go by it. The destructor ends the process before it removes the folder.
 */
#include "tests/platform/testproxy.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include "tests/platform/testports.h"

extern char** environ;

namespace glanoir {
namespace {

// A port picked as free may be taken before the proxy binds it; then try another.
constexpr int kStartAttempts = 3;
constexpr auto kStartLimit = std::chrono::seconds(5);
constexpr auto kStopLimit = std::chrono::seconds(2);

bool WriteConfiguration(const std::filesystem::path& file, int port,
                        const std::optional<TestProxy::Credentials>& basic_auth) {
  std::ofstream out(file, std::ios::trunc);
  out << "Port " << port << "\n"
      << "Listen 127.0.0.1\n"
      << "Timeout 30\n"
      << "MaxClients 16\n"
      << "LogLevel Warning\n";
  if (basic_auth) out << "BasicAuth " << basic_auth->user << " " << basic_auth->password << "\n";
  // Flushing here brings a write error out now; otherwise it would surface in the stream's
  // destructor, unseen.
  return static_cast<bool>(out.flush());
}

pid_t Spawn(const std::filesystem::path& configuration, const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The order matters: stdout is sent to the log first, then stderr is made a copy of it.
  // Appending keeps the output of earlier attempts.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string program = TestProxy::kProgram;
  std::string foreground = "-d";
  std::string option = "-c";
  std::string path = configuration.string();
  char* arguments[] = {program.data(), foreground.data(), option.data(), path.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error directly, and pid is unspecified after a failure, so it is
  // reset.
  if (posix_spawn(&pid, TestProxy::kProgram, &actions, nullptr, arguments, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child to end for at most the limit; true when it was reaped.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (true) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    // waitpid gives 0 while the child runs. An error other than EINTR, such as ECHILD, means there
    // is nothing left to wait for and counts as reaped.
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

TestProxy::TestProxy(const std::optional<Credentials>& basic_auth) {
  std::string pattern = (std::filesystem::temp_directory_path() / "glanoir-proxy-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  // Set after mkdtemp has succeeded, so the destructor has nothing to remove otherwise.
  folder_ = pattern;
  for (int attempt = 0; attempt < kStartAttempts && !Start(basic_auth); ++attempt) {
  }
}

TestProxy::~TestProxy() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool TestProxy::Start(const std::optional<Credentials>& basic_auth) {
  port_ = UnusedLoopbackPort();
  const std::filesystem::path configuration = folder_ / "tinyproxy.conf";
  if (port_ == 0 || !WriteConfiguration(configuration, port_, basic_auth)) return false;
  const pid_t pid = Spawn(configuration, folder_ / "tinyproxy.log");
  if (pid <= 0) return false;
  const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < give_up) {
    if (LoopbackAccepts(port_)) {
      pid_ = pid;
      return true;
    }
    // This also reaps the child, so no kill is needed before the next attempt.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;  // it gave up (port taken?)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  Reap(pid, kStopLimit);
  return false;
}

void TestProxy::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // SIGTERM gets two seconds to work before SIGKILL forces the end.
  if (!Reap(pid_, kStopLimit)) {
    ::kill(pid_, SIGKILL);
    Reap(pid_, kStopLimit);
  }
  pid_ = -1;
}

std::string TestProxy::Log() const {
  std::ifstream in(folder_ / "tinyproxy.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace glanoir
