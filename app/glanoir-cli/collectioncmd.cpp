// glanoir-cli collection: builds, shows, refreshes and searches collections through their
// index files. Each sub-command reads the index it is given into a fresh TCollec, works
// on it and writes it back only when it changed something.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntrun.h"
#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/ports.h"
#include "collections/setops.h"
#include "collections/similarsearch.h"
#include "engine/huntcollection.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "platform/systemerror.h"
#include "similarity/preparedsignature.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/tsv.h"

namespace glanoir::cli {

namespace {

constexpr const char* kDefaultExtensions = ".jpg,.jpeg,";
constexpr double kDefaultPairsThreshold = 0.9;
// Bytes of pair lines gathered before each write.
constexpr size_t kPairsOutputBlock = size_t{1} << 16;

const char* const kBuildUsage =
    "glanoir-cli collection build ROOT INDEX [--extensions LIST] [--signatures]\n"
    "  Builds a collection of the files under the folder ROOT whose names end as LIST says\n"
    "  (default \".jpg,.jpeg,\"), with signatures for similarity searches when asked, and\n"
    "  writes its index file INDEX. Prints nothing on standard output.\n"
    "  Exit status: 0 written, 1 ROOT is not a folder or INDEX could not be written, 2 usage.\n";

const char* const kShowUsage =
    "glanoir-cli collection show INDEX\n"
    "  Prints what an index file holds: version, signatures (0 or 10), root, writable (0 or 1)\n"
    "  as name TAB value, then every set in stored order as\n"
    "  set TAB sub-folder TAB prefix TAB item count, each followed by its items as\n"
    "  item TAB file name TAB number TAB file size TAB digest (40 hex) TAB in tree (0 or 1)\n"
    "  TAB signature (600 hex, or empty).\n"
    "  Exit status: 0 read whole, 1 unreadable or damaged (what was read is printed), 2 usage.\n";

const char* const kRefreshUsage =
    "glanoir-cli collection refresh INDEX [--extensions LIST]\n"
    "  Drops the items whose files vanished or changed size, files the new ones (default\n"
    "  extensions \".jpg,.jpeg,\") and writes the index back.\n"
    "  Exit status: 0 written, 1 INDEX unreadable or damaged (left as it was), its root is\n"
    "  not a folder (nothing dropped) or the index could not be written, 2 usage.\n";

const char* const kSignaturesUsage =
    "glanoir-cli collection signatures INDEX [--drop]\n"
    "  Computes the missing signatures and writes the index with them; with --drop writes\n"
    "  it without signatures.\n"
    "  Exit status: 0 written, 1 INDEX unreadable or damaged (left as it was) or the index\n"
    "  could not be written, 2 usage.\n";

const char* const kRenumberUsage =
    "glanoir-cli collection renumber INDEX [--interval N]\n"
    "  Renumbers every set of the collection with the interval (default 10) and writes\n"
    "  the index. Exit 1 when the index cannot be read or written or a file cannot be renamed.\n"
    "  A file outside the collection's root (reached through a link) is never renamed.\n";

const char* const kVerifyUsage =
    "glanoir-cli collection verify INDEX [--reference INDEX2] [--threshold PCT] [--interval N]\n"
    "  Without --reference the collection is checked alone: sets that share identical\n"
    "  files are merged and the extra copies deleted. With it, files of INDEX found in\n"
    "  INDEX2 are deleted and the rest of their sets filed there. --threshold (default 0,\n"
    "  exact copies) compares signatures instead. Both indexes are written. Exit 1 when\n"
    "  an index cannot be read or written, or the check stopped. Nothing outside the\n"
    "  collections' roots (reached through a link) is deleted, moved or kept as the copy.\n";

const char* const kMatchUsage =
    "glanoir-cli collection match HUNTFILE INDEX... [--threshold PCT] [--interval N]\n"
    "  Files the stored images of a saved hunt into the listed collections, in order:\n"
    "  images the collections already hold are deleted, the others are moved into the sets\n"
    "  where their copies were found. Writes each changed index and rewrites the hunt file\n"
    "  (the old one becomes HUNTFILE.bak). A collection without signatures is skipped with\n"
    "  a warning. Exit 1 when a file cannot be read or written.\n";

const char* const kPairsUsage =
    "glanoir-cli collection pairs INDEX [--threshold PCT] [--memory MB]\n"
    "  Prints every pair of items whose stored signatures score above PCT percent (0 to\n"
    "  100, default 90) as score (%.4f) TAB path A TAB path B, highest score first, pairs\n"
    "  in stored order among equal scores; items of uniform signature (missing or\n"
    "  undecodable files) are left out. Past MB megabytes (2^20 bytes, default 512) of\n"
    "  pairs found, they are sorted through temporary files in $TMPDIR (or /tmp); the\n"
    "  output is the same.\n"
    "  Exit status: 0 done, 1 INDEX unreadable or damaged, it holds no signatures, the\n"
    "  temporary files or the output could not be written, or memory ran out, 2 usage.\n";

// Shows a long operation's progress on the log, one line per whole percent at most.
class LogProgress : public ProgressPort {
 public:
  explicit LogProgress(const char* what) : what_(what) {}
  void SetMaximum(int maximum) override {
    maximum_ = maximum;
    position_ = 0;
    shown_percent_ = -1;
  }
  void Advance() override {
    ++position_;
    const int percent = maximum_ <= 0 ? 100 : static_cast<int>(100LL * position_ / maximum_);
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    MainConsole.Print("%s %d/%d\n", what_, position_, maximum_);
  }

