/*
 * Turns an HttpOutcome into a fixed English phrase through one switch. The phrases are string
 * literals, so the pointer stays valid for the whole run and must not be freed.
 */
#include "platform/httpresult.h"

namespace glanoir {

const char* HttpOutcomeName(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::Ok:
      return "ok";
    case HttpOutcome::Aborted:
      return "aborted";
    case HttpOutcome::HttpError:
      return "HTTP error";
    case HttpOutcome::RedirectNotFollowed:
      return "redirect not followed";
    case HttpOutcome::TooManyRedirects:
      return "too many redirects";
    case HttpOutcome::Incomplete:
      return "incomplete";
    case HttpOutcome::TooLarge:
      return "too large";
    case HttpOutcome::Timeout:
      return "time-out";
    case HttpOutcome::ConnectTimeout:
      return "connect time-out";
    case HttpOutcome::Stalled:
      return "stalled";
    case HttpOutcome::ResolveFailed:
      return "name not resolved";
    case HttpOutcome::ConnectFailed:
      return "connection failed";
    case HttpOutcome::TlsFailed:
      return "TLS failed";
    case HttpOutcome::ProtocolRefused:
      return "protocol refused";
    case HttpOutcome::BadAddress:
      return "bad address";
    case HttpOutcome::SinkFailed:
      return "sink failed";
    case HttpOutcome::Other:
      return "other";
  }
  // With no default above, a compiler can warn about an enumerator that lacks a case. Only a value
  // outside the enum gets here, such as 17 cast to HttpOutcome (Other is 16).
  return "unknown";
}

}  // namespace glanoir
