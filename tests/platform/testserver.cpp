#include "tests/platform/testserver.h"

#include <chrono>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace glanoir {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

// A one-hour certificate for 127.0.0.1 signed by its own key.
std::unique_ptr<httplib::Server> SelfSignedServer() {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
  if (!key || !certificate) return nullptr;
  X509* cert = certificate.get();
  X509_NAME* name = X509_get_subject_name(cert);
  const auto* common_name = reinterpret_cast<const unsigned char*>("127.0.0.1");
  if (X509_set_version(cert, 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert), 0) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert), 3600) == nullptr ||
      X509_set_pubkey(cert, key.get()) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert, name) != 1 || X509_sign(cert, key.get(), EVP_sha256()) == 0) {
    return nullptr;
  }
  // The server takes its own references to both.
  return std::make_unique<httplib::SSLServer>(cert, key.get());
}

}  // namespace

TestServer::TestServer(const Routes& routes, Tls tls)
    : server_(tls == Tls::Off ? std::make_unique<httplib::Server>() : SelfSignedServer()),
      scheme_(tls == Tls::Off ? "http" : "https") {
  if (!server_ || !server_->is_valid()) return;
  routes(*server_);
  // Head and body go out in separate writes; without this the body waits for a delayed ACK.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(1000);
  // A connection still open when the server stops holds it up for this long; clients
  // destroyed before their server close theirs and cost nothing.
  server_->set_keep_alive_timeout(2);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++requests_;
    client_ports_.insert(request.remote_port);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  // The socket already queues connections; waiting for the loop only keeps Running() honest.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestServer::~TestServer() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string TestServer::Url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

size_t TestServer::RequestCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return requests_;
}

size_t TestServer::ConnectionCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return client_ports_.size();
}

}  // namespace glanoir
