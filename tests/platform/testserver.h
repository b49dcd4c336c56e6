// A real HTTP server on 127.0.0.1 for tests: the routes are set up before it starts, it
// listens on a free port in its own thread and stops in the destructor. It counts the
// requests and the client connections that carried them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace glanoir {

class TestServer {
 public:
  // SelfSigned serves HTTPS with a certificate made on the spot, which no client trusts.
  enum class Tls { Off, SelfSigned };
  // Registers the handlers. It must not set a pre-routing handler (the server's counters use it).
  using Routes = std::function<void(httplib::Server&)>;

  explicit TestServer(const Routes& routes, Tls tls = Tls::Off);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // False when the server could not be started (the tests then fail on it).
  [[nodiscard]] bool Running() const { return thread_.joinable(); }
  [[nodiscard]] int Port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by the path, which starts with "/".
  [[nodiscard]] std::string Url(std::string_view path) const;

  [[nodiscard]] size_t RequestCount() const;
  // Distinct client connections that sent at least one request.
  [[nodiscard]] size_t ConnectionCount() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = -1;
  std::thread thread_;

  mutable std::mutex mutex_;
  size_t requests_ = 0;
  std::set<int> client_ports_;
};

}  // namespace glanoir
