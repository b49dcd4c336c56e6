#include "ui/qtshell.h"

#include <chrono>
#include <string>

#include "platform/shellopen.h"
#include "support/console.h"

namespace glanoir {
namespace {

// An opener that runs the viewer itself ends when the viewer does: an end that late says
// nothing about the opening any more.
constexpr auto kHandOverTime = std::chrono::seconds(30);

// The opener's exit codes, as the desktop's opener documents them.
std::string EndReason(int exit_code) {
  switch (exit_code) {
    case 2:
      return Tr("fichier introuvable", "no such file");
    case 3:
      return Tr("aucun programme installé pour l'ouvrir", "no program installed to open it");
    case 4:
      return Tr("le programme qui l'ouvre a échoué", "the program that opens it failed");
    default:
      return std::string(Tr("l'ouverture a échoué (code ", "opening failed (code ")) +
             std::to_string(exit_code) + ")";
  }
}

}  // namespace

QtShell::QtShell(QObject* parent) : QObject(parent), link_(std::make_shared<Link>()) {
  link_->shell = this;
}

QtShell::~QtShell() {
  const std::lock_guard lock(link_->mutex);
  link_->shell = nullptr;
}

void QtShell::OpenLocal(const std::string& path, Failed failed) {
  const auto started = std::chrono::steady_clock::now();
  // Called on a watching thread: the report reaches the window's thread through this
  // port's events, which go with it.
  auto report = [link = link_, failed](const std::string& reason) {
    const std::lock_guard lock(link->mutex);
    if (link->shell == nullptr) return;
    QMetaObject::invokeMethod(
        link->shell, [failed, reason] { failed(reason); }, Qt::QueuedConnection);
  };
  const ShellResult result =
      OpenWithDefaultHandler(path, kDefaultOpener, [report, started](int exit_code) {
        if (exit_code == 0 || std::chrono::steady_clock::now() - started > kHandOverTime) return;
        report(EndReason(exit_code));
      });
  if (result.outcome == ShellOutcome::kRefused) {
    report(Tr("chemin refusé", "path refused"));
  } else if (!result.Started()) {
    report(std::string(Tr("impossible de lancer ", "cannot start ")) + kDefaultOpener);
  }
}

}  // namespace glanoir
