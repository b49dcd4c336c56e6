// The hunt tree: its nodes (`TObjHTTP` data and logic, `TWinHTTP` with the tile
// controls), and `HuntTree`, the engine-wide state that owns the root and the recycle
// bin. The tree has no lock of its own: whoever holds the command lock changes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "collections/ports.h"
#include "engine/colours.h"
#include "engine/huntsettings.h"
#include "engine/ports.h"
#include "engine/thumbnails.h"
#include "support/dblcollection.h"

namespace glanoir {

class CommandLock;
class Downloader;
class HuntTree;
struct Http;
struct BoardControl;  // a control of the board, known only to the board

class TObjHTTP {
 public:
  TObjHTTP(const TObjHTTP&) = delete;
  TObjHTTP& operator=(const TObjHTTP&) = delete;

  DblCollection<TWinHTTP> base;  // children, and the place among the parent's children
  std::string Url;
  std::string ThumbnailUrl;
  std::string PageText;
  std::string LinkText;
  std::string FilePrefix;
  BoardControl* ImageControl = nullptr;  // the tile's thumbnail control, owned by the board
  int32_t FolderNumber = 0;
  uint8_t IsPage = 0;
  std::atomic<int32_t> BusyCount{0};  // downloads running here or below
  int16_t WalkCursor = 0;             // -11 while a walk works on the node
  std::shared_ptr<Http> Download;     // until the board collects the finished record
  // Why its last load failed, in the user's language ("stopped" when it was stopped);
  // empty after a load that worked. Kept after the record goes, for the tile's tooltip.
  std::string FailureText;
  std::atomic<bool> StopRequested{false};
  DblCollection<TWinHTTP> BinLink;  // membership of the recycle bin
  int32_t Depth = 0;
  int32_t Top = 0, Left = 0, Height = 0, Width = 0;
  NodeThumbnail Thumbnail;  // the thumbnail picture, or none
  uint32_t Colour = kStateNeutral;
  uint8_t InBin = 0;
  uint8_t BinShown = 0;

  HuntTree& Tree() const { return *tree_; }
  TWinHTTP* Parent() const { return base.Parent(); }
  TWinHTTP* FirstChild() const { return base.First(); }
  TWinHTTP* NextSibling() const { return base.Next(); }
  size_t ChildCount() const { return base.Count(); }
  bool IsRoot() const { return Depth == 0; }

  // The node's sub-folder, made when it does not exist.
  std::string FolderPath() const;
  // The file that stores the node: FolderPath / (FilePrefix + file name of Url).
  std::string LocalPath() const;

 protected:
  TObjHTTP(HuntTree& tree, TWinHTTP* self, TWinHTTP* parent, int32_t folder_number,
           bool folder_as_stored, std::string link_text, bool is_page, std::string thumbnail_url,
           std::string url);
  ~TObjHTTP();

 private:
  HuntTree* tree_;
};

// A node with its tile. Every node that exists is one; its parent owns it.
class TWinHTTP : public TObjHTTP, public WebNode {
 public:
  // The node behind a handle that collections were given for it.
  static TWinHTTP& OfHandle(WebNode& handle) { return static_cast<TWinHTTP&>(handle); }

  // A new node appended as the parent's last child; the parent owns it. A page of the
  // root with folder number 0 gets a newly allocated folder.
  static TWinHTTP* Create(TWinHTTP& parent, int32_t folder_number, std::string link_text,
                          bool is_page, std::string thumbnail_url, std::string url);
  // The same for a node read from a hunt file: it keeps the folder number it was stored
  // with, 0 included, since its files are in that folder.
  static TWinHTTP* CreateStored(TWinHTTP& parent, int32_t folder_number, std::string link_text,
                                bool is_page, std::string thumbnail_url, std::string url);

  // Destroys the children first, then the tile; leaves the bin and the parent.
  ~TWinHTTP();

  BoardControl* Panel = nullptr;        // the row panel (the board panel for the root)
  BoardControl* Label = nullptr;        // the tile's caption
  BoardControl* ProgressBar = nullptr;  // shown while the node downloads
  BoardControl* ControlOwner = nullptr;

 private:
  friend class HuntTree;
  TWinHTTP(HuntTree& tree, TWinHTTP* parent, int32_t folder_number, bool folder_as_stored,
           std::string link_text, bool is_page, std::string thumbnail_url, std::string url);
  static TWinHTTP* Make(TWinHTTP& parent, int32_t folder_number, bool folder_as_stored,
                        std::string link_text, bool is_page, std::string thumbnail_url,
                        std::string url);
};

// The hourglass that marks a node while a walk works on it, for as long as the scope lasts.
// A walk also clears the node's stop request as it reaches it.
class WalkMark {
 public:
  static constexpr int16_t kHourglass = -11;

  explicit WalkMark(TWinHTTP& node, bool clear_stop = true) : node_(node) {
    if (clear_stop) node_.StopRequested = false;
    node_.WalkCursor = kHourglass;
  }
  ~WalkMark() { node_.WalkCursor = 0; }
  WalkMark(const WalkMark&) = delete;
  WalkMark& operator=(const WalkMark&) = delete;

