#include "engine/fetch.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/downloader.h"
#include "engine/http.h"
#include "engine/huntsettings.h"
#include "engine/objhttp.h"
#include "platform/httpclient.h"
#include "platform/httpfilesink.h"
#include "platform/httprequest.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/lockhandover.h"

namespace glanoir {
namespace {

// An empty demonstration prefix names no site; it must not send every address away.
std::string EffectiveAddress(const HuntSettings& settings, const std::string& address) {
  const std::string& prefix = settings.demo_site_prefix;
  if (settings.anonymous && !prefix.empty() && address.compare(0, prefix.size(), prefix) == 0) {
    return settings.anonymiser_prefix + address;
  }
  return address;
}

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

uint64_t SizeCap(const HuntSettings& settings, TransferKind kind) {
  const int megabytes =
      kind == TransferKind::kPage ? settings.max_page_mb : settings.max_picture_mb;
  return megabytes > 0 ? static_cast<uint64_t>(megabytes) * kMegabyte : 0;
}

int IdleSeconds(const HuntSettings& settings, TransferKind kind) {
  const int seconds =
      kind == TransferKind::kPage ? settings.page_timeout_seconds : settings.image_timeout_seconds;
  return seconds > 0 ? seconds : 0;
}

HttpRequest MakeRequest(const HuntSettings& settings, const std::string& url,
                        const std::string& referrer, TransferKind kind) {
  HttpRequest request;
  request.max_body = SizeCap(settings, kind);
  request.idle_timeout = std::chrono::seconds(IdleSeconds(settings, kind));
  request.connect_timeout = kConnectTimeout;
  request.url = url;
  request.referrer = referrer;
  request.user_agent = settings.user_agent.empty() ? DefaultUserAgent() : settings.user_agent;
  request.follow_redirects = settings.follow_redirections;
  if (!settings.proxy_server.empty()) {
    request.proxy = {settings.proxy_server, settings.proxy_port, settings.proxy_user,
                     settings.proxy_password};
  }
  return request;
}

int64_t Count(uint64_t bytes) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return static_cast<int64_t>(bytes < kMax ? bytes : kMax);
}

bool StopAsked(const Http& record) { return record.StopFlag != nullptr && record.StopFlag->load(); }

// Runs on the transferring thread; it only touches the record's atomics.
HttpProgress Progress(Http& record) {
  return [&record](uint64_t received, uint64_t announced) {
    record.Received = Count(received);
    record.Expected = Count(announced);
    if (StopAsked(record)) record.Disconnect = true;
  };
}

// Counts one running download on the node and on every ancestor for as long as it lives.
class BusyMark {
 public:
  explicit BusyMark(TWinHTTP& node) : node_(node) {
    for (TWinHTTP* at = &node_; at != nullptr; at = at->Parent()) ++at->BusyCount;
  }
  ~BusyMark() {
    for (TWinHTTP* at = &node_; at != nullptr; at = at->Parent()) --at->BusyCount;
  }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  TWinHTTP& node_;
};

TransferFailure LocalFileFailure(int error_number, std::string text) {
  TransferFailure failure;
  failure.kind = FailureKind::kLocalFile;
  failure.error_number = error_number;
  failure.text = std::move(text);
  return failure;
}

TransferFailure NetworkFailure(const HttpResult& result, const HttpRequest& request,
                               const HttpFileSink& file) {
  if (result.outcome == HttpOutcome::SinkFailed)
    return LocalFileFailure(file.ErrorNumber(), file.Error());
  TransferFailure failure;
  failure.kind =
      result.outcome == HttpOutcome::Aborted ? FailureKind::kStopped : FailureKind::kNetwork;
  failure.outcome = result.outcome;
  failure.status = result.status;
  failure.text = result.error;
  failure.limit_bytes = request.max_body;
  failure.idle_seconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(request.idle_timeout).count());
  return failure;
}

// The request itself, with the command lock given up. True when the response was
// complete, carried at least one byte, the file took all of it and is in place.
bool Download(Downloader& downloader, const HttpRequest& request, const std::string& path,
              Http& record, const UiHooks& ui) {
  // A second writer would truncate the first one's file under it. The partial file is
  // claimed too: a picture may be named like another one's partial file.
  const std::string partial = path + kPartialSuffix;
  const Downloader::PathClaim claim = downloader.ClaimPath(path);
  const Downloader::PathClaim partial_claim = downloader.ClaimPath(partial);
  if (!claim.Held() || !partial_claim.Held()) {
    record.Failure.kind = FailureKind::kPathBusy;
    record.Failed = true;
    return false;
  }
  HttpFileSink file(partial);
  if (!file.IsOpen()) {
    record.Failure = LocalFileFailure(file.ErrorNumber(), file.Error());
    record.Failed = true;
    return false;
  }
  HttpResult result;
  const auto run = [&downloader, &request, &file, &record, &result] {
    const HttpClientPool::Lease client = downloader.Clients().Acquire();
    result = client->Get(request, file.AsSink(), Progress(record), &record.Disconnect);
  };
  if (ui.IsUiThread()) {
    TThreadHttp worker(record, run);
    while (!worker.WaitFor(kTransferPumpSlice)) {
      // The progress callback only runs when bytes move; a stalled server must stop too.
      if (StopAsked(record)) record.Disconnect = true;
      ui.ProcessPendingEvents();
    }
  } else {
    run();
  }
  const bool closed = file.Close();
  record.ContentType = result.content_type;
  record.Received = Count(result.received);
  if (result.Succeeded() && result.announced) record.Expected = Count(*result.announced);
  bool placed = false;
  if (!result.Succeeded()) {
    record.Failure = NetworkFailure(result, request, file);
  } else if (!closed) {
    record.Failure = LocalFileFailure(file.ErrorNumber(), file.Error());
  } else if (result.received == 0) {
    record.Failure.kind = FailureKind::kEmptyBody;
  } else if (std::rename(partial.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    record.Failure = LocalFileFailure(error_number, "cannot rename " + partial);
  } else {
    placed = true;
  }
  if (!placed) {
    std::remove(partial.c_str());
    if (!result.Succeeded() || !closed) record.Failed = true;
  }
  return placed;
}

}  // namespace

