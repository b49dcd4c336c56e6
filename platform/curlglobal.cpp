#include "platform/curlglobal.h"

#include <atomic>
#include <mutex>

#include <curl/curl.h>

namespace glanoir {
namespace {

// curl_global_init is not guaranteed thread-safe everywhere, so instances count under a
// lock and only the first and last touch libcurl.
std::mutex global_mutex;
int live_instances = 0;
std::atomic<bool> active{false};

}  // namespace

CurlGlobal::CurlGlobal() {
  std::lock_guard<std::mutex> hold(global_mutex);
  if (live_instances == 0 && curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
  ++live_instances;
  active.store(true, std::memory_order_release);
  ok_ = true;
}

CurlGlobal::~CurlGlobal() {
  if (!ok_) return;
  std::lock_guard<std::mutex> hold(global_mutex);
  if (--live_instances == 0) {
    active.store(false, std::memory_order_release);
    curl_global_cleanup();
  }
}

bool CurlGlobal::Active() { return active.load(std::memory_order_acquire); }

}  // namespace glanoir
