/*
 * Runs a loopback TCP server on one background thread. The constructor opens a pipe and a listener
 * and starts Serve, which accepts one client at a time and passes it to Answer; that reads a
 * request head, records it, sends the canned reply, then returns or lingers. Waits for input go
 * through WaitReadable, which watches the pipe too, so the byte written by the destructor ends the
 * thread. The mutex guards the connection count and the recorded requests, which callers read from
 * other threads.
 */
#include "tests/platform/cannedserver.h"

#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glanoir {
namespace {

// A request head larger than this is cut; the tests never send one.
constexpr size_t kMaxHead = size_t{64} * 1024;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { CloseFd(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

int Listen(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is left at 0, so the kernel picks a free one; getsockname then reads back which.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

CannedServer::CannedServer(std::string reply, After after)
    : reply_(std::move(reply)), after_(after) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return;
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  listener_ = Listen(port_);
  // Started in the body, not the initialiser list: mutex_ and requests_ are declared after thread_
  // and must exist before Serve uses them.
  if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

CannedServer::~CannedServer() {
  if (thread_.joinable()) {
    const char byte = 0;
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  // Closed only after the join, since the thread polls these descriptors until it ends.
  CloseFd(listener_);
  CloseFd(wake_read_);
  CloseFd(wake_write_);
}

std::string CannedServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

size_t CannedServer::ConnectionCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return connections_;
}

std::vector<std::string> CannedServer::Requests() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

bool CannedServer::WaitReadable(int fd) const {
  pollfd watched[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
  while (true) {
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The wake byte is never read, so once written it makes this and later calls return false, and
    // both loops unwind.
    return ready > 0 && watched[1].revents == 0;
  }
}

void CannedServer::Serve() {
  while (WaitReadable(listener_)) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Connection connection(fd);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++connections_;
    }
    Answer(connection.fd());
  }
}

void CannedServer::Answer(int connection) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    if (!WaitReadable(connection)) return;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  head.resize(head.find("\r\n\r\n") == std::string::npos ? head.size() : head.find("\r\n\r\n"));
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Recorded before the reply goes out, so a client holding the reply finds its request in
    // Requests().
    requests_.push_back(head);
  }
  std::string_view rest = reply_;
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a departed client into an error here instead of a SIGPIPE that would end
    // the test process.
    const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<size_t>(sent));
  }
  if (after_ == After::Close) return;
  // Stay silent; whatever the client still sends is read and ignored until it leaves.
  while (WaitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace glanoir
