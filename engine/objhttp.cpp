/*
 * Builds, moves, stops and destroys the nodes of the hunt tree, and numbers the disk folders of
 * its pages. The constructor hooks a new node into its parent's list and settles its folder
 * number; Make then asks the board for a tile. Clearing the tree destroys idle nodes at once,
 * while busy ones down to depth 3 are stopped and binned until PurgeBin finds them idle. Nodes,
 * bin and next_folder_number are shared without a lock here, so callers must hold the command
 * lock.
 */
#include "engine/objhttp.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/http.h"
#include "support/ansiext.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/filefailure.h"

namespace glanoir {

namespace {

// Numbers above this only make AllocateFolder print a console line; they are used all the same.
constexpr int32_t kFolderNumberWarning = 65000;

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

// ---- nodes ----

TObjHTTP::TObjHTTP(HuntTree& tree, TWinHTTP* self, TWinHTTP* parent, int32_t folder_number,
                   bool folder_as_stored, std::string link_text, bool is_page,
                   std::string thumbnail_url, std::string url)
    : base(self),
      Url(std::move(url)),
      ThumbnailUrl(std::move(thumbnail_url)),
      BinLink(self),
      tree_(&tree) {
  if (parent != nullptr) (void)parent->base.Append(&base);
  IsPage = is_page ? 1 : 0;
  LinkText = std::move(link_text);
  if (parent != nullptr) {
    Depth = parent->Depth + 1;
    // Only a page directly under the root has a folder number of its own; deeper nodes take their
    // parent's, whatever folder_number says. For such a page, 0 is kept by CreateStored but makes
    // Create allocate a folder.
    if (parent->Depth != 0) {
      FolderNumber = parent->FolderNumber;
    } else if (folder_number != 0 || folder_as_stored) {
      FolderNumber = folder_number;
    } else {
      tree.AllocateFolder();
      FolderNumber = tree.next_folder_number;
    }
    if (Depth == 1) {
      for (char& c : LinkText) {
        if (c == '\r' || c == '\n') c = ' ';
      }
    }
  }
  Colour = kStateNeutral;
}

TObjHTTP::~TObjHTTP() = default;

// Asking for the path also makes the folder, so a call may write to the disk and print a failure.
// NumberedFolder gives the path alone.
std::string TObjHTTP::FolderPath() const {
  std::string path = tree_->NumberedFolder(FolderNumber);
  // A failure shows in the file operations that follow. A hunt being read aside makes
  // its folders once it replaces the tree's.
  if (!tree_->Detached(*this)) (void)tree_->MakeNumberedFolder(path);
  return path;
}

// The prefix is joined before the cleaning, so its separators are replaced too: prefix "a/" and
// segment "b.jpg" give "a_b.jpg".
std::string TObjHTTP::LocalPath() const {
  return FolderPath() + "/" + SafeFileName(FilePrefix + LastPathSegment(Url));
}

TWinHTTP::TWinHTTP(HuntTree& tree, TWinHTTP* parent, int32_t folder_number,
                   bool folder_as_stored, std::string link_text, bool is_page,
                   std::string thumbnail_url, std::string url)
    : TObjHTTP(tree, this, parent, folder_number, folder_as_stored, std::move(link_text),
               is_page, std::move(thumbnail_url), std::move(url)) {}

TWinHTTP* TWinHTTP::Create(TWinHTTP& parent, int32_t folder_number, std::string link_text,
                           bool is_page, std::string thumbnail_url, std::string url) {
  return Make(parent, folder_number, false, std::move(link_text), is_page,
              std::move(thumbnail_url), std::move(url));
}

TWinHTTP* TWinHTTP::CreateStored(TWinHTTP& parent, int32_t folder_number, std::string link_text,
                                 bool is_page, std::string thumbnail_url, std::string url) {
  return Make(parent, folder_number, true, std::move(link_text), is_page,
              std::move(thumbnail_url), std::move(url));
}

void HuntTree::AssertLocked() const {
  assert(lock_->HeldByCurrentThread());
}

TWinHTTP* TWinHTTP::Make(TWinHTTP& parent, int32_t folder_number, bool folder_as_stored,
                         std::string link_text, bool is_page, std::string thumbnail_url,
                         std::string url) {
  parent.Tree().AssertLocked();
  // The parent's list takes ownership in the constructor.
  auto node = std::unique_ptr<TWinHTTP>(
      new TWinHTTP(parent.Tree(), &parent, folder_number, folder_as_stored, std::move(link_text),
                   is_page, std::move(thumbnail_url), std::move(url)));
  TWinHTTP* made = node.release();
  HuntTree& tree = made->Tree();
  // The board is called here, not in the constructor, so that it receives a complete TWinHTTP. A
  // detached page gets its tile later, in AdoptPages.
  if (made->Depth == 1 && tree.board != nullptr && !tree.Detached(*made)) {
    tree.board->TileMade(*made);
  }
  return made;
}

TWinHTTP::~TWinHTTP() {
  // Children go while this node is still linked to its parent, since each child climbs to the top
  // to learn whether it is detached.
  base.Clear();
  HuntTree& tree = Tree();
  BinLink.Unlink();
  // A node read aside is unknown to the board, and its folder number may be one that a
  // page of the tree uses: neither is touched.
  const bool detached = tree.Detached(*this);
  if (tree.detached_root_ == this) tree.detached_root_ = nullptr;
  if (detached) {
    base.Unlink();
    return;
  }
  if (tree.board != nullptr) tree.board->NodeGone(*this);
  // rmdir removes only an empty folder, so a page's stored files keep their folder on disk.
  if (Depth == 1) rmdir(tree.NumberedFolder(FolderNumber).c_str());
  base.Unlink();
}

// ---- colours, stop, state ----

void SetColourTree(TWinHTTP& node, uint32_t colour) {
  node.Colour = colour;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    SetColourTree(*child, colour);
  }
}

static void ReplaceColourTree(TWinHTTP& node, uint32_t from) {
  if (node.Colour == from) node.Colour = kStateNeutral;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    ReplaceColourTree(*child, from);
  }
}

