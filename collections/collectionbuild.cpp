/*
 * Scans a folder tree into an ordered list of candidate files and files them into a collection, or
 * drops stale entries and scans again. Build collects the candidates, then either hands them one
 * by one to AddFile or starts a DigestPipeline, whose workers read files in parallel while the
 * calling thread takes the results by index and passes them to FileItem. Only the calling thread
 * changes the collection; the workers share the candidate list, the root path and the result
 * slots, with one mutex guarding the counters and flags. Refresh removes entries first and then
 * goes through Build.
 */
#include "collections/collectionbuild.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "collections/fileaccess.h"
#include "collections/filing.h"
#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {

namespace {

// How many files the workers may run ahead of the filing: keeps memory flat on huge trees
// while every worker stays busy.
constexpr size_t kAheadPerWorker = 64;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Entry {
  std::string name;
  bool is_folder = false;  // a real folder, not a link to one
  bool is_file = false;    // a regular file, or a link to one
  uint64_t size = 0;
};

struct Candidate {
  std::string sub_folder;
  std::string name;
  int32_t size = 0;
  bool compute = true;  // false when AddFile is known to ignore it
};

// A folder that cannot be opened gives an empty list, just as an empty one does, so the scan goes
// on past it. The sort is needed because readdir promises no order.
std::vector<Entry> ListFolder(const std::string& base) {
  std::vector<Entry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(base.c_str()));
  if (!dir) return entries;
  while (const dirent* found = ::readdir(dir.get())) {
    std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    const std::string path = base + "/" + name;
    struct stat info {};
    // lstat looks at the link itself, so a link to a parent folder cannot send the scan round in a
    // loop. An entry that lstat cannot read keeps both flags false and ScanFolder passes over it.
    if (::lstat(path.c_str(), &info) == 0) {
      entry.is_folder = S_ISDIR(info.st_mode);
      if (!entry.is_folder) {
        const std::optional<uint64_t> size = RegularFileSize(path);
        entry.is_file = size.has_value();
        entry.size = size.value_or(0);
      }
    }
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// The pieces form the outer loop, so files come out grouped by piece and sorted by name within
// each: with a.jpg and b.png, the list ".png,.jpg" gives b.png first. A name that matches two
// pieces is listed twice.
void ScanFolder(const std::string& root, const std::string& sub_folder,
                const std::vector<std::string>& pieces, std::vector<Candidate>& out) {
  const std::string base = sub_folder.empty() ? root : root + "/" + sub_folder;
  const std::vector<Entry> entries = ListFolder(base);
  for (const std::string& piece : pieces) {
    for (const Entry& entry : entries) {
      if (!entry.is_file || IsHiddenName(entry.name) || !MatchesPiece(entry.name, piece)) continue;
      // Sizes are held in a signed 32-bit field: 3000000000 bytes become 2147483647 instead of
      // wrapping to a negative number.
      const auto size =
          static_cast<int32_t>(std::min<uint64_t>(entry.size, std::numeric_limits<int32_t>::max()));
      out.push_back(Candidate{sub_folder, entry.name, size, true});
    }
  }
  for (const Entry& entry : entries) {
    if (!entry.is_folder || entry.name == "_vti_cnf") continue;
    ScanFolder(root, sub_folder.empty() ? entry.name : sub_folder + "/" + entry.name, pieces, out);
  }
}

// The NUL separators keep the parts apart, so that "ab" + "c" and "a" + "bc" give different keys;
// no file name can hold a NUL. Only the prefix is compared without letter case.
std::string FilingKey(std::string_view sub_folder, std::string_view prefix, std::string_view name) {
  std::string key(sub_folder);
  key += '\0';
  key += AsciiLowerCopy(prefix);
  key += '\0';
  key += name;
  return key;
}

// Marks the candidates that AddFile will ignore (a name their set already holds), so that
// no worker reads them: a refresh then reads only the new files.
void MarkKnown(const TCollec& collec, std::vector<Candidate>& candidates) {
  std::unordered_set<std::string> known;
  for (const TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    // AddFile looks into the first matching set only.
    if (FindSet(collec, s->SubFolder, s->Prefix) != s) continue;
    for (const TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      known.insert(FilingKey(s->SubFolder, s->Prefix, q->FileName));
    }
  }
  for (Candidate& candidate : candidates) {
    const std::string key =
        FilingKey(candidate.sub_folder, SplitFileName(candidate.name).prefix, candidate.name);
    // insert fails for a name already in a set and also for a second candidate with the same key,
    // so a file listed under two pieces is read once.
    candidate.compute = known.insert(key).second;
  }
}

// Workers take the files in order and run at most a window ahead of the filing.
class DigestPipeline {
 public:
  // Keeps references to `root` and `candidates`: both must outlive the pipeline and stay unchanged
  // while it runs. Four workers give a window of 64 * 4 = 256 files.
  DigestPipeline(const std::string& root, const std::vector<Candidate>& candidates, bool signatures,
                 unsigned workers)
      : root_(root),
        candidates_(candidates),
        signatures_(signatures),
        results_(candidates.size()),
        ready_(candidates.size(), 0),
        window_(kAheadPerWorker * workers) {
    // A system that refuses more threads leaves fewer workers; with none there is nothing
    // to wait for and the refusal goes on to the caller.
    try {
      // Threads start in the body, once the mutex, the slots and the counters they use are built.
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
    }
  }
  // Also runs when the filing leaves early by an exception. A worker in the middle of a file
  // finishes it before the join.
  ~DigestPipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }
  DigestPipeline(const DigestPipeline&) = delete;
  DigestPipeline& operator=(const DigestPipeline&) = delete;

  // The result of file i, once computed; the filing takes them in order. What a worker
  // threw (std::bad_alloc on a huge picture) is thrown here instead.
  PrecomputedFile Take(size_t i) {
    std::unique_lock lock(mutex_);
    // A failure wins over a ready result, so files computed but not yet taken are given up.
    changed_.wait(lock, [&] { return ready_[i] != 0 || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    // Moves the window on. Indexes must be taken from 0 upwards, once each: asking first for one
    // beyond the window would wait for a file that no worker may start.
    filed_ = i + 1;
    lock.unlock();
    changed_.notify_all();
    // Moved without the lock: ready_[i] was seen set under the mutex, and no worker touches that
    // slot afterwards.
    return std::move(results_[i]);
  }

 private:
  // Claims an index under the lock, reads the file without it, then publishes under the lock
  // again, so slow disk reads run side by side.
  void Work() {
    for (;;) {
      size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        // With filed_ at 10 and a window of 256, indexes up to 265 may be claimed. The end-of-list
        // test lets idle workers leave instead of waiting.
        changed_.wait(
            lock, [&] { return stop_ || next_ >= candidates_.size() || next_ < filed_ + window_; });
        if (stop_ || next_ >= candidates_.size()) return;
        i = next_++;
      }
      PrecomputedFile result;
      const Candidate& candidate = candidates_[i];
      // An exception must not leave the thread (that ends the process): the filing
      // throws it, and the other workers stop.
      try {
        // A skipped candidate still publishes an empty result, because Take waits on every index.
        if (candidate.compute) {
          const std::string folder =
              candidate.sub_folder.empty() ? root_ : root_ + "/" + candidate.sub_folder;
          const std::string path = folder + "/" + candidate.name;
          result.digest = DigestFile(path);
          if (signatures_) result.signature = ItemSignatureOf(path);
        }
      } catch (...) {
        {
          std::lock_guard lock(mutex_);
          if (!failure_) failure_ = std::current_exception();
          stop_ = true;
        }
        changed_.notify_all();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        results_[i] = std::move(result);
        ready_[i] = 1;
      }
      // Workers and the filing thread wait on the same condition, so waking a single waiter could
      // miss the one that can go on.
      changed_.notify_all();
    }
  }

  const std::string& root_;
  const std::vector<Candidate>& candidates_;
  const bool signatures_;
  std::vector<PrecomputedFile> results_;
  std::vector<char> ready_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;
  size_t filed_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace

// ".jpg,.jpeg," gives ".jpg" and ".jpeg"; ".jpg,,.png" stops at the empty piece and gives ".jpg"
// alone; a leading comma gives no pieces, so nothing matches.
std::vector<std::string> ExtensionPieces(std::string_view list) {
  std::string rest(list.empty() ? std::string_view(".*") : list);
  std::vector<std::string> pieces;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    if (comma == 0) break;
    if (comma == std::string::npos) {
      pieces.push_back(rest);
      break;
    }
    pieces.push_back(rest.substr(0, comma));
    // The cut applies after each comma, so the first piece is never shortened, while a piece that
    // straddles the limit is.
    rest = rest.substr(comma + 1, kMaxExtensionListRest);
  }
  return pieces;
}

bool MatchesPiece(std::string_view name, std::string_view piece) {
  if (piece == ".*") return true;
  // "*" + piece, matched with the usual backtracking on the last star.
  const std::string pattern = "*" + std::string(piece);
  size_t n = 0, p = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      // Lets the last star swallow one more character and tries again. For "a.jp.jpg" and ".jpg",
      // the try at index 1 fails on "." against "g"; later tries reach index 4, where ".jpg" fits
      // to the end.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void Build(TCollec& collec, const std::string& root, std::string_view extensions, unsigned workers,
           ProgressPort* progress) {
  MainConsole.Print(Tr("Construction %s\n", "Build %s\n"), root.c_str());
  // `root` may be collec.Root itself, as it is from Refresh, so the trimming works on a copy. A
  // lone "/" is kept.
  std::string trimmed = root;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  collec.Root = trimmed;

  std::vector<Candidate> candidates;
  ScanFolder(collec.Root, "", ExtensionPieces(extensions), candidates);
  // hardware_concurrency may return 0 when the count is unknown; that becomes one worker.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  if (progress != nullptr) progress->SetMaximum(static_cast<int>(candidates.size()));
  if (workers <= 1) {
    for (const Candidate& c : candidates) {
      (void)AddFile(collec, c.sub_folder, c.name, c.size, nullptr);
      if (progress != nullptr) progress->Advance();
    }
  } else {
    // Must come before the pipeline starts, since workers read `compute` without a lock.
    MarkKnown(collec, candidates);
    DigestPipeline pipeline(collec.Root, candidates, collec.SignatureSize != 0, workers);
    for (size_t i = 0; i < candidates.size(); ++i) {
      PrecomputedFile result = pipeline.Take(i);
      const Candidate& c = candidates[i];
      (void)FileItem(collec, c.sub_folder, c.name, c.size, nullptr, c.compute ? &result : nullptr);
      if (progress != nullptr) progress->Advance();
    }
  }
  ComputeWritable(collec);
  MainConsole.Print(Tr("Fin de construction %s\n", "End of build %s\n"), collec.Root.c_str());
}

void Refresh(TCollec& collec, std::string_view extensions, unsigned workers) {
  for (TSerie* s = collec.FirstSet(); s != nullptr;) {
    TSerie* next_set = TCollec::NextStored(s);
    for (TSerieItem* q = s->FirstItem(); q != nullptr;) {
      // Read before Detach, after which q can no longer lead to its neighbour.
      TSerieItem* next_item = TSerie::NextStored(q);
      const std::string path = ItemPath(*q);
      const std::optional<uint64_t> size = RegularFileSize(path);
      // An item read from a version 1 index has size 0, so it stays only if its file is empty;
      // otherwise it is dropped and left for Build to file afresh.
      const bool keep = size.has_value() && !IsHiddenName(q->FileName) &&
                        *size == static_cast<uint64_t>(std::max(q->FileSize, 0));
      if (!keep) {
        MainConsole.Print("-%s\n", path.c_str());
        (void)DblCollection2::Detach(q);
      }
      q = next_item;
    }
    if (s->Count() == 0) {
      MainConsole.Print("-%s\n", SetFolder(*s).c_str());
      (void)DblCollection2::Detach(s);
    }
    s = next_set;
  }
  // Done after the removals and before Build, so that filing starts from an index of the remaining
  // items only.
  RebuildTree(collec);
  Build(collec, collec.Root, extensions, workers);
}

}  // namespace glanoir
