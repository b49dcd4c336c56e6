// TFilesDrop makes a widget accept files dragged from the file manager and hands the list
// of dropped files to its owner: attach it to any widget with SetDropControl, set
// EnableDrop, and OnDrop is called once per drop with Files filled. Only local files are
// taken (window/filesdropuris.h); other addresses are told on the console. Drags that
// carry no uri-list pass on to the widget itself. UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace glanoir {

class TFilesDrop : public QObject {
  Q_OBJECT

 public:
  explicit TFilesDrop(QObject* owner);
  // Gives the control back as it was.
  ~TFilesDrop() override;

  // Full paths of the last drop, in the order the drag gave them.
  [[nodiscard]] const std::vector<std::string>& Files() const { return files_; }
  [[nodiscard]] int FileCount() const { return static_cast<int>(files_.size()); }
  // Where the last drop happened, in the control's coordinates.
  [[nodiscard]] QPoint DropPoint() const { return drop_point_; }

  [[nodiscard]] bool EnableDrop() const { return enabled_; }
  void SetEnableDrop(bool enable);
  [[nodiscard]] QWidget* DropControl() const { return control_; }
  // Attaching the control already attached changes nothing; null detaches.
  void SetDropControl(QWidget* control);

  std::function<void(TFilesDrop& sender)> OnDrop;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Detach();

  QPointer<QWidget> control_;
  bool control_accepted_drops_ = false;  // the control's own setting, given back on detach
  bool enabled_ = false;
  std::vector<std::string> files_;
  QPoint drop_point_;
};

}  // namespace glanoir
