// The outcome of one GET. Success is exactly: a 2xx final response whose body arrived
// whole (all announced bytes, or a complete chunked or close-delimited body).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glanoir {

enum class HttpOutcome : uint8_t {
  Ok,
  Aborted,              // the stop flag was set
  HttpError,            // final status 400 or above
  RedirectNotFollowed,  // final status 3xx (redirects off, or no usable Location)
  TooManyRedirects,
  Incomplete,       // body cut short: fewer bytes than announced, or a broken chunked stream
  TooLarge,         // body beyond the request's max_body
  Timeout,          // the request's whole-transfer time-out ran out
  ConnectTimeout,   // no connection within the connect time-out
  Stalled,          // no byte within the idle time-out
  ResolveFailed,    // host or proxy name not found
  ConnectFailed,    // no connection to the host or proxy
  TlsFailed,        // TLS handshake or certificate verification failed
  ProtocolRefused,  // a scheme other than http or https, also in a redirect
  BadAddress,       // malformed address, or a header value holding a line break
  SinkFailed,       // the sink refused the bytes (or threw)
  Other,
};

// A short English name of the outcome, for logs and test traces.
[[nodiscard]] const char* HttpOutcomeName(HttpOutcome outcome);

struct [[nodiscard]] HttpResult {
  HttpOutcome outcome = HttpOutcome::Other;
  long status = 0;                    // status of the last response; 0 when none arrived
  uint64_t received = 0;              // body bytes handed to the sink
  std::optional<uint64_t> announced;  // Content-Length of the last response, if any
  std::string effective_url;          // the last address requested (after redirects)
  std::string content_type;           // Content-Type of the last response; empty: none
  std::string error;                  // why it failed; empty on success

  [[nodiscard]] bool Succeeded() const { return outcome == HttpOutcome::Ok; }
};

}  // namespace glanoir
