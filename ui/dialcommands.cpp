// The window's events and the commands bound to its buttons, menus and keys: each one
// forwards to the engine's hunt commands.
#include <optional>

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>

#include "support/commandlock.h"
#include "support/console.h"
#include "ui/aboutbox.h"
#include "ui/dial.h"
#include "ui/dialports.h"

namespace glanoir {
namespace {

HuntKey KeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Delete:
      return HuntKey::kDelete;
    case Qt::Key_Insert:
      return HuntKey::kInsert;
    case Qt::Key_Space:
      return HuntKey::kSpace;
    default:
      return HuntKey::kOther;
  }
}

// A command button's hint with its key, as its tooltip shows it: "Stop (Escape)".
std::optional<QString> HintWithShortcut(const QObject* watched) {
  const auto* button = qobject_cast<const QToolButton*>(watched);
  if (button == nullptr || button->toolTip().isEmpty()) return std::nullopt;
  const QVariant keys = button->property(kShortcutProperty);
  if (!keys.canConvert<QKeySequence>()) return std::nullopt;
  return button->toolTip() + " (" + keys.value<QKeySequence>().toString(QKeySequence::NativeText) +
         ")";
}

bool Within(const QObject* object, const QWidget* area) {
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    if (o == area) return true;
  }
  return false;
}

}  // namespace

