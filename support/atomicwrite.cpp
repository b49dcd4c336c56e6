#include "support/atomicwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <streambuf>
#include <vector>

namespace glanoir {
namespace {

namespace fs = std::filesystem;

// Bytes gathered before a write reaches the system.
constexpr size_t kBufferBytes = 64 * 1024;
// Bytes read at a time when a backup has to be copied.
constexpr size_t kCopyChunk = 64 * 1024;
// Tries at a free name beside the target before giving up.
constexpr int kNameAttempts = 100;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kCreateMode = 0666;  // less the umask, which open applies

// Six letters or digits, as mkstemp puts in place of "XXXXXX".
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) suffix += kLetters[pick(generator)];
  return suffix;
}

// An unnamed temporary file can only be given a name through /proc.
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Errors of a link that say the file system will not make it here, rather than that
// something went wrong: another file system under a symbolic link, one without hard
// links, or a file with too many names already.
bool LinksRefused(int error_number) {
  return error_number == EPERM || error_number == EXDEV || error_number == EMLINK ||
         error_number == ENOTSUP || error_number == EOPNOTSUPP || error_number == ENOSYS;
}

// The descriptor of a file being read, closed on every way out.
class ReadDescriptor {
 public:
  ReadDescriptor(FileIo& io, const std::string& path)
      : io_(io), fd_(io.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0)) {}
  ~ReadDescriptor() {
    if (fd_ >= 0) (void)io_.Close(fd_);
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  FileIo& io_;
  int fd_;
};

// A copy of `path` made as any replaced file is, with the mode of the original.
bool CopyInto(const std::string& path, const std::string& backup, mode_t mode, FileIo& io) {
  const ReadDescriptor in(io, path);
  if (in.Get() < 0) return false;
  AtomicFileOptions options;
  options.io = &io;
  options.mode = mode;
  options.follow_symlink = false;  // a backup that is a link is replaced, not what it leads to
  AtomicFile out(backup, options);
  if (!out.IsOpen()) return false;
  std::vector<char> chunk(kCopyChunk);
  for (;;) {
    const ssize_t got = io.Read(in.Get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!out.Write(std::string_view(chunk.data(), static_cast<size_t>(got)))) return false;
  }
  return out.Commit();
}

}  // namespace

int FileIo::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileIo::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t FileIo::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileIo::Fsync(int fd) { return ::fsync(fd); }
int FileIo::Close(int fd) { return ::close(fd); }
int FileIo::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileIo::Link(const char* from, const char* to) {
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}
int FileIo::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileIo::Unlink(const char* path) { return ::unlink(path); }
int FileIo::FsyncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

FileIo& SystemFileIo() {
  static FileIo io;
  return io;
}

namespace {
std::atomic<FileIo*> default_io{nullptr};
}  // namespace

FileIo& DefaultFileIo() {
  FileIo* io = default_io.load();
  return io != nullptr ? *io : SystemFileIo();
}

ScopedFileIo::ScopedFileIo(FileIo& io) : previous_(default_io.exchange(&io)) {}
ScopedFileIo::~ScopedFileIo() { default_io.store(previous_); }

// The stream side of AtomicFile: gathers bytes and hands them over a buffer at a time.
class AtomicFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(AtomicFile& file) : file_(file), bytes_(kBufferBytes) { Reset(); }

  // Writes what is gathered; what a failed file gathers is dropped.
  bool Drain() {
    const auto size = static_cast<size_t>(pptr() - pbase());
    Reset();
    return size == 0 ? file_.Ok() : file_.WriteAll(bytes_.data(), size);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (size < epptr() - pptr()) {
      std::memcpy(pptr(), data, static_cast<size_t>(size));
      pbump(static_cast<int>(size));
      return size;
    }
    // Larger than the room left: no use copying it through the buffer.
    if (!Drain() || !file_.WriteAll(data, static_cast<size_t>(size))) return 0;
    return size;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  void Reset() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }

  AtomicFile& file_;
  std::vector<char> bytes_;
};

AtomicFile::AtomicFile(const std::string& path, AtomicFileOptions options)
    : io_(options.io != nullptr ? *options.io : DefaultFileIo()), target_(path) {
  struct stat status {};
  if (options.follow_symlink && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    if (!error) target_ = real.string();
  }
  const fs::path parent = fs::path(target_).parent_path();
  folder_ = parent.empty() ? "." : parent.string();

  const bool replacing = ::stat(target_.c_str(), &status) == 0;
  if (!replacing && errno != ENOENT) {
    (void)Fail(errno);
    return;
  }
  if (replacing && S_ISDIR(status.st_mode)) {
    (void)Fail(EISDIR);
    return;
  }
  // A device or a pipe is written to, never replaced by a plain file; that is no
  // replacement this class can make whole.
  if (replacing && !S_ISREG(status.st_mode)) {
    (void)Fail(EINVAL);
    return;
  }
  if (!(CanNameUnnamedFiles() && OpenUnnamed(kCreateMode)) && !OpenNamed(kCreateMode)) return;

  std::optional<mode_t> mode = options.mode;
  if (!mode && replacing) {
    // Only a privileged program can give the file to its owner; the bits are kept anyway.
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
      const bool given = ::fchown(fd_, status.st_uid, status.st_gid) == 0;
      static_cast<void>(given);
    }
    mode = status.st_mode & kPermissionBits;
  }
  if (!mode) mode = options.new_file_mode;
  if (mode && io_.Fchmod(fd_, *mode) != 0) {
    (void)Fail(errno);
    Discard();
    return;
  }
  buffer_ = std::make_unique<Buffer>(*this);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

