// The real file calls, counted, with one chosen call made to fail as a full disk, a
// broken disk or a refusing file system would: for driving a save through every way it
// can fail.
#pragma once

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support/atomicwrite.h"

namespace glanoir::testing {

class FaultyIo : public FileIo {
 public:
  enum Call { kOpen, kRead, kWrite, kFsync, kClose, kFchmod, kLink, kRename, kFsyncFolder };
  static constexpr size_t kCalls = 9;

  static const char* Name(Call call) {
    static constexpr std::array<const char*, kCalls> kNames = {
        "open", "read", "write", "fsync", "close", "fchmod", "link", "rename", "fsync folder"};
    return kNames[call];
  }

  // The `nth` call (from 1) of that kind fails with `error`; 0: none fails.
  void FailAt(Call call, int nth, int error) {
    fail_call_ = call;
    fail_nth_ = nth;
    fail_error_ = error;
  }
  // Unnamed temporary files (O_TMPFILE) are refused, as some file systems do.
  bool refuse_unnamed = false;
  // Every link of a named file fails with this error (0: links work); an unnamed
  // temporary can still be given its name, as on a file system without hard links
  // between files, or across two file systems.
  int refuse_links = 0;
  // Writes take at most this many bytes at a time (0: all they are given).
  size_t write_limit = 0;

  int Count(Call call) const { return counts_[call]; }
  bool Failed() const { return failed_; }

  int Open(const char* path, int flags, mode_t mode) override {
    if (refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) return Refuse(EOPNOTSUPP);
    return Fault(kOpen) ? -1 : FileIo::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return Fault(kRead) ? -1 : FileIo::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (Fault(kWrite)) return -1;
    return FileIo::Write(fd, data, write_limit != 0 && size > write_limit ? write_limit : size);
  }
  int Fsync(int fd) override { return Fault(kFsync) ? -1 : FileIo::Fsync(fd); }
  int Close(int fd) override {
    // The descriptor goes even when close reports an error, as on Linux.
    const bool fault = Fault(kClose);
    const int closed = FileIo::Close(fd);
    return fault ? Refuse(fail_error_) : closed;
  }
  int Fchmod(int fd, mode_t mode) override {
    return Fault(kFchmod) ? -1 : FileIo::Fchmod(fd, mode);
  }
  int Link(const char* from, const char* to) override {
    if (refuse_links != 0 && std::string_view(from).rfind("/proc/self/fd/", 0) != 0) {
      return Refuse(refuse_links);
    }
    return Fault(kLink) ? -1 : FileIo::Link(from, to);
  }
  int Rename(const char* from, const char* to) override {
    return Fault(kRename) ? -1 : FileIo::Rename(from, to);
  }
  int FsyncFolder(const char* folder) override {
    return Fault(kFsyncFolder) ? -1 : FileIo::FsyncFolder(folder);
  }

 private:
  static int Refuse(int error) {
    errno = error;
    return -1;
  }
  bool Fault(Call call) {
    ++counts_[call];
    if (call != fail_call_ || counts_[call] != fail_nth_) return false;
    failed_ = true;
    errno = fail_error_;
    return true;
  }

  std::array<int, kCalls> counts_{};
  Call fail_call_ = kOpen;
  int fail_nth_ = 0;
  int fail_error_ = EIO;
  bool failed_ = false;
};

// Every call a replacement makes, each with the error a real system would give there.
struct FailingCall {
  FaultyIo::Call call;
  int error;
};
inline const std::vector<FailingCall>& EveryFailingCall() {
  static const std::vector<FailingCall> calls = {
      {FaultyIo::kOpen, EACCES}, {FaultyIo::kFchmod, EPERM}, {FaultyIo::kWrite, ENOSPC},
      {FaultyIo::kFsync, EIO},   {FaultyIo::kLink, EIO},     {FaultyIo::kClose, EIO},
      {FaultyIo::kRename, EIO},
  };
  return calls;
}

// The failures no replacement can work around, whatever temporary file it falls back on:
// a full disk, a broken disk, a refused rename.
inline const std::vector<FailingCall>& FatalFailingCalls() {
  static const std::vector<FailingCall> calls = {
      {FaultyIo::kWrite, ENOSPC}, {FaultyIo::kFsync, EIO}, {FaultyIo::kRename, EIO}};
  return calls;
}

}  // namespace glanoir::testing
