/*
 * Keeps the set of local paths in use under one mutex: ClaimPath inserts a key, and the claim's
 * destructor erases it, so no claim may outlive its Downloader.
 */
#include "engine/downloader.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace glanoir {
namespace {

// One key per file, however the caller spelled its path.
std::string PathKey(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) absolute = path;
  // Purely textual, so the file need not exist: "/a/./b/../c.jpg" becomes "/a/c.jpg".
  return absolute.lexically_normal().string();
}

}  // namespace

Downloader::PathClaim::PathClaim(PathClaim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

Downloader::PathClaim::~PathClaim() {
  if (owner_ != nullptr) owner_->ReleasePath(key_);
}

Downloader::PathClaim Downloader::ClaimPath(const std::string& path) {
  std::string key = PathKey(path);
  std::lock_guard<std::mutex> hold(mutex_);
  // The key is already held: a claim without an owner erases nothing when it ends, which leaves
  // the holder's entry in place.
  if (!busy_paths_.insert(key).second) return PathClaim(nullptr, {});
  return PathClaim(this, std::move(key));
}

bool Downloader::PathBusy(const std::string& path) const {
  const std::string key = PathKey(path);
  std::lock_guard<std::mutex> hold(mutex_);
  return busy_paths_.count(key) != 0;
}

void Downloader::ReleasePath(const std::string& key) {
  std::lock_guard<std::mutex> hold(mutex_);
  busy_paths_.erase(key);
}

}  // namespace glanoir