 private:
  TWinHTTP& node_;
};

// Colours of a whole subtree: the node first, then each child subtree in order.
void SetColourTree(TWinHTTP& node, uint32_t colour);
void ClearRedTree(TWinHTTP& node);
void ClearBlueTree(TWinHTTP& node);

// True when a download, a running transfer or a walk still uses the node or a node
// below it: such a node must not be destroyed yet.
bool SubtreeInUse(const TWinHTTP& node);

// Sets StopRequested on the node and below and aborts their downloads. True when the
// node or a node below it has a download record.
bool Stop(TWinHTTP& node);

// Writes the node's state to the console, one line per fact.
void DumpState(const TWinHTTP& node);

// A local file name made from a prefix and an address's last segment, which can never
// leave its folder: separators and NUL become "_", and "", "." and ".." become "_",
// "_" and "__". Ordinary names are unchanged.
std::string SafeFileName(std::string_view name);

// The engine-wide state: settings, the root, the recycle bin, the folder numbering,
// and the ports to the user interface. Every change of the tree is made by the holder of
// its command lock, which the tree is given at construction and which outlives it.
class HuntTree {
 public:
  HuntTree(HuntSettings& settings, CommandLock& lock);
  ~HuntTree();
  HuntTree(const HuntTree&) = delete;
  HuntTree& operator=(const HuntTree&) = delete;

  HuntSettings& Settings() const { return *settings_; }
  CommandLock& Lock() const { return *lock_; }
  // The decoded thumbnails of every node, within one budget.
  const std::shared_ptr<ThumbnailCache>& Thumbnails() const { return thumbnails_; }
  // The root, made by the board's initialisation (MakeRoot) and kept until the end.
  TWinHTTP* Root() const { return root_.get(); }
  TWinHTTP& MakeRoot();
  // A second root, outside the tree: a hunt read from a file is built under it unseen by
  // the board and without touching the destination folder, and replaces the tree's pages
  // only once it is whole (AdoptPages); destroying it destroys what was built, leaving
  // the board and the folders alone. One at a time; it must go before the tree.
  [[nodiscard]] std::unique_ptr<TWinHTTP> MakeDetachedRoot();
  // True for the detached root and every node under it.
  [[nodiscard]] bool Detached(const TObjHTTP& node) const;
  // Under the lock: clears the tree (ClearTree), then moves the detached root's pages
  // under the root, each with its tile, and makes the folders a read of them would have
  // made (the root's and those of the pages that have children). The detached root is
  // left empty.
  void AdoptPages(TWinHTTP& detached);
  DblCollection<TWinHTTP>& Bin() { return bin_; }

  // Creates the next free numbered sub-folder; its number is left in NextFolderNumber.
  void AllocateFolder();
  // Path of the numbered sub-folder, without creating it.
  std::string NumberedFolder(int32_t number) const;
  // Makes a numbered sub-folder, and the destination folder with its missing parents
  // when it is not there yet (a fresh install has none). A destination that cannot be
  // made or written is said once per command on the console, in red, naming it, and to
  // ui.destination_unusable; false then.
  bool MakeNumberedFolder(const std::string& path) const;
  // Under the lock, as a command of the user starts: an unusable destination is said
  // again the next time it fails.
  void NewCommand() { unusable_destination_.clear(); }

  // Destroys every child of the node (what a re-analysis does). A child still in use (a
  // transfer, a walk) is stopped and put in the bin instead, and PurgeBin destroys it
  // once it is idle.
  void ClearChildren(TWinHTTP& node);
  // ClearChildren of the root.
  void ClearTree();
  void EraseTreeOrFolders();
  // After confirmation, empties and removes every sub-folder of the destination.
  void EraseAllFolders();

  bool MoveToBin(TWinHTTP* node);
  void BinChildlessRun(TWinHTTP* node);
  // In debug builds, stops the program when the tree has a command lock and the calling
  // thread does not hold it: every change of the tree is made under the lock. Called at
  // the top of the operations that change the tree.
  void AssertLocked() const;
  bool RestoreLastFromBin();
  // Destroys old idle bin entries, keeping `keep` of them; true when the bin is empty.
  bool PurgeBin(size_t keep);

  int32_t next_folder_number = 0;
  BoardPort* board = nullptr;
  DialogsPort* dialogs = nullptr;
  Downloader* downloader = nullptr;  // none: every transfer fails
  UiHooks ui;

 private:
  friend class TObjHTTP;
  friend class TWinHTTP;
  void Destroy(TWinHTTP* node);

  HuntSettings* settings_;
  // The destination last reported as unusable, so that each page does not say it again.
  mutable std::string unusable_destination_;
  CommandLock* lock_;  // never null
  // Before the root: nodes drop their entries as they go.
  std::shared_ptr<ThumbnailCache> thumbnails_ = std::make_shared<ThumbnailCache>();
  DblCollection<TWinHTTP> bin_;  // declared before the root: the root goes first
  std::unique_ptr<TWinHTTP> root_;
  const TWinHTTP* detached_root_ = nullptr;
};

}  // namespace glanoir
