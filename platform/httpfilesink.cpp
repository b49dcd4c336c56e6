/*
 * Turns body pieces into write calls on one owned descriptor, negative when not open. A failed
 * open, write or close leaves a text and an error number behind; a false from Write fails the
 * transfer.
 */
#include "platform/httpfilesink.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace glanoir {

HttpFileSink::HttpFileSink(const std::string& path) {
  do {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ < 0) {
    error_number_ = errno;
    error_ = "cannot create " + path + ": " + std::strerror(error_number_);
  }
}

// Returned as a temporary built in place, since the class can be neither copied nor moved.
HttpFileSink HttpFileSink::Adopt(int descriptor) { return HttpFileSink(AdoptTag{}, descriptor); }

HttpFileSink::~HttpFileSink() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool HttpFileSink::Write(std::string_view bytes) {
  if (descriptor_ < 0) {
    if (error_.empty()) error_ = "the file is not open";
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A return of zero sets no errno and could repeat forever, so it counts as EIO.
      error_number_ = written < 0 ? errno : EIO;
      error_ = std::string("write failed: ") + (written < 0 ? std::strerror(errno) : "no progress");
      return false;
    }
    // A write may take only part: if 4 of 10 bytes went out, the next round offers the remaining
    // 6.
    bytes.remove_prefix(static_cast<size_t>(written));
    written_ += static_cast<uint64_t>(written);
  }
  return true;
}

HttpSink HttpFileSink::AsSink() {
  return [this](std::string_view bytes) { return Write(bytes); };
}

bool HttpFileSink::Close() {
  if (descriptor_ < 0) return false;
  // The descriptor is gone even when close reports an error, so it is never retried.
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) {
    error_number_ = errno;
    error_ = std::string("close failed: ") + std::strerror(error_number_);
  }
  return closed == 0;
}

}  // namespace glanoir
