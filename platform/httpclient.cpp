#include "platform/httpclient.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "platform/curlglobal.h"
#include "platform/curltransfer.h"
#include "platform/httpshare.h"

namespace glanoir {
namespace {

// Also applied to every redirect: no file://, ftp:// or any other scheme a page may name.
constexpr const char* kAllowedProtocols = "http,https";

// A line break in a header value would let an address from a page add headers of its own.
bool FitsInHeader(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Collects the first refusal so that a transfer never runs with an option missing.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}

  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (refusal_ == CURLE_OK) refusal_ = curl_easy_setopt(easy_, option, value);
  }
  [[nodiscard]] CURLcode refusal() const { return refusal_; }

 private:
  CURL* easy_;
  CURLcode refusal_ = CURLE_OK;
};

long Milliseconds(std::chrono::milliseconds duration) {
  return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(
      duration.count(), 0, std::numeric_limits<long>::max()));
}

void SetRequest(Options& options, const HttpRequest& request) {
  options.Set(CURLOPT_URL, request.url.c_str());
  options.Set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  options.Set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  options.Set(CURLOPT_NOSIGNAL, 1L);
  options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.referrer.empty()) options.Set(CURLOPT_REFERER, request.referrer.c_str());
  if (!request.user_agent.empty()) options.Set(CURLOPT_USERAGENT, request.user_agent.c_str());
  options.Set(CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  options.Set(CURLOPT_MAXREDIRS, kHttpMaxRedirects);
  // An empty proxy also keeps libcurl from taking one from the environment.
  options.Set(CURLOPT_PROXY, request.proxy.host.c_str());
  if (!request.proxy.host.empty()) {
    if (request.proxy.port != 0)
      options.Set(CURLOPT_PROXYPORT, static_cast<long>(request.proxy.port));
    if (!request.proxy.user.empty() || !request.proxy.password.empty()) {
      options.Set(CURLOPT_PROXYUSERNAME, request.proxy.user.c_str());
      options.Set(CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
    }
  }
  options.Set(CURLOPT_TIMEOUT_MS, Milliseconds(request.timeout));
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(request.connect_timeout));
  if (request.max_body != 0) {
    const auto cap = std::min<uint64_t>(request.max_body, std::numeric_limits<curl_off_t>::max());
    options.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  }
}

// Why the request cannot even be tried, or empty.
std::string CheckRequest(const HttpRequest& request) {
  if (request.url.find('\0') != std::string::npos) return "the address holds a zero byte";
  if (!FitsInHeader(request.referrer)) return "the referrer holds a line break";
  if (!FitsInHeader(request.user_agent)) return "the user agent holds a line break";
  if (!FitsInHeader(request.proxy.host) || !FitsInHeader(request.proxy.user) ||
      !FitsInHeader(request.proxy.password)) {
    return "a proxy setting holds a line break";
  }
  if (request.proxy.port < 0 || request.proxy.port > 65535) return "proxy port out of range";
  return {};
}

std::string Info(CURL* easy, CURLINFO info) {
  const char* text = nullptr;
  if (curl_easy_getinfo(easy, info, &text) != CURLE_OK || text == nullptr) return {};
  return text;
}

std::string FailureText(const HttpResult& result, CURLcode code, const CurlTransfer& transfer,
                        const char* curl_text, CURL* easy) {
  if (!transfer.halt_text.empty()) return transfer.halt_text;
  switch (result.outcome) {
    case HttpOutcome::Aborted:
      return "stopped on request";
    case HttpOutcome::HttpError:
      return "HTTP status " + std::to_string(result.status);
    case HttpOutcome::RedirectNotFollowed: {
      const std::string target = Info(easy, CURLINFO_REDIRECT_URL);
      return "HTTP status " + std::to_string(result.status) + ", redirect" +
             (target.empty() ? std::string() : " to " + target) + " not followed";
    }
    default:
      break;
  }
  if (code == CURLE_OK) {
    if (result.outcome == HttpOutcome::Incomplete) {
      return "received " + std::to_string(result.received) + " of " +
             std::to_string(result.announced.value_or(0)) + " announced bytes";
    }
    return "unexpected HTTP status " + std::to_string(result.status);
  }
  return curl_text[0] != '\0' ? curl_text : curl_easy_strerror(code);
}

// The password must not reach a log through an error text, whoever wrote it there.
void HideSecret(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
}

HttpResult Refused(const HttpRequest& request, HttpOutcome outcome, std::string error) {
  HttpResult result;
  result.outcome = outcome;
  result.effective_url = request.url;
  result.error = std::move(error);
  return result;
}

