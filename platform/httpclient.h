// GET of one http/https address into a caller's sink, over one libcurl easy handle.
// A client is used by one thread at a time and keeps its handle between transfers, so
// that later transfers to the same host reuse the open connection. Another thread may
// only set the stop flag it was given: the transfer then ends within about a second,
// even when the server sends nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/httprequest.h"
#include "platform/httpresult.h"

struct curl_slist;

namespace glanoir {

class HttpShare;

// Receives the body of a 2xx final response, piece by piece; false fails the transfer.
// Bodies of other responses are read and dropped, never handed to the sink.
using HttpSink = std::function<bool(std::string_view bytes)>;
// Body bytes handed to the sink so far and the announced length (0: not announced).
// Called on the transferring thread, only when a figure changed.
using HttpProgress = std::function<void(uint64_t received, uint64_t announced)>;

class HttpClient {
 public:
  // Error bodies dropped per transfer before giving up the connection instead.
  static constexpr uint64_t kMaxDroppedBody = uint64_t{64} * 1024;

  // Needs a live CurlGlobal (otherwise every Get fails with Other). The share, if any,
  // must outlive the client.
  explicit HttpClient(HttpShare* share = nullptr);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  [[nodiscard]] bool Ready() const;

  // Runs the whole transfer on the calling thread. The sink and progress callbacks may
  // throw: the transfer then fails (SinkFailed or Other) and nothing escapes into libcurl.
  HttpResult Get(const HttpRequest& request, const HttpSink& sink,
                 const HttpProgress& progress = {}, const std::atomic<bool>* stop = nullptr);

 private:
  struct EasyDeleter {
    void operator()(void* easy) const noexcept;
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const noexcept;
  };

  std::unique_ptr<void, EasyDeleter> easy_;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
};

}  // namespace glanoir
