/*
 * Steers a running libcurl transfer and then names its outcome. The callbacks share one
 * CurlTransfer: they pass bodies of 2xx responses to the sink, discard a limited amount of other
 * bodies, and watch the stop flag, the size limit and the idle time. A callback that ends the
 * transfer records the reason in halt before it returns, because libcurl itself reports just a
 * general write or abort code. CurlOutcome runs after libcurl has returned and combines that code
 * with halt and the HTTP status.
 */
#include "platform/curltransfer.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace glanoir {
namespace {

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

// A status below 200, including the 0 that stands for no response, falls through to Other.
HttpOutcome StatusOutcome(long status) {
  if (IsSuccessStatus(status)) return HttpOutcome::Ok;
  if (status >= 300 && status < 400) return HttpOutcome::RedirectNotFollowed;
  if (status >= 400) return HttpOutcome::HttpError;
  return HttpOutcome::Other;
}

// Gives 0 when the status cannot be read, which callers treat as not successful, so such a body
// stays out of the sink.
long CurrentStatus(CURL* easy) {
  long status = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

bool StopRequested(const CurlTransfer& transfer) {
  // Relaxed order is enough because nothing but the flag's own value is used.
  return transfer.stop != nullptr && transfer.stop->load(std::memory_order_relaxed);
}

// Hands the bytes to the sink; exceptions stop here, they must not unwind through libcurl.
bool Deliver(CurlTransfer& transfer, std::string_view bytes) {
  try {
    if ((*transfer.sink)(bytes)) return true;
    transfer.halt_text = "the sink refused the data";
  } catch (const std::exception& error) {
    transfer.halt_text = std::string("the sink failed: ") + error.what();
  } catch (...) {
    transfer.halt_text = "the sink failed";
  }
  transfer.halt = CurlHalt::SinkRefused;
  return false;
}

}  // namespace

// Returning fewer bytes than were offered makes libcurl stop with CURLE_WRITE_ERROR; hence the 0
// after each halt. The activity time is renewed first, so discarded bytes also count against a
// stall.
size_t CurlOnBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  const size_t length = size * count;
  transfer.last_activity = std::chrono::steady_clock::now();
  if (StopRequested(transfer)) {
    transfer.halt = CurlHalt::Stopped;
    return 0;
  }
  // An error page is not what the caller asked for: keep it out of the sink, but read a
  // small one to the end so that the connection stays usable.
  const long status = CurrentStatus(transfer.easy);
  if (!IsSuccessStatus(status)) {
    transfer.dropped += length;
    if (transfer.dropped <= HttpClient::kMaxDroppedBody) return length;
    transfer.halt = CurlHalt::ErrorBody;
    return 0;
  }
  // Subtracting avoids an overflow in received + length, and cannot wrap because received never
  // passes the limit. With a limit of 1000 and 900 received, a block of 101 bytes is refused
  // whole; the sink gets no part of it.
  if (transfer.max_body != 0 && length > transfer.max_body - transfer.received) {
    transfer.halt = CurlHalt::TooLarge;
    transfer.halt_text = "body larger than " + std::to_string(transfer.max_body) + " bytes";
    return 0;
  }
  if (!Deliver(transfer, std::string_view(data, length))) return 0;
  transfer.received += length;
  return length;
}

