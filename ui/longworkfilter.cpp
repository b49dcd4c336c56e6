#include "ui/longworkfilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace glanoir {

LongWorkInputFilter::LongWorkInputFilter(QAbstractButton& stop) : stop_(&stop) {
  qApp->installEventFilter(this);
}

LongWorkInputFilter::~LongWorkInputFilter() { qApp->removeEventFilter(this); }

bool LongWorkInputFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && stop_ != nullptr) {
        stop_->click();
      }
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // A real click reaches the top-level window first, which hands it to the widget
      // under the pointer: it is that second delivery that decides.
      if (watched->isWindowType()) return false;
      return watched != stop_.data();
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    case QEvent::Close:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        event->ignore();
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace glanoir
