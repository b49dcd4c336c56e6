/*
 * Builds a libcurl share handle whose lock callbacks use a mutex array kept beside it in State.
 * Construction ends with either a fully configured handle or null, which Ready() reports.
 */
#include "platform/httpshare.h"

#include <array>
#include <mutex>

#include <curl/curl.h>

#include "platform/curlglobal.h"

namespace glanoir {

struct HttpShare::State {
  // One lock per kind of data, as libcurl asks; CURL_LOCK_DATA_SHARE guards the share itself.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CURLSH* share = nullptr;

  // Runs before the members are destroyed, so the mutexes still exist if the cleanup calls the
  // lock callbacks.
  ~State() {
    if (share != nullptr) curl_share_cleanup(share);
  }
};

namespace {

// The access mode is ignored: readers exclude each other too, as a plain mutex has no shared mode.
void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void UnlockShared(CURL*, curl_lock_data data, void* user) noexcept {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

bool Configure(CURLSH* share, void* locks) {
  return curl_share_setopt(share, CURLSHOPT_USERDATA, locks) == CURLSHE_OK &&
         curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShared) == CURLSHE_OK &&
         curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShared) == CURLSHE_OK &&
         curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
         curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
}

}  // namespace

HttpShare::HttpShare() : state_(std::make_unique<State>()) {
  if (!CurlGlobal::Active()) return;
  state_->share = curl_share_init();
  if (state_->share != nullptr && !Configure(state_->share, &state_->locks)) {
    curl_share_cleanup(state_->share);
    // Null keeps ~State from cleaning up the same handle twice, and makes Ready() false.
    state_->share = nullptr;
  }
}

HttpShare::~HttpShare() = default;

bool HttpShare::Ready() const { return state_->share != nullptr; }

void* HttpShare::Native() const { return state_->share; }

}  // namespace glanoir
