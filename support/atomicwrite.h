// Files replaced whole: the new content goes to a temporary file in the same folder, is
// forced to the disk, and only then takes the name in one rename. Whatever fails, and
// even when the program is killed midway, the name holds either the old complete file
// or the new complete one: never a part, an empty file, or nothing.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace glanoir {

// The system calls a replacement makes, one virtual function each, so that a test can
// make any one of them fail. Each returns what its system call returns and sets errno
// as it does.
class FileIo {
 public:
  virtual ~FileIo() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  // A hard link; a `from` that is a symbolic link is followed.
  virtual int Link(const char* from, const char* to);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  // Forces a folder's entries (a rename just made) to the disk.
  virtual int FsyncFolder(const char* folder);
};

// The real calls.
FileIo& SystemFileIo();

// The calls used when none are given: the real ones, or those of the innermost
// ScopedFileIo alive. For tests, which make saves fail where no option reaches.
FileIo& DefaultFileIo();

class ScopedFileIo {
 public:
  explicit ScopedFileIo(FileIo& io);
  ~ScopedFileIo();
  ScopedFileIo(const ScopedFileIo&) = delete;
  ScopedFileIo& operator=(const ScopedFileIo&) = delete;

 private:
  FileIo* previous_;
};

struct AtomicFileOptions {
  FileIo* io = nullptr;  // null: DefaultFileIo()
  // Permission bits of the file written, whatever it replaces.
  std::optional<mode_t> mode;
  // Permission bits when no file had the name. Unset: 0666 less the umask, as for any
  // file the program creates. A file that is replaced keeps its own bits (and its owner
  // when the program may give it).
  std::optional<mode_t> new_file_mode;
  // A name that is a symbolic link stays one and the file it leads to is replaced;
  // false: the link itself is replaced.
  bool follow_symlink = true;
};

// The new content of one file. Nothing is visible under the name until Commit; a file
// that is not committed (a failure, an exception, an early return) leaves no trace.
// Not thread-safe; one writer per object.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path, AtomicFileOptions options = {});
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary file could be made; false also for a name that is a folder, a device
  // or a pipe.
  bool IsOpen() const { return fd_ >= 0; }
  // The file that Commit replaces (the name, or where its symbolic link leads).
  const std::string& Target() const { return target_; }

  // Buffered writes. Once one fails, every later one fails and Commit refuses.
  [[nodiscard]] bool Write(std::string_view bytes);
  // The same writes as a stream; it turns bad at the first failure.
  std::ostream& Stream();
  // Sends what is buffered to the file. False when any write so far failed.
  [[nodiscard]] bool Flush();
  bool Ok() const { return IsOpen() && error_ == 0; }
  // errno of the first failure; 0 while all is well.
  int Error() const { return error_; }

  // Flushes, forces the file to the disk, and renames it over the target, then forces
  // the folder. True when the new file holds the name; on false the name still holds
  // what it held before (or nothing, when there was nothing) and the temporary is gone.
  // A failure to force the folder after the rename is not one: the new file is in place
  // and complete. Once called, further writes fail.
  [[nodiscard]] bool Commit();

 private:
  class Buffer;

  bool Fail(int error_number);
  bool WriteAll(const char* data, size_t size);
  bool OpenUnnamed(mode_t mode);
  bool OpenNamed(mode_t mode);
  bool GiveName();
  void Discard();

  FileIo& io_;
  std::string target_;
  std::string folder_;
  std::string temp_name_;  // empty while the temporary is unnamed (O_TMPFILE)
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

enum class BackupOutcome {
  kMade,    // `backup` holds what the file holds now
  kNoFile,  // there is no file to back up; `backup` was left as it was
  kFailed,  // `backup` was left as it was
};

// Makes `backup` a second name of the file at `path` (a hard link; a copy, written as
// above, where the file system refuses links), replacing any older backup in one
// rename. The file itself is never touched. Null `io`: DefaultFileIo().
[[nodiscard]] BackupOutcome BackUpFile(const std::string& path, const std::string& backup,
                                       FileIo* io = nullptr);

// Replaces the file at `path` with `bytes` as AtomicFile does. True when in place.
[[nodiscard]] bool ReplaceFileWith(const std::string& path, std::string_view bytes,
                                   AtomicFileOptions options = {});

}  // namespace glanoir
