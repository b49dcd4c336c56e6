/*
 * Gives the queue a wake-up that posts RunPending to the application object and does nothing once
 * that object is gone; the queue is captured by reference, so it must outlive the posted calls.
 */
#include "ui/qtmainthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace glanoir {

void ConnectToEventLoop(MainThreadQueue& queue) {
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  queue.SetWakeUp([app, &queue] {
    if (!app) return;
    QMetaObject::invokeMethod(
        app.data(), [&queue] { queue.RunPending(); }, Qt::QueuedConnection);
  });
}

}  // namespace glanoir
