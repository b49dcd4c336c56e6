// Internal to the HTTP client: the state of one running transfer as libcurl's callbacks
// see it, the callbacks themselves, and the verdict drawn once libcurl has returned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "platform/httpclient.h"
#include "platform/httpresult.h"

namespace glanoir {

// Why a callback ended the transfer.
enum class CurlHalt : uint8_t {
  None,
  Stopped,
  SinkRefused,
  TooLarge,
  ErrorBody,
  ProgressThrew,
  Idle,
};

struct CurlTransfer {
  CURL* easy = nullptr;
  const HttpSink* sink = nullptr;
  const HttpProgress* progress = nullptr;
  const std::atomic<bool>* stop = nullptr;
  uint64_t max_body = 0;  // 0: no limit
  std::chrono::milliseconds idle_timeout{0};  // 0: no limit
  // When a byte last arrived (or the transfer started).
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();

  uint64_t received = 0;  // handed to the sink
  uint64_t dropped = 0;   // bodies of non-2xx responses, read and thrown away
  bool reported = false;
  uint64_t reported_received = 0;
  uint64_t reported_announced = 0;
  CurlHalt halt = CurlHalt::None;
  std::string halt_text;
};

// CURLOPT_WRITEFUNCTION, CURLOPT_HEADERFUNCTION and CURLOPT_XFERINFOFUNCTION; the user
// pointer is a CurlTransfer.
size_t CurlOnBody(char* data, size_t size, size_t count, void* user) noexcept;
size_t CurlOnHeader(char* data, size_t size, size_t count, void* user) noexcept;
int CurlOnProgress(void* user, curl_off_t download_total, curl_off_t download_now,
                   curl_off_t upload_total, curl_off_t upload_now) noexcept;

// The outcome of a transfer that libcurl ended with `code`, the last response having
// `status` and announcing `announced` bytes; `connected` tells whether a connection was
// ever made (a time-out before it is a connect time-out).
[[nodiscard]] HttpOutcome CurlOutcome(CURLcode code, const CurlTransfer& transfer, long status,
                                      const std::optional<uint64_t>& announced, bool connected);

}  // namespace glanoir
