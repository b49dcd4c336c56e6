// Writes a transfer's body into one local file. Writes go straight to the descriptor, so
// a full disk fails the transfer at the byte it happens. The file stays on disk whatever
// the outcome; what to do with it is the caller's decision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/httpclient.h"

namespace glanoir {

class HttpFileSink {
 public:
  // Creates the file, replacing any existing one. IsOpen() tells whether it worked.
  explicit HttpFileSink(const std::string& path);
  // Takes over a descriptor the caller opened for writing (it is closed by this object).
  [[nodiscard]] static HttpFileSink Adopt(int descriptor);
  ~HttpFileSink();
  HttpFileSink(const HttpFileSink&) = delete;
  HttpFileSink& operator=(const HttpFileSink&) = delete;

  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }
  // Appends all the bytes; false (with Error() set) when the file is closed or a write fails.
  [[nodiscard]] bool Write(std::string_view bytes);
  // The sink to hand to HttpClient::Get; it refers to this object, which must outlive it.
  [[nodiscard]] HttpSink AsSink();
  // Closes the file now; false when it was not open or the system reported an error.
  [[nodiscard]] bool Close();

  [[nodiscard]] uint64_t Written() const { return written_; }
  // Why the file could not be opened or written; empty when nothing failed.
  [[nodiscard]] const std::string& Error() const { return error_; }
  // The system's error number of that failure (ENOSPC for a full disk); 0 when none.
  [[nodiscard]] int ErrorNumber() const { return error_number_; }

 private:
  struct AdoptTag {};
  HttpFileSink(AdoptTag, int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
  uint64_t written_ = 0;
  std::string error_;
  int error_number_ = 0;
};

}  // namespace glanoir