bool Transfer(Http& record, HuntTree& tree, const std::string& address, const std::string& referrer,
              std::atomic<bool>* stop_flag, const std::string& local_path, TransferKind kind) {
  record.StopFlag = stop_flag;
  if (stop_flag != nullptr) *stop_flag = false;
  record.Finished = false;
  record.Received = 0;
  record.Expected = 0;
  record.Failure = {};
  bool succeeded = false;
  try {
    // Everything the request needs is copied now: once the lock is given up, commands
    // may change the node, its strings and the settings.
    const HuntSettings& settings = tree.Settings();
    record.EffectiveUrl = EffectiveAddress(settings, address);
    Downloader* downloader = settings.use_client ? tree.downloader : nullptr;
    std::optional<HttpRequest> request;
    if (downloader != nullptr) request = MakeRequest(settings, record.EffectiveUrl, referrer, kind);
    if (!request) record.Failure.kind = FailureKind::kNoClient;
    const std::string path = local_path;  // NOLINT(performance-unnecessary-copy-initialization)
    const UiHooks ui = tree.ui;
    record.Failed = false;
    {
      // Every hold of this thread goes, so that nested commands on the window's thread
      // let the workers run too; taking it back there keeps hand-overs flowing.
      const LockGiveUpAll unlocked(&tree.Lock(), ui.IsUiThread() ? ui.run_hand_overs : nullptr);
      if (request) succeeded = Download(*downloader, *request, path, record, ui);
    }
    // An Abort may come after the last byte; it still wins.
    if (succeeded && record.Failed) {
      succeeded = false;
      record.Failure = {};
      record.Failure.kind = FailureKind::kStopped;
    }
  } catch (const std::exception& error) {
    record.Failed = true;
    record.Failure = {};
    record.Failure.text = error.what();
    succeeded = false;
  } catch (...) {
    record.Failed = true;
    succeeded = false;
  }
  // Whatever ended it without saying why (a worker gone wrong, an Abort before the
  // request) is reported as what the flags say.
  if (!succeeded && record.Failure.kind == FailureKind::kNone) {
    record.Failure.kind =
        StopAsked(record) || record.Disconnect ? FailureKind::kStopped : FailureKind::kNetwork;
    record.Failure.outcome = HttpOutcome::Other;
  }
  record.Succeeded = succeeded;
  record.Finished = true;
  return succeeded;
}

void RecordFailedLoad(TWinHTTP& node, const std::string& address, TransferKind kind) {
  node.FailureText.clear();
  if (node.Download == nullptr || node.Download->Failure.kind == FailureKind::kNone) return;
  const TransferFailure& failure = node.Download->Failure;
  node.FailureText = FailureReason(failure, kind);
  if (!IsReported(failure)) return;
  const std::string line = std::string(Tr("chargement impossible de ", "cannot load ")) + address +
                           Tr(" : ", ": ") + node.FailureText;
  MainConsole.PrintColor(kColourRed, "%s\n", line.c_str());
  if (const UiHooks& ui = node.Tree().ui; ui.load_failed) ui.load_failed(line);
}

void RecordTransferEnded(const TWinHTTP& node, const std::string& address) {
  const UiHooks& ui = node.Tree().ui;
  if (!ui.transfer_ended) return;
  const bool failed = node.Download != nullptr && node.Download->Failure.kind != FailureKind::kNone;
  ui.transfer_ended(address, failed ? node.FailureText : std::string(),
                    failed && IsReported(node.Download->Failure));
}

bool Fetch(TWinHTTP& node, const std::string& address, const std::string& local_path,
           TransferKind kind) {
  node.Tree().AssertLocked();
  if (node.Download != nullptr) return false;
  node.StopRequested = false;
  if (node.Download != nullptr) return false;
  bool result = false;
  try {
    const BusyMark busy(node);
    SetColourTree(node, kStateLoading);
    auto record = std::make_shared<Http>();
    node.Download = record;
    if (const TWinHTTP* parent = node.Parent(); parent != nullptr) {
      result = Transfer(*record, node.Tree(), address, parent->Url, &node.StopRequested, local_path,
                        kind);
    }
  } catch (...) {
    result = false;
  }
  SetColourTree(node, result ? kStateLoaded : kStateFailed);
  if (result) {
    node.FailureText.clear();
  } else {
    RecordFailedLoad(node, address, kind);
  }
  // A page is told once its answer is known to be HTML (LoadPage).
  if (!result || kind != TransferKind::kPage) RecordTransferEnded(node, address);
  return result;
}

}  // namespace glanoir
