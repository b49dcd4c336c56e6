// libcurl's process-wide set-up. main() keeps one instance for the whole run (tests
// make their own); HTTP clients refuse to work while no instance is alive.
#pragma once

namespace glanoir {

class CurlGlobal {
 public:
  // The first live instance initialises libcurl, the last one to go cleans it up.
  // Thread-safe, but no transfer may run while the last instance is destroyed.
  CurlGlobal();
  ~CurlGlobal();
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

  // False when libcurl could not be initialised (nothing will transfer).
  [[nodiscard]] bool Ok() const { return ok_; }
  // True while at least one successfully initialised instance is alive.
  [[nodiscard]] static bool Active();

 private:
  bool ok_ = false;
};

}  // namespace glanoir
