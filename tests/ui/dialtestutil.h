// A main window under test: its own registry folder and destination folder, scripted
// dialogs, the hand-over queue of this thread, and bounded waits that keep the event
// loop running. GLANOIR_SCREENSHOTS names a folder where Shot() saves the window.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "support/mainthreadqueue.h"
#include "tests/common/tempdir.h"
#include "ui/dial.h"
#include "ui/dialogs.h"
#include "ui/pass.h"

namespace glanoir::testing {

inline MainThreadQueue& TestQueue() {
  static MainThreadQueue queue;  // made on the main thread by the first test
  return queue;
}

// Runs events until the condition holds or the limit passes; the condition's last value.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    TestQueue().RunPending();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class DialHarness {
 public:
  // `registry` outlives the window when a test starts a second one on the same settings.
  // `desktop` stands for the desktop's opener when given.
  explicit DialHarness(const std::string& registry_folder = {}, ShellPort* desktop = nullptr)
      : shell(desktop) {
    registry_ = registry_folder.empty() ? own_registry_.Path() : registry_folder;
    setenv("GLANOIR_REGISTRY_DIR", registry_.c_str(), 1);
    Open();
  }
  ~DialHarness() { Close(); }

  void Open() {
    TDial::Options options;
    options.arguments = arguments;
    options.queue = &TestQueue();
    options.dialogs = &dialogs;
    options.shell = shell;
    options.external = external;
    options.clone_password = clone_password;
    options.data_folder = std::string(GLANOIR_SOURCE_DIR) + "/data";
    dial = std::make_unique<TDial>(options);
    dial->Controls().RepertoireDestination->setText(QString::fromStdString(destination.Path()));
    dial->show();
    QApplication::processEvents();
    // A fresh hunt: New clears the modified flag that the folder's edit raised.
    dial->FichierNouveauClick();
  }

  // Closes the window (the close query decides) and, when it closed, destroys it.
  bool Close() {
    if (!dial) return true;
    if (!dial->close()) return false;
    dial.reset();
    QApplication::processEvents();
    return true;
  }

  void Shot(const char* name) {
    const char* folder = getenv("GLANOIR_SCREENSHOTS");
    if (folder == nullptr || !dial) return;
    dial->grab().save(QDir(folder).filePath(QString(name) + ".png"));
  }

  bool WaitForWorkers() {
    return WaitUntil([this] { return !dial->Workers().AnyRunning(); });
  }

  ScriptedDialogs dialogs;
  ShellPort* shell = nullptr;        // none: the desktop's
  ExternalPort* external = nullptr;  // none: the system's programs (the same way)
  std::optional<std::string> clone_password;
  TempDir destination;
  std::vector<std::string> arguments{"glanoir"};
  std::unique_ptr<TDial> dial;

 private:
  TempDir own_registry_;
  std::string registry_;
};

// Answers the password dialog when it shows: the password, then OK.
inline void AnswerPasswordWhenAsked(TDial& dial, const QString& password) {
  auto* timer = new QTimer(&dial);
  QObject::connect(timer, &QTimer::timeout, [&dial, password, timer] {
    TPass& pass = dial.Pass();
    if (!pass.isVisible()) return;
    pass.findChild<QLineEdit*>("Pass1")->setText(password);
    pass.findChild<QPushButton*>("ButtonOK")->click();
    timer->deleteLater();
  });
  timer->start(10);
}

// Clicks Cancel in the password dialog when it shows.
inline void CancelPasswordWhenAsked(TDial& dial) {
  auto* timer = new QTimer(&dial);
  QObject::connect(timer, &QTimer::timeout, [&dial, timer] {
    TPass& pass = dial.Pass();
    if (!pass.isVisible()) return;
    pass.findChild<QPushButton*>("ButtonAnnuler")->click();
    timer->deleteLater();
  });
  timer->start(10);
}

}  // namespace glanoir::testing