void ClearRedTree(TWinHTTP& node) { ReplaceColourTree(node, kStateFailed); }
void ClearBlueTree(TWinHTTP& node) { ReplaceColourTree(node, kStateLoading); }

// A finished download record does not count as use, even before the board has collected it;
// PurgeBin tests for the record itself.
bool SubtreeInUse(const TWinHTTP& node) {
  if (node.BusyCount.load() != 0 || node.WalkCursor != 0) return true;
  if (node.Download != nullptr && !node.Download->Finished.load()) return true;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (SubtreeInUse(*child)) return true;
  }
  return false;
}

// Every child is visited even after one has reported a download, since each needs its own stop
// request and abort. Finished records count too, so true does not prove that a transfer was
// running.
bool Stop(TWinHTTP& node) {
  node.StopRequested = true;
  bool downloads = false;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (Stop(*child)) downloads = true;
  }
  if (node.Download != nullptr) {
    Abort(*node.Download);
    return true;
  }
  return downloads;
}

void DumpState(const TWinHTTP& node) {
  TConsole& console = MainConsole;
  console.Print(node.Download != nullptr ? "http1 existe\n" : "http1 absent\n");
  if (node.InBin) console.Print("dans corbeille\n");
  if (node.Thumbnail.Has()) console.Print("picture\n");
  if (node.ImageControl != nullptr) console.Print("image\n");
  if (node.Colour == kStateNeutral) console.Print("gris\n");
  if (node.Colour == kStateFailed) console.Print("rouge\n");
  if (node.Colour == kStateLoading) console.Print("bleue\n");
  if (node.ThumbnailUrl.empty()) console.Print("url miniature vide\n");
}

std::string SafeFileName(std::string_view name) {
  if (name.empty() || name == ".") return "_";
  if (name == "..") return "__";
  std::string safe(name);
  // Dots inside a longer name may stay once the separators are gone: "../x" becomes ".._x", a
  // single file name.
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return safe;
}

// ---- the engine-wide state ----

HuntTree::HuntTree(HuntSettings& settings, CommandLock& lock)
    : settings_(&settings), lock_(&lock) {}

HuntTree::~HuntTree() {
  // Nodes of the bin are nodes of the tree; destroying the root takes them all.
  root_.reset();
}

// Later calls return the same root. Having no parent, it keeps Depth and FolderNumber at 0 and
// allocates no folder.
TWinHTTP& HuntTree::MakeRoot() {
  if (root_ == nullptr) {
    root_.reset(new TWinHTTP(*this, nullptr, 0, false, std::string(), false, std::string(),
                             std::string()));
  }
  return *root_;
}

