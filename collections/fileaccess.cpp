#include "collections/fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace glanoir {

bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

std::optional<uint64_t> RegularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

bool UserMayWrite(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (info.st_uid == ::geteuid()) return (info.st_mode & S_IWUSR) != 0;
  if (InGroup(info.st_gid)) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

std::optional<std::string> RealPath(const std::string& path) {
  // The kernel resolves the whole path in one walk and names what it opened; the C
  // library's realpath would look at every component with a walk of its own.
  const FdCloser opened{::open(path.c_str(), O_PATH | O_CLOEXEC)};
  if (opened.fd < 0) return std::nullopt;
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(opened.fd);
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length > 0 && static_cast<size_t>(length) < sizeof buffer && buffer[0] == '/') {
    return std::string(buffer, static_cast<size_t>(length));
  }
  // No /proc: the slower walk gives the same answer.
  struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
  };
  const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool IsWithin(std::string_view folder, std::string_view path) {
  if (folder.empty() || path.size() < folder.size() || path.substr(0, folder.size()) != folder) {
    return false;
  }
  if (path.size() == folder.size()) return true;
  // A real path ends with "/" only when it is "/" itself.
  return folder.back() == '/' || path[folder.size()] == '/';
}

bool ResolvesUnder(const std::string& root, const std::string& path) {
  const std::optional<std::string> real_root = RealPath(root);
  return real_root && LiesUnder(*real_root, path);
}

bool LiesUnder(std::string_view real_root, const std::string& path) {
  if (path.empty()) return false;
  // A missing entry (and missing folders above it) is judged by the nearest folder that
  // exists, each missing component being a plain name (or empty, as in "a//b"): only
  // there could it be made.
  std::string existing = path;
  for (;;) {
    struct stat info {};
    if (::lstat(existing.c_str(), &info) == 0) break;
    if (existing == "/") return false;
    const size_t last = existing.rfind('/');
    const std::string_view name = last == std::string::npos
                                      ? std::string_view(existing)
                                      : std::string_view(existing).substr(last + 1);
    if (name == "." || name == "..") return false;
    if (last == std::string::npos) {
      existing = ".";
    } else if (last == 0) {
      existing = "/";
    } else {
      existing.resize(last);
    }
  }
  const std::optional<std::string> real = RealPath(existing);
  return real && IsWithin(real_root, *real);
}

}  // namespace glanoir
