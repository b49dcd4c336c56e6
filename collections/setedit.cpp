// Rebuilding, exploding, moving and deleting sets and images, files dropped on a set
// browser window, and the notification of replaced sets.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "collections/fileaccess.h"
#include "collections/setops.h"
#include "collections/setopsdetail.h"
#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {

using setops_detail::DigitCount;
using setops_detail::kMaxNumber;

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct ListedFile {
  std::string name;
  uint64_t size = 0;
};

bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && EqualsIgnoringCase(name.substr(0, prefix.size()), prefix);
}

// The regular files of `folder` (links to regular files included, links to folders never)
// that are not hidden and whose names start with `prefix` in any letter case, in byte
// order. The prefix is taken literally: "*" and "?" in it are plain characters here.
std::vector<ListedFile> FilesStartingWith(const std::string& folder, std::string_view prefix) {
  std::vector<ListedFile> files;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return files;
  while (const dirent* found = ::readdir(dir.get())) {
    std::string name = found->d_name;
    if (IsHiddenName(name) || !StartsWithIgnoringCase(name, prefix)) continue;
    const std::optional<uint64_t> size = RegularFileSize(folder + "/" + name);
    if (!size) continue;
    files.push_back(ListedFile{std::move(name), *size});
  }
  std::sort(files.begin(), files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  return files;
}

// Moves one item to the end of the target: MaxNumber + step, renamed then re-linked.
void AppendToSet(TSerieItem& item, TSerie& target, int32_t step) {
  const int64_t number = int64_t{MaxNumber(target)} + step;
  if (number > kMaxNumber) {
    setops_detail::ReportRenameFailure(ItemPath(item));
    return;
  }
  if (MoveItem(item, target, static_cast<int32_t>(number), DigitCount(number)) != -1) {
    setops_detail::MoveInto(item, target);
  }
}

std::vector<SetReplacedObserver*>& Observers() {
  static std::vector<SetReplacedObserver*> observers;
  return observers;
}

// The collection, sub-folder and prefix a destination path names; none when the path is
// in no collection or leaves its root.
struct Destination {
  TCollec* collec = nullptr;
  std::string sub_folder;
  std::string prefix;
};

std::optional<Destination> FindDestination(const std::string& path, MessageBoxPort* boxes) {
  const size_t last = path.find_last_of("/\\");
  const std::string folder = last == std::string::npos ? std::string() : path.substr(0, last);
  const std::string name = last == std::string::npos ? path : path.substr(last + 1);
  Destination destination;
  destination.collec = FindCollectionOfPath(folder);
  bool inside = destination.collec != nullptr;
  if (inside && folder.size() > destination.collec->Root.size()) {
    destination.sub_folder = folder.substr(destination.collec->Root.size() + 1);
    std::replace(destination.sub_folder.begin(), destination.sub_folder.end(), '\\', '/');
    // A "." or ".." segment would put files outside the collection's sets.
    const std::string wrapped = "/" + destination.sub_folder + "/";
    inside = wrapped.find("/../") == std::string::npos &&
             wrapped.find("/./") == std::string::npos && wrapped.find("//") == std::string::npos;
  }
  if (!inside) {
    const char* text = Tr("Collection non trouvée", "Collection not found");
    if (boxes != nullptr) {
      boxes->ShowError(text, "Stop");
    } else {
      MainConsole.PrintColor(kColourRed, "%s\n", text);
    }
    return std::nullopt;
  }
  destination.prefix = SplitFileName(name).prefix;
  return destination;
}

TSerie& DestinationSet(const Destination& destination) {
  TSerie* set = FindSet(*destination.collec, destination.sub_folder, destination.prefix);
  if (set != nullptr) return *set;
  MainConsole.Print("+%s\\%s\n", destination.sub_folder.c_str(), destination.prefix.c_str());
  return *destination.collec->Adopt(
      std::make_unique<TSerie>(destination.sub_folder, destination.prefix));
}

}  // namespace

void RebuildSet(TSerie& set) {
  set.Clear();
  TCollec* collec = set.Collection();
  for (const ListedFile& file : FilesStartingWith(SetFolder(set), set.Prefix)) {
    const SplitName split = SplitFileName(file.name);
    if (split.prefix != set.Prefix) continue;
    TSerieItem* item =
        set.Adopt(std::make_unique<TSerieItem>(file.name, ClampedSize(file.size), nullptr));
    item->Number = split.number;
    ComputeDigest(*item);
    if (collec != nullptr) {
      if (collec->SignatureSize != 0) EnsureSignature(*item);
      TreeInsert(*collec, *item);
    }
  }
}

std::string ExplodeLetters(uint32_t k) {
  std::string letters;
  do {
    letters.insert(letters.begin(), static_cast<char>('A' + k % 26));
    k /= 26;
  } while (k != 0);
  return letters;
}

