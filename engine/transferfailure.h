// Why a transfer failed, kept on its `Http` record so that every message about the failed
// load can say it; and the transfer kinds, whose limits differ.
#pragma once

#include <cstdint>
#include <string>

#include "platform/httpresult.h"

namespace glanoir {

// Pages and pictures have their own size caps and idle time-outs; thumbnails are pictures.
enum class TransferKind : uint8_t { kPage, kPicture, kThumbnail };

enum class FailureKind : uint8_t {
  kNone,       // no failure (or not finished yet)
  kStopped,    // the user or the engine stopped it
  kNoClient,   // the client is turned off, or none was made
  kPathBusy,   // another running transfer writes the same file
  kLocalFile,  // the local file could not be made, written or put in place
  kEmptyBody,  // a complete response without a single byte
  kNotHtml,    // a page whose response is no HTML page (its Content-Type in `text`)
  kNetwork,    // the client's outcome says why
};

struct TransferFailure {
  FailureKind kind = FailureKind::kNone;
  HttpOutcome outcome = HttpOutcome::Ok;  // kNetwork
  long status = 0;                        // the last HTTP status, 0 when none came
  int error_number = 0;                   // kLocalFile: the system's error number
  std::string text;                       // the client's or the system's own words
  uint64_t limit_bytes = 0;               // the size cap in force (TooLarge)
  int idle_seconds = 0;                   // the idle time-out in force (Stalled)
};

// Whether a failure is told to the user: every one but a stop, which the user asked for.
[[nodiscard]] inline bool IsReported(const TransferFailure& failure) {
  return failure.kind != FailureKind::kNone && failure.kind != FailureKind::kStopped;
}

// The reason in the user's language, short enough to end a console line: "HTTP 404",
// "page larger than 256 MB", "no data for 60 s", "no space left on device".
[[nodiscard]] std::string FailureReason(const TransferFailure& failure, TransferKind kind);

}  // namespace glanoir