// Headers count as activity, so a server that is still sending them is not taken for stalled. The
// full length must be returned, or libcurl would end the transfer.
size_t CurlOnHeader(char*, size_t size, size_t count, void* user) noexcept {
  static_cast<CurlTransfer*>(user)->last_activity = std::chrono::steady_clock::now();
  return size * count;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. The stop flag is tested
// before the idle time, so a requested stop is reported as such even on a stalled connection.
int CurlOnProgress(void* user, curl_off_t download_total, curl_off_t, curl_off_t,
                   curl_off_t) noexcept {
  auto& transfer = *static_cast<CurlTransfer*>(user);
  if (StopRequested(transfer)) {
    transfer.halt = CurlHalt::Stopped;
    return 1;
  }
  // libcurl calls this about once a second even on a silent connection, which bounds how
  // late a stall is noticed.
  if (transfer.idle_timeout.count() > 0 &&
      std::chrono::steady_clock::now() - transfer.last_activity >= transfer.idle_timeout) {
    transfer.halt = CurlHalt::Idle;
    // Fractional seconds keep short limits readable: 1500 ms gives "no data for 1.5 s".
    const auto seconds =
        std::chrono::duration_cast<std::chrono::duration<double>>(transfer.idle_timeout).count();
    char text[64];
    std::snprintf(text, sizeof text, "no data for %g s", seconds);
    transfer.halt_text = text;
    return 1;
  }
  // The callback may be empty, but the pointer to it must be set.
  if (!*transfer.progress) return 0;
  // Only the length of a body that goes to the sink means anything to the caller.
  const uint64_t announced = IsSuccessStatus(CurrentStatus(transfer.easy)) && download_total > 0
                                 ? static_cast<uint64_t>(download_total)
                                 : 0;
  // libcurl calls far more often than the numbers change, so repeats are skipped. The first call
  // goes through because reported is still false, even with 0 bytes received.
  if (transfer.reported && transfer.reported_received == transfer.received &&
      transfer.reported_announced == announced) {
    return 0;
  }
  try {
    (*transfer.progress)(transfer.received, announced);
  } catch (...) {
    transfer.halt = CurlHalt::ProgressThrew;
    transfer.halt_text = "the progress callback failed";
    return 1;
  }
  // Remembered after the callback has returned, so these fields describe a report that was
  // completed.
  transfer.reported = true;
  transfer.reported_received = transfer.received;
  transfer.reported_announced = announced;
  return 0;
}

HttpOutcome CurlOutcome(CURLcode code, const CurlTransfer& transfer, long status,
                        const std::optional<uint64_t>& announced, bool connected) {
  switch (code) {
    case CURLE_OK:
      // A successful code is still checked against the announced length: 500 bytes announced and
      // 480 received is Incomplete. Bodies of other statuses bypass the sink, so their count would
      // prove nothing.
      if (IsSuccessStatus(status) && announced && *announced != transfer.received) {
        return HttpOutcome::Incomplete;
      }
      return StatusOutcome(status);
    // The callbacks cause this code for several reasons, and halt tells them apart. For ErrorBody
    // the oversized page is beside the point; a 404 is still reported as HttpError.
    case CURLE_WRITE_ERROR:
      switch (transfer.halt) {
        case CurlHalt::Stopped:
          return HttpOutcome::Aborted;
        case CurlHalt::SinkRefused:
          return HttpOutcome::SinkFailed;
        case CurlHalt::TooLarge:
          return HttpOutcome::TooLarge;
        case CurlHalt::ErrorBody:
          return StatusOutcome(status);
        default:
          return HttpOutcome::Other;
      }
    case CURLE_ABORTED_BY_CALLBACK:
      if (transfer.halt == CurlHalt::Stopped) return HttpOutcome::Aborted;
      // A progress callback that threw ends up as Other; its explanation is in halt_text.
      return transfer.halt == CurlHalt::Idle ? HttpOutcome::Stalled : HttpOutcome::Other;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      // A body broken after its status line: an error status still says more than the cut.
      if (status == 0) return HttpOutcome::Other;
      // A cut after status 200 is Incomplete, while one after 404 remains HttpError.
      return IsSuccessStatus(status) ? HttpOutcome::Incomplete : StatusOutcome(status);
    // libcurl's own size limit gives the same outcome as the one enforced in CurlOnBody.
    case CURLE_FILESIZE_EXCEEDED:
      return HttpOutcome::TooLarge;
    case CURLE_OPERATION_TIMEDOUT:
      return connected ? HttpOutcome::Timeout : HttpOutcome::ConnectTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpOutcome::ResolveFailed;
    case CURLE_COULDNT_CONNECT:
      return HttpOutcome::ConnectFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpOutcome::ProtocolRefused;
    case CURLE_URL_MALFORMAT:
      return HttpOutcome::BadAddress;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpOutcome::TooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpOutcome::TlsFailed;
    default:
      return HttpOutcome::Other;
  }
}

}  // namespace glanoir