bool AtomicFile::OpenUnnamed(mode_t mode) {
  fd_ = io_.Open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  return fd_ >= 0;
}

bool AtomicFile::OpenNamed(mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = target_ + RandomSuffix();
    fd_ = io_.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

// The unnamed file gets its name only once it is complete and on the disk, so that a
// program killed while writing leaves nothing behind.
bool AtomicFile::GiveName() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = target_ + RandomSuffix();
    if (io_.Link(self.c_str(), name.c_str()) == 0) {
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool AtomicFile::Fail(int error_number) {
  if (error_ == 0) error_ = error_number != 0 ? error_number : EIO;
  return false;
}

bool AtomicFile::WriteAll(const char* data, size_t size) {
  if (!Ok()) return false;
  while (size > 0) {
    const ssize_t wrote = io_.Write(fd_, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return Fail(errno);
    if (wrote == 0) return Fail(EIO);
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) (void)io_.Close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) (void)io_.Unlink(temp_name_.c_str());
  temp_name_.clear();
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!Ok()) return false;
  return buffer_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
             static_cast<std::streamsize>(bytes.size()) &&
         Ok();
}

std::ostream& AtomicFile::Stream() {
  if (!stream_) {
    // A file that could not be made still offers a stream, one that takes nothing.
    stream_ = std::make_unique<std::ostream>(nullptr);
    stream_->setstate(std::ios::badbit);
  }
  return *stream_;
}

bool AtomicFile::Flush() { return buffer_ && Ok() && buffer_->Drain(); }

bool AtomicFile::Commit() {
  if (committed_ || !IsOpen()) return false;
  const auto fail = [this](int error_number) {
    (void)Fail(error_number);
    Discard();
    return false;
  };
  if (!Flush()) return fail(error_);
  if (io_.Fsync(fd_) != 0) return fail(errno);
  if (temp_name_.empty() && !GiveName()) return fail(error_);
  const int fd = fd_;
  fd_ = -1;  // closed even when close reports an error
  if (io_.Close(fd) != 0) return fail(errno);
  if (io_.Rename(temp_name_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_name_.clear();
  committed_ = true;
  if (stream_) stream_->setstate(std::ios::badbit);
  // The rename is done: the name holds the new file whether or not this succeeds, and
  // some file systems refuse to sync folders.
  (void)io_.FsyncFolder(folder_.c_str());
  return true;
}

BackupOutcome BackUpFile(const std::string& path, const std::string& backup, FileIo* io_or_null) {
  FileIo& io = io_or_null != nullptr ? *io_or_null : DefaultFileIo();
  struct stat file_status {};
  if (::stat(path.c_str(), &file_status) != 0) {
    return errno == ENOENT ? BackupOutcome::kNoFile : BackupOutcome::kFailed;
  }
  if (S_ISDIR(file_status.st_mode)) return BackupOutcome::kFailed;
  // Renaming a second name of a file over the first does nothing and keeps both.
  struct stat backup_status {};
  if (::lstat(backup.c_str(), &backup_status) == 0 && backup_status.st_dev == file_status.st_dev &&
      backup_status.st_ino == file_status.st_ino) {
    return BackupOutcome::kMade;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temp = backup + RandomSuffix();
    if (io.Link(path.c_str(), temp.c_str()) == 0) {
      if (io.Rename(temp.c_str(), backup.c_str()) == 0) return BackupOutcome::kMade;
      (void)io.Unlink(temp.c_str());
      return BackupOutcome::kFailed;
    }
    if (errno != EEXIST) {
      if (!LinksRefused(errno)) return BackupOutcome::kFailed;
      break;
    }
  }
  // A copy does as well as a link, at the cost of its room.
  return CopyInto(path, backup, file_status.st_mode & kPermissionBits, io) ? BackupOutcome::kMade
                                                                           : BackupOutcome::kFailed;
}

bool ReplaceFileWith(const std::string& path, std::string_view bytes, AtomicFileOptions options) {
  AtomicFile file(path, options);
  return file.Write(bytes) && file.Commit();
}

}  // namespace glanoir
