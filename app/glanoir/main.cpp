// glanoir, the window program: the start-up sequence and the command-line dispatch.
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "collections/collectionindex.h"
#include "engine/huntsession.h"
#include "installer/uninstallprep.h"
#include "platform/curlglobal.h"
#include "support/datafolder.h"
#include "support/mainthreadqueue.h"
#include "support/registry.h"
#include "support/systemlanguage.h"
#include "ui/cordial.h"
#include "ui/dial.h"
#include "ui/forminstall.h"
#include "window/externaltools.h"

namespace {

std::string DataFolder(const char* argv0) {
  return glanoir::DataFolderOf(glanoir::RunningProgramPath(argv0)).string();
}

// The installer's runs; true when the run is handled and no ordinary window is made.
bool Dispatch(const std::vector<std::string>& args, std::unique_ptr<QWidget>& form) {
  if (args.size() < 2) return false;
  const std::string& first = args[1];
  if (first == "-install" || first == "-uninstall2") {
    glanoir::TFormInstall::Options options;
    options.install_mode = first == "-install" ? 1 : 0;
    options.french = glanoir::SystemIsFrench();
    options.program_path = glanoir::RunningProgramPath(args[0].c_str());
    form = std::make_unique<glanoir::TFormInstall>(std::move(options));
    form->show();
    return true;
  }
  if (first == "-uninstall") {
    const glanoir::UninstallStart start = glanoir::PrepareUninstall(
        glanoir::RunningProgramPath(args[0].c_str()), glanoir::ProcessEnvironment());
    if (start.Ok()) {
      glanoir::StartPreparedUninstall(start);  // returns only when the start failed
    } else {
      QMessageBox::critical(nullptr, QString::fromStdString(start.error_caption),
                            QString::fromStdString(start.error_text));
    }
    return true;
  }
  if (first == "-correlation" && args.size() >= 3) {
    // The correlation window alone on one collection index, for a look by hand.
    auto* collec = new glanoir::TCollec;  // listed in Collections, which destroys it at exit
    if (!glanoir::ReadIndexFrom(*collec, args[2])) return false;
    auto dial = std::make_unique<glanoir::TCorDial>();
    dial->OpenCollection(collec);
    dial->show();
    form = std::move(dial);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: the variable goes from the environment as it is read.
  const std::optional<std::string> clone_password = glanoir::TakeClonePassword();
  // libcurl's process-wide state, for every transfer of the run.
  const glanoir::CurlGlobal curl;
  // Hand-overs from workers outlive the event loop that runs them.
  glanoir::MainThreadQueue queue;
  // The embedded browser's engine shares the window's graphics contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8("Glanoir d'image"));
  try {
    std::vector<std::string> args(argv, argv + argc);
    std::unique_ptr<QWidget> installer;
    std::unique_ptr<glanoir::TDial> dial;
    if (!Dispatch(args, installer)) {
      dial = std::make_unique<glanoir::TDial>(glanoir::TDial::Options{
          args, &queue, nullptr, DataFolder(argv[0]), {}, nullptr, clone_password});
      dial->show();
    }
    if (installer == nullptr && dial == nullptr) return 0;
    QApplication::exec();
    if (args.size() >= 2 && args[1] == "-uninstall2") {
      // The copy made to empty the installation folder goes too.
      (void)glanoir::RemovePreparedCopy(glanoir::RunningProgramPath(argv[0]));
    }
    dial.reset();
    queue.Close();
  } catch (const glanoir::CommandLockMissing& error) {
    // The tree would change unserialised: the window does not go on without its lock.
    QMessageBox::critical(nullptr, "Glanoir", QString::fromUtf8(error.what()));
    return 1;
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Glanoir", QString::fromUtf8(error.what()));
  }
  return 0;
}