void TDial::ConnectCommands() {
  using Command = void (HuntCommands::*)();
  auto bind = [this](QToolButton* button, Command command) {
    connect(button, &QToolButton::clicked, this, [this, command] {
      statusBar()->clearMessage();  // a new command: the last failure was seen
      if (commands_) (commands_.get()->*command)();
    });
  };
  bind(c_.SpeedButtonPlay, &HuntCommands::SpeedButtonPlayClick);
  bind(c_.SpeedButtonImageIn, &HuntCommands::SpeedButtonImageInClick);
  bind(c_.SpeedButtonDouble, &HuntCommands::SpeedButtonDoubleClick);
  bind(c_.SpeedButtonAspirer, &HuntCommands::SpeedButtonAspirerClick);
  bind(c_.SpeedButtonAspirer2, &HuntCommands::SpeedButtonAspirer2Click);
  bind(c_.SpeedButtonReplay, &HuntCommands::SpeedButtonReplayClick);
  bind(c_.SpeedButtonPage, &HuntCommands::SpeedButtonPageClick);
  bind(c_.SpeedButtonRecordMiniatures, &HuntCommands::SpeedButtonRecordMiniaturesClick);
  bind(c_.SpeedButtonRecord, &HuntCommands::SpeedButtonRecordClick);
  bind(c_.SpeedButtonEffacer, &HuntCommands::SpeedButtonEffacerClick);
  connect(c_.SpeedButtonStop, &QToolButton::toggled, this,
          [this](bool down) { workers_->SetStopDown(down); });
  connect(c_.SpeedButtonStop, &QToolButton::clicked, this, [this] {
    // Stop changes nothing of the hunt: the modified flag stays as it is.
    if (commands_) commands_->SpeedButtonStopClick();
  });
  connect(c_.SpeedButtonSave, &QToolButton::clicked, this,
          [this] { (void)FichierEnregistrerClick(); });
  // Play and ImageIn share a group: at most one of the two is down.
  connect(c_.SpeedButtonPlay, &QToolButton::toggled, this, [this](bool down) {
    if (down) c_.SpeedButtonImageIn->setChecked(false);
  });
  connect(c_.SpeedButtonImageIn, &QToolButton::toggled, this, [this](bool down) {
    if (down) c_.SpeedButtonPlay->setChecked(false);
  });
  c_.SpeedButtonEffacer->installEventFilter(this);

  connect(c_.SpeedButtonAspirer, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    QAction* chosen = c_.PopupMenuStop->exec(c_.SpeedButtonAspirer->mapToGlobal(at));
    if (chosen == c_.Stop2 && commands_) commands_->Stop2Click(true);
  });

  using PopupCommand = void (HuntCommands::*)(TWinHTTP*);
  auto popup = [this](QAction* action, PopupCommand command) {
    connect(action, &QAction::triggered, this, [this, command] {
      statusBar()->clearMessage();
      if (commands_) (commands_.get()->*command)(board_->TakeContextNode());
    });
  };
  popup(c_.RechargeNormal, &HuntCommands::RechargeNormalClick);
  popup(c_.Pageverspage1, &HuntCommands::Pageverspage1Click);
  popup(c_.Chargerlesminiatures1, &HuntCommands::Chargerlesminiatures1Click);
  popup(c_.Chargerlesimages1, &HuntCommands::Chargerlesimages1Click);
  popup(c_.lespages1, &HuntCommands::lespages1Click);
  popup(c_.dtecterlesimages1, &HuntCommands::dtecterlesimages1Click);
  popup(c_.Unecolonnedeminiatures1, &HuntCommands::Unecolonnedeminiatures1Click);
  popup(c_.Prefixer1, &HuntCommands::Prefixer1Click);
  popup(c_.Stop1, &HuntCommands::Stop1Click);
  popup(c_.Recuperer1, &HuntCommands::Recuperer1Click);
  popup(c_.Effacerrouge1, &HuntCommands::Effacerrouge1Click);
  popup(c_.Effacerbleu1, &HuntCommands::Effacerbleu1Click);
  popup(c_.Effacerrougebleu1, &HuntCommands::Effacerrougebleu1Click);
  popup(c_.Effacercouleur1, &HuntCommands::Effacercouleur1Click);
  popup(c_.Effacerrpertoire1, &HuntCommands::Effacerrpertoire1Click);
  popup(c_.Retrouverdesimages1, &HuntCommands::Retrouverdesimages1Click);
  popup(c_.Rechargerlapage1, &HuntCommands::Rechargerlapage1Click);
  popup(c_.AnnulerMiniature1, &HuntCommands::AnnulerMiniature1Click);
  popup(c_.Etat1, &HuntCommands::Etat1Click);
  // Delete and Clean act only on the main tab; elsewhere the popup node stays.
  connect(c_.Delete1, &QAction::triggered, this, [this] {
    if (commands_ && commands_->Delete1Click(board_->ContextNode()))
      (void)board_->TakeContextNode();
  });
  connect(c_.Nettoyer1, &QAction::triggered, this, [this] {
    if (commands_ && commands_->Nettoyer1Click(board_->ContextNode()))
      (void)board_->TakeContextNode();
  });
  connect(c_.Raligner1, &QAction::triggered, this, [this] {
    if (commands_) commands_->ButtonRealignerClick();
  });
  connect(c_.ButtonPlusDate, &QPushButton::clicked, this, [this] {
    if (commands_) (void)commands_->ButtonPlusDateClick();
  });
  connect(c_.Adresse, &QLineEdit::textChanged, this, [this] {
    if (commands_) commands_->AdresseChange();
  });
}

void TDial::ShowBoardPopup(QPoint global) { c_.PopupMenuPanel->popup(global); }

void TDial::ConnectWindowEvents() {
  qApp->installEventFilter(this);
  c_.PanelMaster->installEventFilter(this);
  auto root_popup = [this](QWidget* owner) {
    connect(owner, &QWidget::customContextMenuRequested, this, [this, owner](QPoint at) {
      board_->SetContextNode(tree_.Root());
      ShowBoardPopup(owner->mapToGlobal(at));
    });
  };
  root_popup(c_.Panel1);
  root_popup(c_.PanelMaster);
  root_popup(c_.PanelClient);

  connect(c_.PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (c_.PageControl1->currentWidget() == c_.TabSheetMain) c_.ButtonClone->setFocus();
  });
  connect(c_.FichierNouveau, &QAction::triggered, this, [this] { FichierNouveauClick(); });
  connect(c_.FichierOuvrir, &QAction::triggered, this, [this] { FichierOuvrirClick(); });
  connect(c_.FichierEnregistrer, &QAction::triggered, this,
          [this] { (void)FichierEnregistrerClick(); });
  connect(c_.FichierEnregistrerSous, &QAction::triggered, this,
          [this] { (void)FichierEnregistrerSousClick(); });
  connect(c_.FichierQuitter, &QAction::triggered, this, [this] { close(); });
  connect(c_.English1, &QAction::triggered, this, [this] { English1Click(); });
  connect(c_.Franais1, &QAction::triggered, this, [this] { Franais1Click(); });
  connect(c_.AideIndex, &QAction::triggered, this, [this] { OpenHelp(); });
  connect(c_.AideAPropos, &QAction::triggered, this, [this] { about_->show(); });
  connect(c_.Dmo1, &QAction::triggered, this, [this] { StartDemo(); });
  connect(c_.Infos1, &QAction::triggered, this, [] { MainConsole.Print("info1 click\n"); });
  // The emergency unlock: one release from this thread.
  connect(c_.Dbloquer1, &QAction::triggered, this, [this] { (void)session_.Lock().Release(); });
}

