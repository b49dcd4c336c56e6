// The download of one address into one local file: `Fetch` is the node's side (busy
// counts, state colours, the Download record), `Transfer` the network side. Callers hold
// the command lock; it is given up while the bytes travel and held again on return.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace glanoir {

class HuntTree;
class TWinHTTP;
struct Http;

// How long the user interface's thread waits for its transfer between two rounds of
// event processing.
inline constexpr std::chrono::milliseconds kTransferPumpSlice{50};

// Downloads the address into the file at local_path on behalf of the node, with the
// parent's Url as referrer. False at once, changing nothing, while the node still has a
// Download record; otherwise the record stays on the node (Finished set) for the board.
// The node's subtree ends green on success, red on failure.
[[nodiscard]] bool Fetch(TWinHTTP& node, const std::string& address, const std::string& local_path);

// The network side, on a fresh record. Success: the client got a complete 2xx response
// with at least one body byte, and the file took all of it. The file is created before
// the request and stays on disk whatever the outcome; a path that another running
// transfer writes fails at once without being opened. On the user interface's thread
// the request runs on a TThreadHttp while events are processed. The arguments are
// copied before the command lock is given up.
[[nodiscard]] bool Transfer(Http& record, HuntTree& tree, const std::string& address,
                            const std::string& referrer, std::atomic<bool>* stop_flag,
                            const std::string& local_path);

}  // namespace glanoir
