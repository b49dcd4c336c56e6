// How the engine reaches the screen: small interfaces that the window program fills in
// with Qt, and that the headless tool and the tests fill in with plain implementations.
#pragma once

#include <functional>
#include <string>

namespace glanoir {

class TWinHTTP;

// The board of tiles. Every call is made on the thread that holds the command lock.
class BoardPort {
 public:
  virtual ~BoardPort() = default;
  // A page just made under the root gets its row tile.
  virtual void TileMade(TWinHTTP& node) = 0;
  // The node is being destroyed: its controls go, and no cursor may designate it.
  virtual void NodeGone(TWinHTTP& node) = 0;
  // The node went into the recycle bin: cursors move off it.
  virtual void NodeBinned(TWinHTTP& node) = 0;
  // Lays the board out again from this node on (null: from the top).
  virtual void LayoutFrom(TWinHTTP* node) = 0;
  // The node's thumbnail control goes (its picture is forgotten by the engine).
  virtual void DropImageControl(TWinHTTP& node) = 0;
  // A file prefix was given to a node of depth 2 or more: its label's hint changes
  // (see PrefixedHint).
  virtual void PrefixSet(TWinHTTP& node, const std::string& prefix) = 0;
};

// Message boxes and input boxes.
class DialogsPort {
 public:
  virtual ~DialogsPort() = default;
  // OK / Cancel question with a warning icon; true for OK.
  virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
};

// Hooks into the user interface's event loop.
struct UiHooks {
  // Lets the user interface process its pending events; empty when there is none.
  std::function<void()> process_pending_events;
  // True on the thread that owns the windows; empty: no such thread (headless).
  std::function<bool()> is_ui_thread;
  // On that thread: runs what other threads handed over to it (their console messages),
  // for waits that must not process every event. Empty: nothing to run.
  std::function<void()> run_hand_overs;
  // Any thread, under the command lock: a load failed; the line the console printed for
  // it ("cannot load URL: reason"), without its end of line. Empty: nobody listens.
  std::function<void(const std::string& line)> load_failed;
  // Any thread, under the command lock: a transfer for a node ended, the node's state and
  // tooltip already set. `reason` is empty on success, else the failure's reason as the
  // tooltip says it; `reported` says whether the failure was told (every one but a stop).
  // A page counts as loaded once its answer is known to be HTML. Empty: nobody listens.
  std::function<void(const std::string& address, const std::string& reason, bool reported)>
      transfer_ended;
  // Any thread, under the command lock: the destination folder cannot be made or written
  // in, and the console has just said so. At most once per command (see
  // HuntTree::NewCommand) and destination. Empty: nobody listens.
  std::function<void(const std::string& folder, const std::string& reason)> destination_unusable;

  void ProcessPendingEvents() const {
    if (process_pending_events) process_pending_events();
  }
  bool IsUiThread() const { return is_ui_thread && is_ui_thread(); }
};

}  // namespace glanoir