bool TDial::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ToolTip) {
    // The key is added as the tooltip shows, so that the hint itself (also the button's
    // name for screen readers) stays as it is in either language.
    if (const std::optional<QString> hint = HintWithShortcut(watched)) {
      auto* button = static_cast<QWidget*>(watched);
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), *hint, button);
      return true;
    }
  }
  if (watched == c_.SpeedButtonEffacer && type == QEvent::MouseButtonDblClick) {
    if (commands_) commands_->SpeedButtonEffacerDblClick();
    return true;
  }
  if (watched == c_.PanelMaster && type == QEvent::MouseButtonDblClick) {
    MainConsole.Print("%d\n", RefreshStep());
    return true;
  }
  if (watched == c_.MemoExclusion && type == QEvent::FocusOut && commands_) {
    // Leaving the memo, not the window being deactivated or a menu opening.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    commands_->MemoExclusionExit();
    return false;
  }
  // Only keys and the wheel are seen below. Objects of other libraries (the web engine's)
  // receive many events; nothing of theirs is looked at for any other.
  if (type != QEvent::KeyPress && type != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return false;
  const bool main_tab = c_.PageControl1->currentWidget() == c_.TabSheetMain;
  if (type == QEvent::KeyPress) {
    // Key preview: the window sees each key before the focused control, once. A key the
    // focused control lets pass climbs to the window: it was seen already.
    auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* focus = QApplication::focusWidget();
    if (watched != focus && !(watched == this && (focus == nullptr || focus == this))) {
      return false;
    }
    modified_ = true;
    const HuntKey hunt_key = KeyOf(*key);
    // Space presses a focused button or box; in the other controls of the main tab it
    // puts the window away.
    if (hunt_key == HuntKey::kSpace && main_tab && !qobject_cast<QAbstractButton*>(widget)) {
      // Hidden, the window could not be brought back here: it goes to the task bar.
      showMinimized();
      return true;
    }
    if (!commands_ || !main_tab) return false;
    if (hunt_key == HuntKey::kDelete || hunt_key == HuntKey::kInsert) {
      commands_->FormKeyDown(hunt_key, board_->CurrentNode(),
                             [this] { (void)board_->TakeCurrentForDelete(); });
    }
    if (watched == c_.Adresse) {
      HuntKey address_key = hunt_key;
      commands_->AdresseKeyDown(address_key);
      // The Delete that removed a node reaches the address box as Insert: no character goes.
      if (hunt_key == HuntKey::kDelete && address_key == HuntKey::kInsert) return true;
    }
    return false;
  }
  if (type == QEvent::Wheel && main_tab && Within(watched, c_.PanelBas)) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int lines = QApplication::wheelScrollLines();
    const int delta = wheel->angleDelta().y() / (lines == 0 ? 1 : lines);
    if (board_->Running()) {
      const HandOverLockHold hold = HoldLock();
      (void)board_->ScrollVertical(delta < 0 ? ScrollCode::kLineDown : ScrollCode::kLineUp, 0);
    }
    return true;
  }
  return false;
}

}  // namespace glanoir
