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
#include "app/glanoir-cli/clioutput.h"
#include "app/glanoir-cli/collectioncli.h"
#include "app/glanoir-cli/commands.h"
#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/ports.h"
#include "collections/setops.h"
#include "collections/similarsearch.h"
#include "engine/huntcollection.h"
#include "platform/systemerror.h"
#include "similarity/preparedsignature.h"
#include "support/console.h"
#include "support/tsv.h"

namespace glanoir::cli {

namespace {

using collection::BuildIndexUsage;
using collection::CheckArgs;
using collection::MatchUsage;
using collection::OutputWritten;
using collection::PairsUsage;
using collection::ProgressLinePort;
using collection::ReadInterval;
using collection::ReadThreshold;
using collection::ReadVerbosity;
using collection::RefreshUsage;
using collection::RenumberUsage;
using collection::ShowIndexUsage;
using collection::SignaturesUsage;
using collection::Usage;
using collection::VerifyUsage;

// Build and refresh share this fallback, so an index built without --extensions is refreshed
// against the same list.
constexpr const char* kDefaultExtensions = ".jpg,.jpeg,";
// On the scale from 0 to 1 that ReadThreshold() produces, so this equals --threshold 90.
constexpr double kDefaultPairsThreshold = 0.9;
// Bytes of pair lines gathered before each write.
constexpr size_t kPairsOutputBlock = size_t{1} << 16;

// Two digits per byte with the high half first, so 0x0A gives "0a"; no bytes give an empty string.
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

// stat() follows symbolic links, so a link to a folder counts as one; a path that cannot be
// examined does not.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The version field as the reader takes it: 1 for a file shorter than one.
int32_t StoredVersion(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char head[4] = {};
  file.read(head, sizeof head);
  // Just the bytes really read are passed on, so a short or unreadable file is not taken for one
  // that holds zeros.
  return IndexVersionOf(std::string_view(head, static_cast<size_t>(file.gcount())));
}

// Called after a successful write, so the message never names an index that was not written.
void Saved(const TCollec& collec) {
  MainConsole.Print(Tr("%s enregistré\n", "%s saved\n"), collec.IndexPath.c_str());
}

int RunBuild(int argc, char** argv) {
  // Reading starts at word 3, after the tool's name, "collection" and the sub-command.
  Args args(argc, argv, 3, {"extensions"}, {"signatures", "help", "quiet", "progress"});
  // The test is for 0 or more and not for a failure, because printing the help must end the run
  // too.
  if (const int status = CheckArgs(args, "build", BuildIndexUsage(), 2); status >= 0) {
    return status;
  }
  const Verbosity verbosity = ReadVerbosity(args);
  const std::string& root = args.Positionals()[0];
  // Checked before anything is built, so a mistyped root leaves an existing index file untouched.
  if (!IsFolder(root)) {
    MainConsole.PrintColor(kColourRed,
                           Tr("glanoir-cli collection build : %s n'est pas un dossier\n",
                              "glanoir-cli collection build: %s is not a folder\n"),
                           root.c_str());
    return kExitFailed;
  }
  // The index must name its root whatever the folder the tool ran in.
  std::error_code error;
  // Run in /data, "./a/../b" becomes "/data/b". The cleaning works on the text alone and does not
  // resolve symbolic links.
  std::string absolute = std::filesystem::absolute(root, error).lexically_normal().string();
  if (error) absolute = root;
  TCollec collec;
  // On the still empty collection this only turns signatures on, so the build makes them.
  if (args.Has("signatures")) ComputeSignatures(collec, nullptr);
  ProgressLinePort progress(Tr("construction", "build"), verbosity);
  Build(collec, absolute, args.Value("extensions", kDefaultExtensions), 0, &progress);
  // Ends the progress line before the messages that follow, so that they start on a line of their
  // own.
  progress.Finish();
  if (!WriteIndexAs(collec, args.Positionals()[1])) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

// Writes the records of an index as show prints them.
class IndexPrinter {
 public:
  explicit IndexPrinter(bool json) : out_(json) {}
  // The header's name serves as the record type: in text a root is "root", a tab and the path, in
  // JSON {"type":"root","value":...}. The `number` argument decides whether the JSON value is
  // quoted.
  void Header(const char* name, const std::string& value, bool number) {
    out_.Write(name, {{"value", value, number}});
  }
  void Set(const TSerie& set) {
    // Field holds views and no text of its own, so the count needs a variable that lives until
    // Write() returns.
    const std::string count = std::to_string(set.Count());
    out_.Write(
        "set",
        {{"sub_folder", set.SubFolder}, {"prefix", set.Prefix}, {"item_count", count, true}});
  }
  void Item(const TSerieItem& item) {
    const std::string number = std::to_string(item.Number);
    const std::string size = std::to_string(item.FileSize);
    // The strings returned by Hex() are temporaries that last to the end of this full expression,
    // which covers the whole Write() call. Moving the fields into a variable first would leave
    // their views dangling.
    out_.Write("item", {{"file_name", item.FileName},
                        {"number", number, true},
                        {"file_size", size, true},
                        {"digest", Hex(item.Digest)},
                        {"in_tree", item.InTree ? "1" : "0", true},
                        {"signature", Hex(item.Signature.Bytes())}});
  }

 private:
  RecordWriter out_;
};

int RunShowIndex(int argc, char** argv) {
  Args args(argc, argv, 3, {}, {"help", "json", "quiet"});
  if (const int status = CheckArgs(args, "show", ShowIndexUsage(), 1); status >= 0) return status;
  (void)ReadVerbosity(args);
  const std::string& path = args.Positionals()[0];
  TCollec collec;
  // A false result does not end the run: what could be read of a damaged index is still shown, and
  // the result is kept for the exit status.
  const bool complete = ReadIndexFrom(collec, path);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  // Nothing was read (ReadIndex said why): there is no header to show.
  if (error || bytes > kMaxIndexFileBytes) return kExitFailed;
  IndexPrinter out(args.Has("json"));
  // The version comes from the file's own first bytes, not from the collection in memory.
  out.Header("version", std::to_string(StoredVersion(path)), true);
  out.Header("signatures", std::to_string(collec.SignatureSize), true);
  out.Header("root", collec.Root, false);
  out.Header("writable", collec.Writable ? "1" : "0", true);
  // Sets and items come out in stored order, each set followed by its items. An item record does
  // not name its set, so a reader of the output has to take it from the last set record above.
  for (const TSerie* set = collec.FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
    out.Set(*set);
    for (const TSerieItem* item = set->FirstItem(); item != nullptr;
         item = TSerie::NextStored(item)) {
      out.Item(*item);
    }
  }
  // The exit status is a success just when both the reading and the writing were complete.
  if (!OutputWritten("show")) return kExitFailed;
  return complete ? kExitOk : kExitFailed;
}

int RunRefresh(int argc, char** argv) {
  Args args(argc, argv, 3, {"extensions"}, {"help", "quiet", "progress"});
  if (const int status = CheckArgs(args, "refresh", RefreshUsage(), 1); status >= 0) {
    return status;
  }
  const Verbosity verbosity = ReadVerbosity(args);
  TCollec collec;
  // A damaged index is never written back: that would lose what it could not read.
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  // An unmounted or renamed root would make every file look vanished.
  if (!IsFolder(collec.Root)) {
    MainConsole.PrintColor(
        kColourRed,
        Tr("glanoir-cli collection refresh : la racine %s de l'index %s n'est pas un dossier\n",
           "glanoir-cli collection refresh: the root %s of the index %s is not a folder\n"),
        collec.Root.c_str(), collec.IndexPath.c_str());
    return kExitFailed;
  }
  // Works on the collection in memory; the index file changes at WriteIndex() below, so a run that
  // ends before that leaves the old index in place.
  Refresh(collec, args.Value("extensions", kDefaultExtensions));
  ProgressLinePort progress(Tr("signatures", "signatures"), verbosity);
  // Without signatures the port is not passed on, so nothing is shown and Finish() leaves no line
  // behind.
  const bool written = WriteIndex(collec, collec.SignatureSize != 0 ? &progress : nullptr);
  progress.Finish();
  if (!written) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

int RunSignatures(int argc, char** argv) {
  Args args(argc, argv, 3, {}, {"drop", "help", "quiet", "progress"});
  if (const int status = CheckArgs(args, "signatures", SignaturesUsage(), 1); status >= 0) {
    return status;
  }
  const Verbosity verbosity = ReadVerbosity(args);
  TCollec collec;
  // As in refresh, an index that could not be read whole ends the run here, because both branches
  // below write the file again.
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  bool written = false;
  if (args.Has("drop")) {
    written = WriteIndexWithoutSignatures(collec, nullptr);
  } else {
    ProgressLinePort progress(Tr("signatures", "signatures"), verbosity);
    ComputeSignatures(collec, &progress);
    progress.Finish();
    // No port is given here: the signatures were computed just above, with their own progress line
    // already finished.
    written = WriteIndex(collec, nullptr);
  }
  if (!written) return kExitFailed;
  Saved(collec);
  return kExitOk;
}

// --memory in megabytes as bytes; false for anything but a whole number from 1 on.
bool ParseMegabytes(const std::string& text, size_t& bytes) {
  // strtoull() would accept leading spaces and signs and turn "-1" into a huge number, so anything
  // but digits is refused first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long megabytes = std::strtoull(text.c_str(), &end, 10);
  // The last bound keeps the shift below from overflowing: 512 becomes 536870912 bytes, while a
  // count above SIZE_MAX / 1048576 would lose its high bits.
  if (errno != 0 || *end != '\0' || megabytes == 0 || megabytes > (SIZE_MAX >> 20)) return false;
  bytes = static_cast<size_t>(megabytes) << 20;
  return true;
}

void PrintSpillFailure(const SpillError& error) {
  // The cause comes from the number kept in the error, since errno may have changed after the step
  // that failed.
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
  Args args(argc, argv, 3, {"threshold", "memory"}, {"help", "json", "quiet", "progress"});
  if (const int status = CheckArgs(args, "pairs", PairsUsage(), 1); status >= 0) return status;
  double threshold = kDefaultPairsThreshold;
  // The default set above stays when the option is absent; "--threshold 85" replaces it with 0.85.
  if (const int status = ReadThreshold(args, "pairs", PairsUsage(), threshold); status >= 0) {
    return status;
  }
  PairsMemory memory;
  // Without --memory the default held by PairsMemory applies.
  if (args.Has("memory") && !ParseMegabytes(args.Value("memory"), memory.bytes)) {
    return Usage("pairs",
                 Tr("--memory prend un nombre entier de mégaoctets, 1 ou plus",
                    "--memory takes a whole number of megabytes, 1 or more"),
                 PairsUsage());
  }
  const Verbosity verbosity = ReadVerbosity(args);
  const bool json = args.Has("json");
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  // Stops an index without signatures with a message; going on would print an empty list that
  // looks like a search without matches.
  if (collec.SignatureSize == 0) {
    MainConsole.PrintColor(kColourRed, "%s (%s)\n", NotIndexedText(), collec.IndexPath.c_str());
    return kExitFailed;
  }
  // Only items whose stored signature can match take part: a uniform one scores 1.0
  // against everything, and one of another size cannot be scored at all.
  std::vector<const TSerieItem*> items;
  // Runs in step with `items`, and later with `paths` and `raw_paths`: position i is the same item
  // in all four, and a SimilarPair names its two items by that position. Skipping or reordering
  // entries in one of them would print the wrong paths.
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
  // An item takes part in many pairs: its path is made and escaped once (as a JSON string
  // with --json, the raw-bytes mark with it).
  std::vector<std::string> paths;
  std::vector<char> raw_paths;
  paths.reserve(items.size());
  for (const TSerieItem* item : items) {
    // Starts as false for each item, because JsonString() sets the flag but does not reset it.
    bool raw = false;
    paths.push_back(json ? JsonString(ItemPath(*item), raw) : EscapeField(ItemPath(*item)));
    raw_paths.push_back(raw ? 1 : 0);
  }
  std::string out;
  // Equal scores come together: each is written out once.
  double last_score = 0;
  std::string score_text;
  // The search hands over its pairs in spans. The output block and the last score are captured by
  // reference, so they carry on from one call to the next.
  const auto print = [&](std::span<const SimilarPair> pairs) {
    for (const SimilarPair& pair : pairs) {
      // The empty text marks that no score has been formatted yet; last_score alone would miss a
      // first score of 0, which equals its starting value. A score of 0.93456 is written as
      // 0.9346.
      if (score_text.empty() || pair.score != last_score) {
        char score[32];
        std::snprintf(score, sizeof score, "%.4f", pair.score);
        score_text = json ? std::string(score) : EscapeField(score);
        last_score = pair.score;
      }
      if (json) {
        // Put together by hand because the paths are JSON literals already, and JsonRecord() would
        // quote them a second time. The layout has to stay that of JsonRecord(), with raw_bytes
        // last.
        out.append("{\"type\":\"pair\",\"score\":").append(score_text);
        out.append(",\"path_a\":").append(paths[pair.a]);
        out.append(",\"path_b\":").append(paths[pair.b]);
        if (raw_paths[pair.a] != 0 || raw_paths[pair.b] != 0) out.append(",\"raw_bytes\":true");
        out.append("}\n");
      } else {
        out.append(score_text).append(1, '\t').append(paths[pair.a]);
        out.append(1, '\t').append(paths[pair.b]).append(1, '\n');
      }
      // Tested after each whole line, so a block ends at a line end and may pass the 65536 bytes
      // by part of a line. What remains below that size is written after the search.
      if (out.size() >= kPairsOutputBlock) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
  };
  ProgressLinePort progress(Tr("paires", "pairs"), verbosity);
  const PairsOutcome outcome =
      ForEachSimilarPair(prepared, threshold, memory, print, {}, &progress);
  progress.Finish();
  // Blocks written before the failure are already on standard output, so the message and the exit
  // status are what tell a caller that the list is cut short.
  if (outcome.failure) {
    PrintSpillFailure(*outcome.failure);
    return kExitFailed;
  }
  // Writes the last, partly filled block; a list smaller than one block is written here in full.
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

int RunRenumber(int argc, char** argv) {
  Args args(argc, argv, 3, {"interval"}, {"help", "quiet"});
  if (const int status = CheckArgs(args, "renumber", RenumberUsage(), 1); status >= 0) {
    return status;
  }
  int32_t interval = 0;
  // Read before the index is loaded, so a wrong value ends the run before a file is renamed.
  if (!ReadInterval(args, interval)) {
    return Usage("renumber", Tr("--interval incorrect", "bad --interval"), RenumberUsage());
  }
  (void)ReadVerbosity(args);
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  const bool renamed = RenumberCollection(collec, interval);
  // The index is written whatever RenumberCollection() returned, so a renumbering that did not
  // fully succeed still has its state saved. Its result shows in the exit status alone.
  if (!WriteIndex(collec, nullptr)) return kExitFailed;
  MainConsole.Print("%s", Tr("fin de numérotation\n", "end of renumbering\n"));
  return renamed ? kExitOk : kExitFailed;
}

// One row of the dispatch table. `run` gets the whole command line, with its own name at argv[2];
// `usage` is a function and not a text because the language is not yet known when the table is
// initialised.
struct SubCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* (*usage)();
};

// Both the dispatch in RunCollection() and the full usage text walk this table, so a new row is
// enough to add a sub-command to both. The order here is the order of the usage text.
const SubCommand kSubCommands[] = {
    {"build", RunBuild, BuildIndexUsage},
    {"show", RunShowIndex, ShowIndexUsage},
    {"refresh", RunRefresh, RefreshUsage},
    {"signatures", RunSignatures, SignaturesUsage},
    {"pairs", RunPairs, PairsUsage},
    {"renumber", RunRenumber, RenumberUsage},
    {"verify", collection::RunVerify, VerifyUsage},
    {"match", collection::RunMatch, MatchUsage},
};

std::string AllUsages() {
  std::string text;
  for (const SubCommand& sub : kSubCommands) text += sub.usage();
  return text;
}

}  // namespace

const char* CollectionUsage() {
  // Made when first asked for in each language: the language is decided at the start of
  // main, and the text must live to the end of the run.
  static std::string texts[2];
  std::string& text = texts[LanguageFrench ? 1 : 0];
  // An empty text means not made yet. Once filled it is not changed again, so pointers returned
  // earlier stay valid.
  if (text.empty()) text = AllUsages();
  return text.c_str();
}

int RunCollection(int argc, char** argv) {
  // Also guards the uses of argv[2] below.
  if (argc < 3) {
    std::fprintf(stderr, "%s\n%s %s",
                 Tr("glanoir-cli collection : une sous-commande est attendue",
                    "glanoir-cli collection: expected a sub-command"),
                 Tr("usage :", "usage:"), CollectionUsage());
    return kExitUsage;
  }
  // Covers help asked for in place of a sub-command; in "collection build --help" the word reaches
  // build, which prints its own usage through CheckArgs().
  if (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
    std::fputs(CollectionUsage(), stdout);
    return kExitOk;
  }
  for (const SubCommand& sub : kSubCommands) {
    // Names must match in full, and the sub-command's exit status is returned unchanged.
    if (std::strcmp(argv[2], sub.name) == 0) return sub.run(argc, argv);
  }
  // The format itself is translated, so both texts must take the same three strings in the same
  // order.
  std::fprintf(stderr,
               Tr("glanoir-cli collection : sous-commande inconnue '%s'\n%s %s",
                  "glanoir-cli collection: unknown sub-command '%s'\n%s %s"),
               argv[2], Tr("usage :", "usage:"), CollectionUsage());
  return kExitUsage;
}

}  // namespace glanoir::cli
