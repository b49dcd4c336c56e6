#include "ui/embeddedbrowser.h"

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace glanoir {

EmbeddedBrowser::EmbeddedBrowser(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

void EmbeddedBrowser::MakeView() {
  if (view_) return;
  view_ = new QWebEngineView(this);
  view_->setObjectName("CppWebBrowserView");
  layout()->addWidget(view_);
  connect(view_, &QWebEngineView::loadStarted, this, [this] { busy_ = true; });
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool) { busy_ = false; });
  connect(view_, &QWebEngineView::renderProcessTerminated, this, [this] { busy_ = false; });
}

void EmbeddedBrowser::Navigate(const QUrl& address) {
  MakeView();
  // Busy at once: the engine says it started only later, and a wait begun before would end.
  busy_ = true;
  view_->load(address);
}

std::optional<QString> EmbeddedBrowser::BodyHtml(int limit_ms) {
  if (!view_) return std::nullopt;
  // The answer comes through the event loop; it may come after we gave up, so it goes to
  // a record both sides share.
  struct Answer {
    bool came = false;
    QVariant value;
  };
  auto answer = std::make_shared<Answer>();
  view_->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerHTML : null"),
                               [answer](const QVariant& value) {
                                 answer->came = true;
                                 answer->value = value;
                               });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!answer->came && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!answer->came || !answer->value.isValid() || answer->value.isNull()) return std::nullopt;
  return answer->value.toString();
}

QUrl EmbeddedBrowser::Location() const { return view_ ? view_->url() : QUrl(); }

}  // namespace glanoir
