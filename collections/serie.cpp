#include "collections/serie.h"

#include <cerrno>

#include <limits>
#include <optional>

#include "collections/collection.h"
#include "collections/destruction.h"
#include "collections/fileactions.h"
#include "support/console.h"
#include "support/fileuti.h"

namespace glanoir {

namespace {

constexpr uint32_t kColourMoved = 0x0000FFFF;  // yellow: filed into a collection

std::string NumberText(int32_t number, int width) {
  std::string digits = std::to_string(number);
  if (width > 0 && digits.size() < static_cast<size_t>(width)) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return digits;
}

// The folder part of a path ("" without one).
std::string FolderOf(const std::string& path) {
  const size_t last = path.rfind('/');
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

}  // namespace

TSerie::TSerie(std::string sub_folder, std::string prefix)
    : SubFolder(std::move(sub_folder)), Prefix(std::move(prefix)) {}

TSerie::~TSerie() noexcept {
  AnnounceSetGoing(*this);
  // A search index keeps the sets it was made from to tell when it is stale.
  if (TCollec* collec = Collection(); collec != nullptr) collec->ForgetSearchIndex();
  // The items go while this set and its collection are whole, so that they can still
  // reach the collection's digest index.
  Clear();
}

void TSerie::Unlink() {
  if (TCollec* collec = Collection(); collec != nullptr) collec->ForgetSearchIndex();
  DblCollection2::Unlink();
}

TCollec* TSerie::Collection() const { return dynamic_cast<TCollec*>(Parent()); }

TSerieItem* TSerie::FirstItem() const { return static_cast<TSerieItem*>(First()); }

TSerieItem* TSerie::NextStored(const TSerieItem* item) {
  return static_cast<TSerieItem*>(item->Next());
}

bool ItemBefore(const TSerieItem& a, const TSerieItem& b) {
  if (a.Number != b.Number) return a.Number < b.Number;
  return a.FileName < b.FileName;  // char_traits<char> compares as unsigned bytes
}

std::string SetFolder(const TSerie& set) {
  const TCollec* collec = set.Collection();
  const std::string root = collec != nullptr ? collec->Root : std::string();
  return set.SubFolder.empty() ? root : root + "/" + set.SubFolder;
}

TSerieItem* NextItem(const TSerie& set, const TSerieItem* item) {
  TSerieItem* best = nullptr;
  for (TSerieItem* q = set.FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    if (item != nullptr && !ItemBefore(*item, *q)) continue;
    if (best == nullptr || ItemBefore(*q, *best)) best = q;
  }
  return best;
}

TSerieItem* PrevItem(const TSerie& set, const TSerieItem* item) {
  TSerieItem* best = nullptr;
  for (TSerieItem* q = set.FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    if (item != nullptr && !ItemBefore(*q, *item)) continue;
    if (best == nullptr || ItemBefore(*best, *q)) best = q;
  }
  return best;
}

TSerieItem* ItemAt(const TSerie& set, size_t k) {
  TSerieItem* item = NextItem(set, nullptr);
  for (size_t i = 0; i < k && item != nullptr; ++i) item = NextItem(set, item);
  return item;
}

int32_t MaxNumber(const TSerie& set) {
  int32_t best = 0;
  for (const TSerieItem* q = set.FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    if (q->Number > best) best = q->Number;
  }
  return best;
}

void DeleteSetFiles(const TSerie& set) {
  for (const TSerieItem* q = set.FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
    (void)DeleteItemFile(*q);
  }
}

int32_t MoveItem(TSerieItem& item, TSerie& target, int32_t number, int width) {
  const size_t dot = item.FileName.rfind('.');
  const std::string extension =
      dot == std::string::npos ? std::string() : item.FileName.substr(dot);
  const std::string source = ItemPath(item);
  TCollec* to = target.Collection();
  TCollec* from = item.Collection();
  const bool across = to != nullptr && to->Writable && to != from;
  std::string folder;
  if (to != nullptr && to->Writable) {
    folder = SetFolder(target);
  } else {
    const TSerie* own = item.Set();
    folder = own != nullptr ? SetFolder(*own) : std::string(".");
  }
  const std::string first = folder + "/" + target.Prefix + NumberText(number, width) + extension;
  // The name asked for is the file's own: nothing to rename.
  if (!across && first == source) return number;
  // The file must really be in its own collection, and the folder it goes to in the
  // collection that receives it: a set folder that is a link leading out of the root must
  // never carry files out, nor have its outside files renamed. The new name must stay in
  // that folder.
  const TCollec* receiver = to != nullptr && to->Writable ? to : from;
  const std::optional<std::string> from_root = RealRoot(from);
  const std::optional<std::string> receiver_root =
      receiver == from ? from_root : RealRoot(receiver);
  const bool plain_name =
      target.Prefix.find('/') == std::string::npos && extension.find('/') == std::string::npos;
  if (!InsideRoot(from_root, source) ||
      !InsideRoot(plain_name ? receiver_root : std::nullopt, folder, first)) {
    return -1;
  }
  if (across) {
    to->TreeValid = false;
    if (from != nullptr) from->TreeValid = false;
  }

  for (int64_t k = number; k >= 0 && k <= std::numeric_limits<int32_t>::max(); ++k) {
    const int32_t candidate_number = static_cast<int32_t>(k);
    std::string name = target.Prefix + NumberText(candidate_number, width) + extension;
    const std::string candidate = folder + "/" + name;
    if (candidate == source) return candidate_number;
    if (file_actions::EntryExists(candidate)) continue;
    if (!file_actions::Rename(source, candidate)) {
      if (errno == EEXIST) continue;  // taken meanwhile: the next number
      break;
    }
    file_actions::Tell(
        {FolderOf(source) == folder ? FileActionKind::kRename : FileActionKind::kMove, source,
         candidate});
    MainConsole.Print("%s%s->%s\n", file_actions::LogPrefix(), source.c_str(), candidate.c_str());
    item.Number = candidate_number;
    item.FileName = std::move(name);
    if (item.WebNode != nullptr) {
      if (from != nullptr && from->WebNodes != nullptr) {
        from->WebNodes->ShowFiled(*item.WebNode, kColourMoved, candidate);
      }
      item.WebNode = nullptr;
    }
    if (across) LeaveTree(item);
    return candidate_number;
  }
  MainConsole.PrintColor(kColourRed, Tr("Je ne peux renommer %s\n", "Can't rename %s\n"),
                         source.c_str());
  return -1;
}

}  // namespace glanoir
