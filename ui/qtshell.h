// The desktop behind the shell port: the platform's default opener, which picks the file
// manager for a folder and the browser for a page. Its end is watched, so that an opener
// that found no program says so instead of writing to a standard error nobody reads.
#pragma once

#include <memory>
#include <mutex>

#include <QObject>

#include "window/shellport.h"

namespace glanoir {

class QtShell : public QObject, public ShellPort {
 public:
  explicit QtShell(QObject* parent = nullptr);
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  void OpenLocal(const std::string& path, Failed failed) override;

 private:
  // What the openers' watching threads reach: this port while it lives.
  struct Link {
    std::mutex mutex;
    QtShell* shell = nullptr;
  };
  std::shared_ptr<Link> link_;
};

}  // namespace glanoir
