#include "support/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace glanoir {

namespace {

constexpr size_t kFirstBlock = size_t{1} << 16;

// Closes a descriptor this file opened, whatever the way out.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  ~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool WholeFile::Read(const std::string& path) {
  data_.reset();
  size_ = capacity_ = 0;
  const bool standard_input = path == "-";
  const OwnedDescriptor owned(standard_input ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = standard_input ? STDIN_FILENO : owned.get();
  if (fd < 0) return false;
  struct stat status {};
  size_t expected = 0;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Standard input may be a file read partly already: what is left of it is expected.
    const off_t at = standard_input ? ::lseek(fd, 0, SEEK_CUR) : 0;
    if (at >= 0 && at < status.st_size) expected = static_cast<size_t>(status.st_size - at);
  }
  if (ReadAll(fd, expected)) return true;
  const int error = errno;
  data_.reset();
  size_ = capacity_ = 0;
  errno = error;
  return false;
}

bool WholeFile::ReadAll(int fd, size_t expected) {
  // One byte beyond the expected size, so that the end is seen without another block.
  Reserve(expected > 0 ? expected + 1 : kFirstBlock);
  for (;;) {
    if (size_ == capacity_) Reserve(capacity_ * 2);
    const ssize_t got = ::read(fd, data_.get() + size_, capacity_ - size_);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_ += static_cast<size_t>(got);
  }
}

void WholeFile::Reserve(size_t capacity) {
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace glanoir
