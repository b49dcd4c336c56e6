/*
 * Starts the tool as a child process with three pipes on its standard streams, feeds it input,
 * gathers what it prints and turns its end into a result. RunCli builds the argument and
 * environment arrays, then starts the child by posix_spawn, or by StartLimited when a limit is
 * set. One poll loop then serves the pipes together, so neither side waits on a full pipe nobody
 * empties. Lines and Fields cut the collected text up for the tests, and SolidJpeg makes a picture
 * for them.
 */
#include "tests/cli/clirun.h"

#include "platform/picturecodec.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace glanoir::testing {

namespace {

// Owns both ends of one pipe: fd[0] is read from, fd[1] written to. Pass it by reference, since a
// copy would close the same descriptors a second time.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void Close(int end) {
    if (fd[end] >= 0) close(fd[end]);
    // The -1 makes a second Close and the destructor do nothing, and tells the poll loop in RunCli
    // that this end is finished.
    fd[end] = -1;
  }
};

// fork and exec, for limits that posix_spawn cannot set. Between them the child makes only
// async-signal-safe calls: the test may have other threads.
pid_t StartLimited(char* const* argv, char* const* envp, const Pipe& in, const Pipe& out,
                   const Pipe& err, const CliLimits& limits) {
  const pid_t pid = fork();
  // The parent gets the child's pid here, or -1 with errno set, which RunCli reads straight after
  // the call.
  if (pid != 0) return pid;
  // dup2 leaves close-on-exec off on the copies, so 0, 1 and 2 survive execve while the original
  // pipe ends close.
  if (dup2(in.fd[0], 0) < 0 || dup2(out.fd[1], 1) < 0 || dup2(err.fd[1], 2) < 0) _exit(126);
  if (limits.address_space_bytes != 0) {
    const rlimit limit{limits.address_space_bytes, limits.address_space_bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (limits.file_size_bytes != 0) {
    const rlimit limit{limits.file_size_bytes, limits.file_size_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    signal(SIGXFSZ, SIG_IGN);
  }
  execve(GLANOIR_CLI, argv, envp);
  // Reached when execve fails. _exit skips exit handlers and buffered output that the child copied
  // from the test process.
  _exit(127);
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& env, int interrupt_after_ms,
                 const CliLimits& limits, int interrupt_signal) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  std::vector<std::string> argv_strings = {GLANOIR_CLI};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The strings must all be in place before their pointers are taken, because a growing vector may
  // move them.
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int spawned = 0;
  if (limits.address_space_bytes != 0 || limits.file_size_bytes != 0) {
    pid = StartLimited(argv.data(), envp.data(), in, out, err, limits);
    spawned = pid < 0 ? errno : 0;
  } else {
    spawned = posix_spawn(&pid, GLANOIR_CLI, &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " GLANOIR_CLI);
  // The parent drops the child's ends. While it held a writing end of out or err itself, reading
  // would not come to an end of file.
  in.Close(0);
  out.Close(1);
  err.Close(1);

  std::thread interrupter;
  if (interrupt_after_ms >= 0) {
    interrupter = std::thread([pid, interrupt_after_ms, interrupt_signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(interrupt_after_ms));
      kill(pid, interrupt_signal);
    });
  }
  CliResult result;
  size_t written = 0;
  // With nothing to send, the tool must see end of file at once instead of waiting for input.
  if (input.empty()) in.Close(1);
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
    if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
    // Thirty seconds without any event end the collection, and what was read so far stays in the
    // result.
    if (poll(fds, n, 30000) <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.fd[1]) {
        ssize_t w = write(in.fd[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A write may take part of the input, and the next round goes on from `written`. A failed
        // write, such as EPIPE when the tool closed its input, ends the feeding but not the
        // reading.
        if (w < 0 || written == input.size()) in.Close(1);
        continue;
      }
      char buffer[65536];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        (fds[i].fd == out.fd[0] ? out : err).Close(0);
      } else {
        (fds[i].fd == out.fd[0] ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      }
    }
  }
  in.Close(1);
  // Joined before waitpid: until the child is reaped its pid cannot pass to another process, so
  // the signal cannot hit a stranger.
  if (interrupter.joinable()) interrupter.join();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // On the last field `tab` is npos, and the huge count makes substr stop at the end of the
    // line. "a\t\tb" gives "a", "" and "b"; an empty line gives one empty field.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string SolidJpeg(int shade) {
  Bitmap24 picture = *Bitmap24::Create(24, 16);
  // The cast keeps the low eight bits, so shades 0 and 256 give the same picture.
  picture.Fill({static_cast<uint8_t>(shade), 80, 160});
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

}  // namespace glanoir::testing
