// Data that HTTP clients on any thread share: the DNS cache and TLS sessions, under
// libcurl's lock callbacks. Open connections are not shared across threads (libcurl
// does not support that); each client keeps its own.
#pragma once

#include <memory>

namespace glanoir {

class HttpShare {
 public:
  // Needs a live CurlGlobal; Ready() is false without one.
  HttpShare();
  // Every client attached to the share must be destroyed first.
  ~HttpShare();
  HttpShare(const HttpShare&) = delete;
  HttpShare& operator=(const HttpShare&) = delete;

  [[nodiscard]] bool Ready() const;
  // The libcurl share handle (CURLSH*), for HttpClient.
  [[nodiscard]] void* Native() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace glanoir