std::unique_ptr<TWinHTTP> HuntTree::MakeDetachedRoot() {
  assert(detached_root_ == nullptr);
  std::unique_ptr<TWinHTTP> detached(
      new TWinHTTP(*this, nullptr, 0, false, std::string(), false, std::string(), std::string()));
  detached_root_ = detached.get();
  return detached;
}

// The answer follows the current parent links, so it turns false once AdoptPages has moved a page
// under the real root; only then does FolderPath make the folder.
bool HuntTree::Detached(const TObjHTTP& node) const {
  if (detached_root_ == nullptr) return false;
  const TObjHTTP* top = &node;
  while (top->Parent() != nullptr) top = top->Parent();
  return top == detached_root_;
}

void HuntTree::AdoptPages(TWinHTTP& detached) {
  AssertLocked();
  assert(&detached == detached_root_);
  // The old pages must go first, because their destructors remove empty folders by number: if an
  // old and an adopted page both had number 5, clearing later could remove the 005 just made.
  ClearTree();
  TWinHTTP& root = MakeRoot();
  TWinHTTP* first = nullptr;
  while (TWinHTTP* page = detached.FirstChild()) {
    page->base.Unlink();
    if (!root.base.Append(&page->base)) {
      // Cannot happen for a free page: it would stay with what the caller destroys.
      (void)detached.base.Append(&page->base);
      break;
    }
    // Old pages still in use remain children of the root while binned, so the adopted pages may
    // not start at its first child. This marks where the layout begins.
    if (first == nullptr) first = page;
    if (page->ChildCount() != 0) (void)page->FolderPath();
    if (board != nullptr) board->TileMade(*page);
  }
  if (first != nullptr) (void)root.FolderPath();
  if (board != nullptr && first != nullptr) board->LayoutFrom(first);
}

// Pads to at least three digits: 7 gives "007" and 1000 gives "1000". The longest int32_t takes 11
// characters, so it fits the buffer.
std::string HuntTree::NumberedFolder(int32_t number) const {
  char name[16];
  std::snprintf(name, sizeof name, "%03d", number);
  return settings_->destination_folder + "/" + name;
}

// The number is not advanced after use; the folder made at the end is what pushes the next call
// further. With 000 and 001 on disk and the number at 0, this call ends at 2 and the next at 3.
void HuntTree::AllocateFolder() {
  std::string path = NumberedFolder(next_folder_number);
  while (Exists(path) && next_folder_number < INT32_MAX) {
    ++next_folder_number;
    path = NumberedFolder(next_folder_number);
  }
  if (next_folder_number < 0 || next_folder_number > kFolderNumberWarning) {
    MainConsole.Print("sous rep = %d\n", next_folder_number);
  }
  (void)MakeNumberedFolder(path);
}

bool HuntTree::MakeNumberedFolder(const std::string& path) const {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  int error_number = errno;
  const std::string& destination = settings_->destination_folder;
  // ENOENT means that a parent is missing, so the destination is built and the folder is tried
  // once more.
  if (error_number == ENOENT && !destination.empty()) {
    std::error_code made;
    std::filesystem::create_directories(destination, made);
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
      unusable_destination_.clear();
      return true;
    }
    // The reason why the destination could not be built says more than the second mkdir's error,
    // so it is preferred.
    error_number = made ? made.value() : errno;
  }
  if (destination != unusable_destination_) {
    unusable_destination_ = destination;
    const FileFailure why = FailureOfErrno(error_number);
    const std::string line =
        std::string(Tr("le dossier de rangement ", "the destination folder ")) + destination +
        Tr(" est inutilisable : ", " cannot be used: ") + FileFailureReason(why) + "\n";
    MainConsole.PrintColor(kColourRed, "%s", line.c_str());
    if (ui.destination_unusable) ui.destination_unusable(destination, FileFailureReason(why));
  }
  return false;
}

// The sibling is read before the node goes, as the layout restarts from it; after a last child it
// is null, which means from the top.
void HuntTree::Destroy(TWinHTTP* node) {
  TWinHTTP* next = node->NextSibling();
  std::unique_ptr<TWinHTTP> owned(node);
  owned.reset();
  if (board != nullptr) board->LayoutFrom(next);
}

