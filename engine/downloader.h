// What the transfers of one hunt share: the HTTP clients kept between transfers (so that
// a host's connection stays open from one transfer to the next), the DNS and TLS caches,
// and the local paths that running transfers write. Made after a CurlGlobal by whoever
// owns the HuntTree, attached as `tree.downloader`, and destroyed after every transfer.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/httpclientpool.h"
#include "platform/httpshare.h"

namespace glanoir {

class Downloader {
 public:
  Downloader() = default;
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // False without a live CurlGlobal: transfers would then all fail.
  [[nodiscard]] bool Ready() const { return share_.Ready(); }
  // Thread-safe; a leased client belongs to the leasing thread until the lease ends.
  [[nodiscard]] HttpClientPool& Clients() { return clients_; }

  // A local path held for one running transfer, given back when the claim ends.
  class PathClaim {
   public:
    PathClaim(PathClaim&& other) noexcept;
    PathClaim& operator=(PathClaim&&) = delete;
    PathClaim(const PathClaim&) = delete;
    ~PathClaim();
    // False when another running transfer already holds the path.
    [[nodiscard]] bool Held() const { return owner_ != nullptr; }

   private:
    friend class Downloader;
    PathClaim(Downloader* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    Downloader* owner_;
    std::string key_;
  };

  // Claims the path for the caller's transfer. Two spellings of one path (relative,
  // with "." or ".." steps) are the same path. Thread-safe.
  [[nodiscard]] PathClaim ClaimPath(const std::string& path);
  [[nodiscard]] bool PathBusy(const std::string& path) const;

 private:
  void ReleasePath(const std::string& key);

  HttpShare share_;
  HttpClientPool clients_{&share_};  // after the share, which must outlive its clients
  mutable std::mutex mutex_;
  std::set<std::string> busy_paths_;
};

}  // namespace glanoir
