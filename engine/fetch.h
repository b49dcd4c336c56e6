// The download of one address into one local file: `Fetch` is the node's side (busy
// counts, state colours, the Download record), `Transfer` the network side. Callers hold
// the command lock; it is given up while the bytes travel and held again on return.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "engine/ports.h"
#include "engine/transferfailure.h"

namespace glanoir {

class HuntTree;
class TWinHTTP;
struct Http;

// How long the user interface's thread waits for its transfer between two rounds of
// event processing.
inline constexpr std::chrono::milliseconds kTransferPumpSlice{50};
// How long a transfer may take to reach its server.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// The ending of the file a transfer writes until it has succeeded.
inline constexpr const char* kPartialSuffix = ".part";

// Downloads the address into the file at local_path on behalf of the node, with the
// parent's Url as referrer and the limits of the kind. False at once, changing nothing,
// while the node still has a Download record; otherwise the record stays on the node
// (Finished set, the reason of a failure in it) for the board. The node's subtree ends
// green on success, red on failure; a failure that was not a stop is printed in red
// with its reason, once.
[[nodiscard]] bool Fetch(TWinHTTP& node, const std::string& address, const std::string& local_path,
                         TransferKind kind = TransferKind::kPicture);

// What a failed load of the node leaves for the user, from the failure on its Download
// record: the node's FailureText (its tile's tooltip: the reason, or "arrêté" after a
// stop) and, unless it was a stop, the red line "chargement impossible de URL : raison",
// also handed (without its end of line) to the user interface's `load_failed`.
void RecordFailedLoad(TWinHTTP& node, const std::string& address, TransferKind kind);

// Tells the user interface's `transfer_ended` how the node's last transfer of `address`
// ended, from its Download record (no record or no failure in it: a success). Fetch calls
// it for every transfer but a page's that succeeded, which LoadPage tells once it has
// checked the answer.
void RecordTransferEnded(const TWinHTTP& node, const std::string& address);

// The network side, on a fresh record. Success: the client got a complete 2xx response
// with at least one body byte, and the file took all of it. The bytes go to
// local_path + kPartialSuffix, renamed to local_path only on success and removed
// otherwise, so that a failed, stopped or cut transfer never leaves a file that looks
// complete (an earlier file under local_path stays as it was). A path that another
// running transfer writes fails at once without being opened. The size cap and the idle
// time-out of the kind come from the settings. On the user interface's thread the
// request runs on a TThreadHttp while events are processed. The arguments are copied
// before the command lock is given up.
[[nodiscard]] bool Transfer(Http& record, HuntTree& tree, const std::string& address,
                            const std::string& referrer, std::atomic<bool>* stop_flag,
                            const std::string& local_path,
                            TransferKind kind = TransferKind::kPicture);

}  // namespace glanoir
