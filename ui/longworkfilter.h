// While a long work runs on the window's thread and lets events through between two of
// its steps, the user's input must not reach a command that changes what the work walks
// (a set deleted in a set browser, a row removed, another search started). This filter,
// installed on the application for the work's lifetime, holds the user's input back
// except on one Stop button (Escape clicks it), and no window closes meanwhile (the work's
// own window, or the one that owns it, would be destroyed under it).
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;

namespace glanoir {

class LongWorkInputFilter : public QObject {
 public:
  explicit LongWorkInputFilter(QAbstractButton& stop);
  ~LongWorkInputFilter() override;
  LongWorkInputFilter(const LongWorkInputFilter&) = delete;
  LongWorkInputFilter& operator=(const LongWorkInputFilter&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QAbstractButton> stop_;
};

}  // namespace glanoir
