// Idle HTTP clients kept between transfers, so that a transfer run on a short-lived
// thread still finds its host's connection open. Thread-safe; a leased client belongs to
// the lease's thread until the lease ends.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/httpclient.h"

namespace glanoir {

class HttpShare;

class HttpClientPool {
 public:
  // Idle clients kept; a client given back beyond that is destroyed with its connections.
  static constexpr size_t kMaxIdle = 8;

  // Gives every client it makes the share, which must outlive the pool.
  explicit HttpClientPool(HttpShare* share = nullptr) : share_(share) { idle_.reserve(kMaxIdle); }
  HttpClientPool(const HttpClientPool&) = delete;
  HttpClientPool& operator=(const HttpClientPool&) = delete;

  // One client, for one thread, until the lease is destroyed. Leases must end before the pool.
  class Lease {
   public:
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();
    HttpClient& operator*() const { return *client_; }
    HttpClient* operator->() const { return client_.get(); }

   private:
    friend class HttpClientPool;
    Lease(HttpClientPool* pool, std::unique_ptr<HttpClient> client)
        : pool_(pool), client_(std::move(client)) {}
    HttpClientPool* pool_;
    std::unique_ptr<HttpClient> client_;
  };

  // The most recently returned idle client (its connections are the freshest), or a new one.
  [[nodiscard]] Lease Acquire();
  [[nodiscard]] size_t IdleCount() const;

 private:
  void GiveBack(std::unique_ptr<HttpClient> client);

  HttpShare* share_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<HttpClient>> idle_;
};

}  // namespace glanoir
