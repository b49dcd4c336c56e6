#include "ui/commandaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QToolButton>

#include "ui/dialcontrols.h"

namespace glanoir {
namespace {

class CommandButtonInterface : public QAccessibleWidget {
 public:
  explicit CommandButtonInterface(QToolButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = Button()->isCheckable();
    state.checked = Button()->isChecked();
    state.pressed = Button()->isDown();
    return state;
  }

  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = Button()->toolTip();
    return text;
  }

  QStringList actionNames() const override {
    if (!Button()->isEnabled()) return {};
    return {pressAction(), toggleAction()};
  }

  // Either action is a click: the button changes state and its command runs, after the
  // press shows, as with the mouse.
  void doAction(const QString& name) override {
    if (!Button()->isEnabled()) return;
    if (name == pressAction() || name == toggleAction()) Button()->animateClick();
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    const QVariant keys = Button()->property(kShortcutProperty);
    if (name != pressAction() || !keys.canConvert<QKeySequence>()) return {};
    return {keys.value<QKeySequence>().toString(QKeySequence::NativeText)};
  }

 private:
  QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
};

// Qt asks by class name, the most derived first: a command button is found here before
// Qt's own factory would take it as a tool button.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* button = qobject_cast<CommandButton*>(object);
  return button != nullptr ? new CommandButtonInterface(button) : nullptr;
}

}  // namespace

CommandButton::CommandButton(QWidget* parent) : QToolButton(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace glanoir
