/*
 * Lends clients out and takes them back through the lease's destructor, with one mutex guarding
 * the idle list, which works as a stack.
 */
#include "platform/httpclientpool.h"

namespace glanoir {

HttpClientPool::Lease::~Lease() {
  // A moved-from lease holds no client and gives nothing back.
  if (client_) pool_->GiveBack(std::move(client_));
}

HttpClientPool::Lease HttpClientPool::Acquire() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<HttpClient> client = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(client));
    }
  }
  // Making a handle takes no lock: other threads keep leasing meanwhile.
  return Lease(this, std::make_unique<HttpClient>(share_));
}

size_t HttpClientPool::IdleCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return idle_.size();
}

void HttpClientPool::GiveBack(std::unique_ptr<HttpClient> client) {
  if (!client->Ready()) return;
  // Declared before the lock, so it is destroyed after the unlock and other threads need not wait
  // for that.
  std::unique_ptr<HttpClient> surplus;
  std::lock_guard<std::mutex> hold(mutex_);
  if (idle_.size() < kMaxIdle) {
    idle_.push_back(std::move(client));
  } else {
    surplus = std::move(client);
  }
}

}  // namespace glanoir
