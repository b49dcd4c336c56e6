// How the window hands a local folder or document to the desktop (its file manager for a
// folder, its browser for a page), so that the commands that open one can be tested
// without a desktop.
#pragma once

#include <functional>
#include <string>

namespace glanoir {

class ShellPort {
 public:
  // Told on the window's thread, at most once per request, that nothing could open the
  // path; with a short reason in the user's language.
  using Failed = std::function<void(const std::string& reason)>;

  virtual ~ShellPort() = default;
  // Opens the absolute local path with the desktop's default handler. Returns at once;
  // `failed` may come later, never after the port is gone.
  virtual void OpenLocal(const std::string& path, Failed failed) = 0;
};

}  // namespace glanoir
