// A real HTTP proxy (tinyproxy) on 127.0.0.1 for tests, run in the foreground with its own
// configuration in a temporary folder, optionally asking for basic authentication.
// It is killed, and its folder removed, in the destructor.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace glanoir {

class TestProxy {
 public:
  struct Credentials {
    std::string user;
    std::string password;  // no spaces: the configuration line is "BasicAuth user password"
  };

  static constexpr const char* kProgram = "/usr/bin/tinyproxy";

  explicit TestProxy(const std::optional<Credentials>& basic_auth = std::nullopt);
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  // True once the proxy accepted a connection.
  [[nodiscard]] bool Running() const { return pid_ > 0; }
  [[nodiscard]] int Port() const { return port_; }
  // The proxy's own output, to explain a failure.
  [[nodiscard]] std::string Log() const;

 private:
  bool Start(const std::optional<Credentials>& basic_auth);
  void Stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace glanoir