// What libcurl knows once the transfer has ended, and the verdict drawn from it.
HttpResult ReadResult(CURL* easy, CURLcode code, const CurlTransfer& transfer) {
  HttpResult result;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  long tunnel_status = 0;
  // A proxy refusing an HTTPS tunnel is reported as the refusal of a plain HTTP request is.
  if (code != CURLE_OK && result.status == 0 &&
      curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel_status) == CURLE_OK &&
      tunnel_status >= 400) {
    result.status = tunnel_status;
  }
  result.effective_url = Info(easy, CURLINFO_EFFECTIVE_URL);
  result.content_type = Info(easy, CURLINFO_CONTENT_TYPE);
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    result.announced = static_cast<uint64_t>(length);
  }
  result.received = transfer.received;
  curl_off_t connect_time = 0;
  const bool connected =
      result.status != 0 ||
      (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK &&
       connect_time > 0);
  result.outcome = CurlOutcome(code, transfer, result.status, result.announced, connected);
  return result;
}

// Puts every option back to its default when a transfer ends, so that the handle never
// keeps pointers to the transfer's state. Connections and caches survive the reset.
class ResetAtEnd {
 public:
  explicit ResetAtEnd(CURL* easy) : easy_(easy) {}
  ~ResetAtEnd() { curl_easy_reset(easy_); }
  ResetAtEnd(const ResetAtEnd&) = delete;
  ResetAtEnd& operator=(const ResetAtEnd&) = delete;

 private:
  CURL* easy_;
};

}  // namespace

void HttpClient::EasyDeleter::operator()(void* easy) const noexcept { curl_easy_cleanup(easy); }

void HttpClient::ListDeleter::operator()(curl_slist* list) const noexcept {
  curl_slist_free_all(list);
}

HttpClient::HttpClient(HttpShare* share) {
  if (!CurlGlobal::Active()) return;
  // libcurl would add "Accept: */*"; the caller's headers are the only ones added.
  headers_.reset(curl_slist_append(nullptr, "Accept:"));
  if (!headers_) return;
  easy_.reset(curl_easy_init());
  // The share stays attached through curl_easy_reset, so it is set once.
  if (easy_ && share != nullptr && share->Ready() &&
      curl_easy_setopt(easy_.get(), CURLOPT_SHARE, share->Native()) != CURLE_OK) {
    easy_.reset();
  }
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

bool HttpClient::Ready() const { return easy_ != nullptr; }

HttpResult HttpClient::Get(const HttpRequest& request, const HttpSink& sink,
                           const HttpProgress& progress, const std::atomic<bool>* stop) {
  if (!easy_) return Refused(request, HttpOutcome::Other, "the HTTP client is not initialised");
  if (std::string refusal = CheckRequest(request); !refusal.empty()) {
    return Refused(request, HttpOutcome::BadAddress, std::move(refusal));
  }
  if (stop != nullptr && stop->load()) {
    return Refused(request, HttpOutcome::Aborted, "stopped on request");
  }

  CURL* easy = easy_.get();
  CurlTransfer transfer;
  transfer.easy = easy;
  transfer.sink = &sink;
  transfer.progress = &progress;
  transfer.stop = stop;
  transfer.max_body = request.max_body;
  transfer.idle_timeout = request.idle_timeout;
  std::array<char, CURL_ERROR_SIZE> curl_text{};
  const ResetAtEnd reset(easy);  // declared last: runs while the state above still exists

  Options options(easy);
  SetRequest(options, request);
  options.Set(CURLOPT_HTTPHEADER, headers_.get());
  options.Set(CURLOPT_ERRORBUFFER, curl_text.data());
  options.Set(CURLOPT_WRITEFUNCTION, CurlOnBody);
  options.Set(CURLOPT_WRITEDATA, &transfer);
  options.Set(CURLOPT_HEADERFUNCTION, CurlOnHeader);
  options.Set(CURLOPT_HEADERDATA, &transfer);
  options.Set(CURLOPT_NOPROGRESS, 0L);
  options.Set(CURLOPT_XFERINFOFUNCTION, CurlOnProgress);
  options.Set(CURLOPT_XFERINFODATA, &transfer);
  if (options.refusal() != CURLE_OK) {
    return Refused(request, HttpOutcome::Other,
                   std::string("option refused: ") + curl_easy_strerror(options.refusal()));
  }

  const CURLcode code = curl_easy_perform(easy);
  HttpResult result = ReadResult(easy, code, transfer);
  if (result.effective_url.empty()) result.effective_url = request.url;
  if (result.outcome != HttpOutcome::Ok) {
    result.error = FailureText(result, code, transfer, curl_text.data(), easy);
    HideSecret(result.error, request.proxy.password);
  }
  return result;
}

}  // namespace glanoir