 private:
  const char* what_;
  int maximum_ = 0;
  int position_ = 0;
  int shown_percent_ = -1;
};

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Usage(const char* sub_command, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "glanoir-cli collection %s: %s\nusage: %s", sub_command, problem.c_str(),
               usage);
  return kExitUsage;
}

// The argument checks every sub-command makes: --help, unknown options, the positional
// count and the threshold. Returns -1 when the sub-command is to run, or its exit status.
int CheckArgs(const Args& args, const char* sub_command, const char* usage, size_t positionals,
              double* threshold = nullptr) {
  if (args.Has("help")) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  if (!args.ok()) return Usage(sub_command, args.Error(), usage);
  if (args.Positionals().size() != positionals) {
    return Usage(sub_command, "wrong number of arguments", usage);
  }
  if (threshold != nullptr && args.Has("threshold") &&
      !ParsePercent(args.Value("threshold"), *threshold)) {
    return Usage(sub_command, "--threshold takes a percentage from 0 to 100", usage);
  }
  return -1;
}

// The version field as the reader takes it: 1 for a file shorter than one.
int32_t StoredVersion(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[4] = {};
  file.read(head, sizeof head);
  return IndexVersionOf(std::string_view(head, static_cast<size_t>(file.gcount())));
}

void PrintField(const char* name, const std::string& value) {
  std::printf("%s\n", TsvLine({name, value}).c_str());
}

void Saved(const TCollec& collec) {
  MainConsole.Print(Tr("%s enregistré\n", "%s saved\n"), collec.IndexPath.c_str());
}

int RunBuild(int argc, char** argv) {
  Args args(argc, argv, 3, {"extensions"}, {"signatures", "help"});
  if (const int status = CheckArgs(args, "build", kBuildUsage, 2); status >= 0) return status;
  const std::string& root = args.Positionals()[0];
  if (!IsFolder(root)) {
    std::fprintf(stderr, "glanoir-cli collection build: %s is not a folder\n", root.c_str());
    return kExitFailed;
  }
  // The index must name its root whatever the folder the tool ran in.
  std::error_code error;
  std::string absolute = std::filesystem::absolute(root, error).lexically_normal().string();
  if (error) absolute = root;
  TCollec collec;
  // On the still empty collection this only turns signatures on, so the build makes them.
  if (args.Has("signatures")) ComputeSignatures(collec, nullptr);
  Build(collec, absolute, args.Value("extensions", kDefaultExtensions));
  if (!WriteIndexAs(collec, args.Positionals()[1])) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

int RunShowIndex(int argc, char** argv) {
  Args args(argc, argv, 3, {}, {"help"});
  if (const int status = CheckArgs(args, "show", kShowUsage, 1); status >= 0) return status;
  const std::string& path = args.Positionals()[0];
  TCollec collec;
  const bool complete = ReadIndexFrom(collec, path);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  // Nothing was read (ReadIndex said why): there is no header to show.
  if (error || bytes > kMaxIndexFileBytes) return kExitFailed;
  PrintField("version", std::to_string(StoredVersion(path)));
  PrintField("signatures", std::to_string(collec.SignatureSize));
  PrintField("root", collec.Root);
  PrintField("writable", collec.Writable ? "1" : "0");
  for (const TSerie* set = collec.FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
    std::printf(
        "%s\n",
        TsvLine({"set", set->SubFolder, set->Prefix, std::to_string(set->Count())}).c_str());
    for (const TSerieItem* item = set->FirstItem(); item != nullptr;
         item = TSerie::NextStored(item)) {
      std::printf("%s\n", TsvLine({"item", item->FileName, std::to_string(item->Number),
                                   std::to_string(item->FileSize), Hex(item->Digest),
                                   item->InTree ? "1" : "0", Hex(item->Signature.Bytes())})
                              .c_str());
    }
  }
  return complete ? kExitOk : kExitFailed;
}

int RunRefresh(int argc, char** argv) {
  Args args(argc, argv, 3, {"extensions"}, {"help"});
  if (const int status = CheckArgs(args, "refresh", kRefreshUsage, 1); status >= 0) return status;
  TCollec collec;
  // A damaged index is never written back: that would lose what it could not read.
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  // An unmounted or renamed root would make every file look vanished.
  if (!IsFolder(collec.Root)) {
    std::fprintf(stderr, "glanoir-cli collection refresh: the root %s is not a folder\n",
                 collec.Root.c_str());
    return kExitFailed;
  }
  Refresh(collec, args.Value("extensions", kDefaultExtensions));
  LogProgress progress("signatures");
  if (!WriteIndex(collec, collec.SignatureSize != 0 ? &progress : nullptr)) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

int RunSignatures(int argc, char** argv) {
  Args args(argc, argv, 3, {}, {"drop", "help"});
  if (const int status = CheckArgs(args, "signatures", kSignaturesUsage, 1); status >= 0) {
    return status;
  }
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  bool written = false;
  if (args.Has("drop")) {
    written = WriteIndexWithoutSignatures(collec, nullptr);
  } else {
    LogProgress progress("signatures");
    ComputeSignatures(collec, &progress);
    written = WriteIndex(collec, nullptr);
  }
  if (!written) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

// --memory in megabytes as bytes; false for anything but a whole number from 1 on.
bool ParseMegabytes(const std::string& text, size_t& bytes) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long megabytes = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || megabytes == 0 || megabytes > (SIZE_MAX >> 20)) return false;
  bytes = static_cast<size_t>(megabytes) << 20;
  return true;
}

void PrintSpillFailure(const SpillError& error) {
  const std::string reason = SystemErrorText(error.ErrorNumber());
  const char* folder = error.Folder().c_str();
  switch (error.Step()) {
    case SpillStep::kCreate:
      MainConsole.PrintColor(kColourRed,
                             Tr("paires : impossible de créer un fichier temporaire dans %s : %s\n",
                                "pairs: cannot create a temporary file in %s: %s\n"),
                             folder, reason.c_str());
      break;
    case SpillStep::kWrite:
      MainConsole.PrintColor(kColourRed,
                             Tr("paires : impossible d'écrire un fichier temporaire dans %s : %s\n",
                                "pairs: cannot write a temporary file in %s: %s\n"),
                             folder, reason.c_str());
      break;
    case SpillStep::kRead:
      MainConsole.PrintColor(kColourRed,
                             Tr("paires : impossible de relire un fichier temporaire de %s : %s\n",
                                "pairs: cannot read back a temporary file in %s: %s\n"),
                             folder, reason.c_str());
      break;
  }
}

int RunPairs(int argc, char** argv) {
  Args args(argc, argv, 3, {"threshold", "memory"}, {"help"});
  double threshold = kDefaultPairsThreshold;
  if (const int status = CheckArgs(args, "pairs", kPairsUsage, 1, &threshold); status >= 0) {
    return status;
  }
  PairsMemory memory;
  if (args.Has("memory") && !ParseMegabytes(args.Value("memory"), memory.bytes)) {
    return Usage("pairs", "--memory takes a whole number of megabytes, 1 or more", kPairsUsage);
  }
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  if (collec.SignatureSize == 0) {
    MainConsole.PrintColor(kColourRed, "%s\n", NotIndexedText());
    return kExitFailed;
  }
  // Only items whose stored signature can match take part: a uniform one scores 1.0
  // against everything, and one of another size cannot be scored at all.
  std::vector<const TSerieItem*> items;
  std::vector<PreparedSignature> prepared;
  for (const TSerie* set = collec.FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
    for (const TSerieItem* item = set->FirstItem(); item != nullptr;
         item = TSerie::NextStored(item)) {
      PreparedSignature signature(item->Signature);
      if (!signature.Valid() || signature.IsUniform()) continue;
      items.push_back(item);
      prepared.push_back(signature);
    }
  }
  // An item takes part in many pairs: its path is made and escaped once.
  std::vector<std::string> paths;
  paths.reserve(items.size());
  for (const TSerieItem* item : items) paths.push_back(EscapeField(ItemPath(*item)));
  std::string out;
  // Equal scores come together: each is written out once.
  double last_score = 0;
  std::string score_text;
  const auto print = [&](std::span<const SimilarPair> pairs) {
    for (const SimilarPair& pair : pairs) {
      if (score_text.empty() || pair.score != last_score) {
        char score[32];
        std::snprintf(score, sizeof score, "%.4f", pair.score);
        score_text = EscapeField(score);
        last_score = pair.score;
      }
      out.append(score_text).append(1, '\t').append(paths[pair.a]);
      out.append(1, '\t').append(paths[pair.b]).append(1, '\n');
      if (out.size() >= kPairsOutputBlock) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
  };
  LogProgress progress(Tr("paires", "pairs"));
  const PairsOutcome outcome =
      ForEachSimilarPair(prepared, threshold, memory, print, {}, &progress);
  if (outcome.failure) {
    PrintSpillFailure(*outcome.failure);
    return kExitFailed;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A full disk under the output must not look like a complete list.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const std::string reason = SystemErrorText(errno);
    MainConsole.PrintColor(
        kColourRed,
        Tr("paires : impossible d'écrire la liste : %s\n", "pairs: cannot write the list: %s\n"),
        reason.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

struct SubCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

constexpr int32_t kDefaultInterval = 10;

// Reads --interval; false (after a message) for a value that is not a whole number of 1
// or more, before anything changes.
bool ReadInterval(const Args& args, int32_t& interval) {
  interval = kDefaultInterval;
  if (!args.Has("interval")) return true;
  const std::string text = args.Value("interval");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value > INT32_MAX || value < INT32_MIN) return false;
  interval = static_cast<int32_t>(value);
  return IntervalAccepted(interval);
}

int RunRenumber(int argc, char** argv) {
  Args args(argc, argv, 3, {"interval"}, {"help"});
  if (const int status = CheckArgs(args, "renumber", kRenumberUsage, 1); status >= 0) return status;
  int32_t interval = 0;
  if (!ReadInterval(args, interval)) return Usage("renumber", "bad --interval", kRenumberUsage);
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  const bool renamed = RenumberCollection(collec, interval);
  if (!WriteIndex(collec, nullptr)) return kExitFailed;
  MainConsole.Print("%s", Tr("fin de numérotation\n", "end of numerotation\n"));
  return renamed ? kExitOk : kExitFailed;
}

int RunVerify(int argc, char** argv) {
  Args args(argc, argv, 3, {"reference", "threshold", "interval"}, {"help"});
  double threshold = 0;
  if (const int status = CheckArgs(args, "verify", kVerifyUsage, 1, &threshold); status >= 0) {
    return status;
  }
  int32_t interval = 0;
  if (!ReadInterval(args, interval)) return Usage("verify", "bad --interval", kVerifyUsage);
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  bool ok = true;
  if (!args.Has("reference")) {
    MainConsole.Print("Verification %s\n", collec.IndexPath.c_str());
    ok = VerifyCollection(collec, collec, interval, threshold);
    if (!WriteIndex(collec, nullptr)) return kExitFailed;
    MainConsole.Print(Tr("Sauvegardé Verification terminée %s\n", "Saved Check finished %s\n"),
                      collec.IndexPath.c_str());
    return ok ? kExitOk : kExitFailed;
  }
  TCollec reference;
  if (!ReadIndexFrom(reference, args.Value("reference"))) return kExitFailed;
  ok = VerifyCollection(collec, reference, interval, threshold);
  const bool written = WriteIndex(reference, nullptr);
  RebuildTree(collec);
  if (!WriteIndex(collec, nullptr) || !written) return kExitFailed;
  MainConsole.Print("%s", Tr("fin de vérification\n", "end of check\n"));
  return ok ? kExitOk : kExitFailed;
}

int RunMatch(int argc, char** argv) {
  Args args(argc, argv, 3, {"threshold", "interval"}, {"help"});
  double threshold = 0;
  if (args.Has("help")) {
    std::fputs(kMatchUsage, stdout);
    return kExitOk;
  }
  if (!args.ok()) return Usage("match", args.Error(), kMatchUsage);
  if (args.Positionals().size() < 2)
    return Usage("match", "expected HUNTFILE INDEX...", kMatchUsage);
  if (args.Has("threshold") && !ParsePercent(args.Value("threshold"), threshold)) {
    return Usage("match", "--threshold takes a percentage from 0 to 100", kMatchUsage);
  }
  int32_t interval = 0;
  if (!ReadInterval(args, interval)) return Usage("match", "bad --interval", kMatchUsage);

  const std::string& hunt_file = args.Positionals()[0];
  HuntSettings settings;
  // One thread: the lock is held for as long as the tree lives.
  CommandLock lock;
  const CommandLockHold hold(&lock);
  HuntTree tree(settings, lock);
  TWinHTTP& root = tree.MakeRoot();
  HuntFileHeader header;
  TakeHuntPassword(header);
  HuntReadOptions options;
  options.accept_password = HuntPasswordCheck("collection match", hunt_file, header);
  // The images are where the hunt stored them: the folder is taken as stored, never
  // replaced by a temporary one.
  options.resolve_destination = [&](const std::string& stored, const std::string&) {
    settings.destination_folder = stored;
    return stored;
  };
  const HuntFileReadResult read = ReadHuntFile(
      hunt_file, header, settings.scramble_key,
      [&](std::istream& in, int version) { return ReadNodeList(root, in, version); }, options);
  if (!read.Complete()) return kExitFailed;

  bool ok = true;
  std::vector<std::unique_ptr<TCollec>> collections;
  std::vector<TCollec*> listed;
  for (size_t i = 1; i < args.Positionals().size(); ++i) {
    auto collection = std::make_unique<TCollec>();
    if (!ReadIndexFrom(*collection, args.Positionals()[i])) {
      ok = false;
      continue;
    }
    listed.push_back(collection.get());
    collections.push_back(std::move(collection));
  }
  if (!MatchHunt(root, listed, interval, threshold, [](TCollec& collection) {
        MainConsole.PrintColor(kColourRed, "%s: %s (%s)\n", NotIndexedCaption(), NotIndexedText(),
                               collection.IndexPath.c_str());
      })) {
    ok = false;
  }
  if (!WriteHuntFile(hunt_file, header, settings.scramble_key,
                     [&](std::ostream& out) { return WriteNodeList(root, out); })) {
    ok = false;
  }
  return ok ? kExitOk : kExitFailed;
}

const SubCommand kSubCommands[] = {
    {"build", RunBuild, kBuildUsage},       {"show", RunShowIndex, kShowUsage},
    {"refresh", RunRefresh, kRefreshUsage}, {"signatures", RunSignatures, kSignaturesUsage},
    {"pairs", RunPairs, kPairsUsage},       {"renumber", RunRenumber, kRenumberUsage},
    {"verify", RunVerify, kVerifyUsage},    {"match", RunMatch, kMatchUsage},
};

std::string AllUsages() {
  std::string text;
  for (const SubCommand& sub : kSubCommands) text += sub.usage;
  return text;
}

}  // namespace

static const char* const kCollectionUsage = [] {
  static const std::string text = AllUsages();
  return text.c_str();
}();
const char* CollectionUsage() { return kCollectionUsage; }

int RunCollection(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "glanoir-cli collection: expected a sub-command\nusage: %s",
                 kCollectionUsage);
    return kExitUsage;
  }
  if (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
    std::fputs(kCollectionUsage, stdout);
    return kExitOk;
  }
  for (const SubCommand& sub : kSubCommands) {
    if (std::strcmp(argv[2], sub.name) == 0) return sub.run(argc, argv);
  }
  std::fprintf(stderr, "glanoir-cli collection: unknown sub-command '%s'\nusage: %s", argv[2],
               kCollectionUsage);
  return kExitUsage;
}

}  // namespace glanoir::cli
