// The Explorer tab's web browser on the platform's web engine. The engine (its own
// processes) starts with the first navigation, not with the window: a window that never
// browses inside never pays for it.
#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

namespace glanoir {

class EmbeddedBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit EmbeddedBrowser(QWidget* parent = nullptr);
  ~EmbeddedBrowser() override;

  // Starts loading the address; Busy() is true from here until the load ends.
  void Navigate(const QUrl& address);
  [[nodiscard]] bool Busy() const { return busy_; }
  // The body's inner HTML of the page shown, asked of the engine while events run (at
  // most `limit_ms`); nullopt without a page or a body, or when no answer came in time.
  [[nodiscard]] std::optional<QString> BodyHtml(int limit_ms = 10000);
  // The address the browser shows now (after redirections); empty before any page.
  [[nodiscard]] QUrl Location() const;
  // The engine's view, once made.
  [[nodiscard]] QWebEngineView* View() const { return view_; }

 private:
  void MakeView();

  QPointer<QWebEngineView> view_;
  bool busy_ = false;
};

}  // namespace glanoir