void ExplodeSet(TSerie& set, const TSerieItem* after, int32_t step) {
  TCollec* collec = set.Collection();
  if (collec == nullptr || !IntervalAccepted(step)) return;
  if (after != nullptr && after->Set() != &set) return;
  const int width = DigitCount(step);
  uint32_t k = 0;
  TSerieItem* y = after != nullptr ? TSerie::NextStored(after) : set.FirstItem();
  while (y != nullptr) {
    TSerieItem* next = TSerie::NextStored(y);
    std::string prefix = set.Prefix + ExplodeLetters(k++);
    while (FindSet(*collec, set.SubFolder, prefix) != nullptr) {
      prefix = set.Prefix + ExplodeLetters(k++);
    }
    TSerie* fresh = collec->Adopt(std::make_unique<TSerie>(set.SubFolder, prefix));
    MainConsole.Print("+%s\\%s\n", set.SubFolder.c_str(), prefix.c_str());
    if (MoveItem(*y, *fresh, step, width) != -1) setops_detail::MoveInto(*y, *fresh);
    y = next;
  }
}

TCollec* MoveToDestination(const std::string& destination, TSerie& set, int32_t step,
                           MessageBoxPort* boxes) {
  if (!IntervalAccepted(step)) return nullptr;
  const std::optional<Destination> found = FindDestination(destination, boxes);
  if (!found) return nullptr;
  TSerie& target = DestinationSet(*found);
  if (&target == &set) return found->collec;
  (void)MergeSet(target, set, step);
  // A failed merge, or one into a collection that is not writable, leaves items in the
  // set: destroying it would drop their files from the index.
  if (set.Count() == 0) {
    NotifySetReplaced(set, &target);
    setops_detail::DestroySet(set);
  }
  return found->collec;
}

TCollec* MoveToDestination(const std::string& destination, const std::vector<TSerieItem*>& items,
                           int32_t step, MessageBoxPort* boxes) {
  if (!IntervalAccepted(step)) return nullptr;
  const std::optional<Destination> found = FindDestination(destination, boxes);
  if (!found) return nullptr;
  TSerie& target = DestinationSet(*found);
  for (TSerieItem* item : items) {
    if (item != nullptr) AppendToSet(*item, target, step);
  }
  return found->collec;
}

void DeleteSet(TSerie& set) {
  DeleteSetFiles(set);
  NotifySetReplaced(set, nullptr);
  setops_detail::DestroySet(set);
}

TSerieItem* DeleteImage(TSerieItem& item) {
  TSerie* set = item.Set();
  TSerieItem* neighbour = nullptr;
  if (set != nullptr) {
    neighbour = NextItem(*set, &item);
    if (neighbour == nullptr) neighbour = PrevItem(*set, &item);
  }
  (void)DeleteItemFile(item);
  (void)DblCollection2::Detach(&item);
  if (set != nullptr && neighbour == nullptr) setops_detail::DestroySet(*set);
  return neighbour;
}

void MergeDroppedFiles(const std::vector<std::string>& paths, TSerie& target, SetWindowMode mode,
                       SetWindowPort* source, int32_t step, SetWindowPort& receiver) {
  if (!IntervalAccepted(step)) return;
  for (const std::string& path : paths) {
    TSerieItem* x = FindItemByPath(path);
    if (x == nullptr) continue;
    if (mode == SetWindowMode::kWholeSets) {
      TSerie* dropped = x->Set();
      // The target itself is never merged away (and so never destroyed).
      if (dropped != nullptr && dropped != &target) {
        (void)MergeSet(target, *dropped, step);
        // Only a set that is gone is announced as replaced: a merge into a collection that
        // is not writable, or one that failed, leaves the set with items.
        if (dropped->Count() == 0) {
          NotifySetReplaced(*dropped, &target);
          setops_detail::DestroySet(*dropped);
        }
      }
    } else if (source != nullptr) {
      for (TSerieItem* y : source->ChosenItems()) {
        if (y != nullptr) AppendToSet(*y, target, step);
      }
    } else {
      AppendToSet(*x, target, step);
    }
    receiver.SaveCollection();
    receiver.ShowSet(target);
  }
}

void SubscribeSetReplaced(SetReplacedObserver& observer) {
  std::vector<SetReplacedObserver*>& observers = Observers();
  if (std::find(observers.begin(), observers.end(), &observer) == observers.end()) {
    observers.push_back(&observer);
  }
}

void UnsubscribeSetReplaced(SetReplacedObserver& observer) {
  std::vector<SetReplacedObserver*>& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), &observer), observers.end());
}

void NotifySetReplaced(TSerie& set, TSerie* replacement) {
  // A copy: an observer may unsubscribe during the call; one that went is not called.
  const std::vector<SetReplacedObserver*> snapshot = Observers();
  for (SetReplacedObserver* observer : snapshot) {
    const std::vector<SetReplacedObserver*>& now = Observers();
    if (std::find(now.begin(), now.end(), observer) == now.end()) continue;
    observer->SetReplaced(set, replacement);
  }
}

}  // namespace glanoir
