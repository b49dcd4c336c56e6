// The demonstration gallery: a small site made on the spot and served on 127.0.0.1, so
// that a first hunt needs neither a network nor a display. Shared by both programs.
#pragma once

#include <memory>
#include <string>

namespace glanoir {

class DemoServer {
 public:
  // Starts serving at once on a free port of 127.0.0.1; Ok() tells whether it listens.
  DemoServer();
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  [[nodiscard]] bool Ok() const;
  // The gallery page's address.
  [[nodiscard]] std::string Url() const;
  // Blocks until the server is stopped from elsewhere (the process ends).
  void ServeForever();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace glanoir