void HuntTree::ClearChildren(TWinHTTP& node) {
  AssertLocked();
  for (TWinHTTP* child = node.FirstChild(); child != nullptr;) {
    TWinHTTP* next = child->NextSibling();
    if (!SubtreeInUse(*child)) {
      // Deleted here and not through Destroy, which would lay the board out again for each child;
      // one layout follows the loop.
      std::unique_ptr<TWinHTTP>(child).reset();
    } else if (child->Depth <= 3) {
      // MoveToBin stops the child too, but refuses one that is already binned, so that case needs
      // this call.
      Stop(*child);
      if (!child->InBin) MoveToBin(child);
    } else {
      // Too deep for the bin: what is idle below it goes, the rest stays, stopped.
      Stop(*child);
      ClearChildren(*child);
    }
    child = next;
  }
  if (board != nullptr) board->LayoutFrom(node.IsRoot() ? nullptr : &node);
}

void HuntTree::ClearTree() {
  if (root_ != nullptr) ClearChildren(*root_);
}

// Folders are offered for erasure only once the root has no children; pages binned while in use
// still count as children.
void HuntTree::EraseTreeOrFolders() {
  if (root_ != nullptr && root_->ChildCount() != 0) {
    ClearTree();
  } else {
    EraseAllFolders();
  }
}

void HuntTree::EraseAllFolders() {
  const std::string& destination = settings_->destination_folder;
  if (dialogs == nullptr ||
      !dialogs->Confirm(destination, Tr("Tout effacer?", "Delete all?"))) {
    return;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(destination.c_str()), closedir);
  if (dir != nullptr) {
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden entries
      struct stat info {};
      const std::string path = destination + "/" + name;
      // A link is never followed: only real folders of the destination are emptied.
      if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) folders.push_back(path);
    }
    for (const std::string& folder : folders) {
      std::unique_ptr<DIR, int (*)(DIR*)> inner(opendir(folder.c_str()), closedir);
      if (inner == nullptr) continue;
      while (dirent* entry = readdir(inner.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        // Links, sub-folders and hidden entries stay, and then the rmdir below fails and leaves
        // the folder in place.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
      }
      inner.reset();
      rmdir(folder.c_str());
    }
  }
  // Numbering restarts at 0 even if some folders could not be removed; AllocateFolder steps over
  // those still there.
  next_folder_number = 0;
}

// The node keeps its children and its place among its siblings; binning only adds the bin link and
// the flag, so a restore has no position to look up.
bool HuntTree::MoveToBin(TWinHTTP* node) {
  AssertLocked();
  if (node == nullptr || node->Depth < 1 || node->Depth > 3 || node->InBin) return false;
  Stop(*node);
  if (!bin_.Append(&node->BinLink)) MainConsole.Print("crash corbeille\n");
  node->InBin = 1;
  if (board != nullptr) {
    board->NodeBinned(*node);
    board->LayoutFrom(node);
  }
  return true;
}

// Goes on from this sibling up to the first one with children. A node that MoveToBin refuses does
// not end the run.
void HuntTree::BinChildlessRun(TWinHTTP* node) {
  while (node != nullptr && node->ChildCount() == 0) {
    TWinHTTP* next = node->NextSibling();
    MoveToBin(node);
    node = next;
  }
}

// Takes the node binned last. Its aborted downloads do not restart, and StopRequested stays set
// until something such as WalkMark clears it.
bool HuntTree::RestoreLastFromBin() {
  TWinHTTP* node = bin_.Last();
  if (node == nullptr) return false;
  node->BinLink.Unlink();
  node->InBin = 0;
  if (board != nullptr) board->LayoutFrom(node);
  return true;
}

// Whether `node` lies in the subtree of `ancestor` (itself included).
static bool InSubtree(const TWinHTTP* node, const TWinHTTP* ancestor) {
  for (; node != nullptr; node = node->Parent()) {
    if (node == ancestor) return true;
  }
  return false;
}

bool HuntTree::PurgeBin(size_t keep) {
  AssertLocked();
  size_t number = 0;
  for (TWinHTTP* entry = bin_.First(); entry != nullptr; ++number) {
    TWinHTTP* successor = entry->BinLink.Next();
    const bool old_enough = bin_.Count() >= number + keep;
    // The Download test also holds back an entry whose finished record is not collected yet, which
    // SubtreeInUse would let through.
    if (old_enough && entry->BusyCount.load() == 0 && entry->Download == nullptr &&
        !SubtreeInUse(*entry)) {
      // Binned nodes below this one go with it; the walk must not come back to them.
      while (successor != nullptr && InSubtree(successor, entry)) {
        successor = successor->BinLink.Next();
      }
      Destroy(entry);
    }
    entry = successor;
  }
  return bin_.Count() == 0;
}

}  // namespace glanoir
