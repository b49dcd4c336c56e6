// A raw TCP server on 127.0.0.1 that answers every connection with the same canned
// bytes, for replies no well-behaved server sends: bodies cut short, broken chunked
// streams, servers that stall. Connections are served one after the other.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace glanoir {

class CannedServer {
 public:
  // Close: the server closes the connection once the reply is sent. Hold: it keeps the
  // connection open and silent until the client leaves or the server is destroyed.
  enum class After { Close, Hold };

  CannedServer(std::string reply, After after);
  ~CannedServer();
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  [[nodiscard]] bool Running() const { return thread_.joinable(); }
  // "http://127.0.0.1:PORT" followed by the path.
  [[nodiscard]] std::string Url(std::string_view path) const;
  [[nodiscard]] size_t ConnectionCount() const;
  // The head (request line and header lines, up to the blank line) of each request read.
  [[nodiscard]] std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer(int connection);
  // Waits until the descriptor is readable; false when the server is being destroyed.
  bool WaitReadable(int fd) const;

  const std::string reply_;
  const After after_;
  int listener_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  size_t connections_ = 0;
  std::vector<std::string> requests_;
};

}  // namespace glanoir
