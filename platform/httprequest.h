// What one GET asks of the HTTP client: the address, the only two headers a caller may
// add, redirect, proxy, time-out and size settings. Plain values.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace glanoir {

// Redirect hops followed before a transfer fails with TooManyRedirects.
inline constexpr long kHttpMaxRedirects = 10;

// Used only when `host` is not empty; the other fields are then applied as given. Port 0
// means libcurl's default proxy port (1080). The password is never logged nor put into
// an error text.
struct HttpProxy {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};

struct HttpRequest {
  std::string url;         // http:// or https:// only, also for every redirect
  std::string referrer;    // empty: no Referer header
  std::string user_agent;  // empty: no User-Agent header
  bool follow_redirects = true;
  HttpProxy proxy;  // no proxy at all (not even from the environment) when host is empty
  std::chrono::milliseconds timeout{0};          // whole transfer; 0: no limit
  std::chrono::milliseconds connect_timeout{0};  // 0: libcurl's default (300 s)
  // No byte (header or body) for this long fails the transfer as Stalled; 0: no limit.
  // Checked about once a second, so it fires within a second of running out.
  std::chrono::milliseconds idle_timeout{0};
  uint64_t max_body = 0;                         // body bytes accepted; 0: no limit
};

}  // namespace glanoir
