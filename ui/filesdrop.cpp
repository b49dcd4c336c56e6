/*
 * Takes over a widget's drag and drop by filtering its events, so the widget needs no subclass.
 * SetDropControl saves the widget's own setting and installs the filter, and Detach undoes both.
 * On a drop, eventFilter decodes the list and stores the files and the point before it calls
 * OnDrop, so the handler can read them from the sender.
 */
#include "ui/filesdrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "window/filesdropuris.h"

namespace glanoir {

namespace {

constexpr const char* kUriListType = "text/uri-list";

bool CarriesFiles(const QMimeData* data) {
  return data != nullptr && data->hasFormat(kUriListType);
}

}  // namespace

TFilesDrop::TFilesDrop(QObject* owner) : QObject(owner) { setObjectName("DropTarget"); }

TFilesDrop::~TFilesDrop() { Detach(); }

void TFilesDrop::SetEnableDrop(bool enable) {
  enabled_ = enable;
  // The widget's own setting is kept in the sum: disabling drops here must not stop a widget that
  // took them by itself.
  if (control_ != nullptr) control_->setAcceptDrops(enable || control_accepted_drops_);
}

void TFilesDrop::SetDropControl(QWidget* control) {
  if (control == control_) return;
  Detach();
  if (control == nullptr) return;
  control_ = control;
  control_accepted_drops_ = control->acceptDrops();
  control->installEventFilter(this);
  control->setAcceptDrops(enabled_ || control_accepted_drops_);
}

void TFilesDrop::Detach() {
  // A QPointer turns null when its widget is destroyed, so detaching after that touches nothing.
  if (control_ == nullptr) return;
  control_->removeEventFilter(this);
  control_->setAcceptDrops(control_accepted_drops_);
  control_ = nullptr;
}

bool TFilesDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_ || !enabled_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!CarriesFiles(drag->mimeData())) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!CarriesFiles(drop->mimeData())) return false;
      const QByteArray list = drop->mimeData()->data(kUriListType);
      DroppedUris dropped = DecodeUriList(
          std::string_view(list.constData(), static_cast<size_t>(list.size())), LocalHostName());
      ReportRefusedUris(dropped.refused);
      files_ = std::move(dropped.files);
      drop_point_ = drop->position().toPoint();
      drop->acceptProposedAction();
      if (OnDrop) OnDrop(*this);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace glanoir
