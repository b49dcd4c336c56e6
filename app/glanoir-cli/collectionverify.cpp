// glanoir-cli collection verify and match: the sub-commands that delete, rename and move
// files. Each action is printed by the set operation that takes it (fileactions.h), so a
// dry run, which decides everything but touches no file and writes no index, prints the
// lines the real run would.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/clioutput.h"
#include "app/glanoir-cli/collectioncli.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntrun.h"
#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "collections/fileactions.h"
#include "collections/setops.h"
#include "engine/huntcollection.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"

namespace glanoir::cli::collection {

namespace {

// The options verify and match share.
const std::set<std::string> kFlags = {"help", "dry-run", "json", "quiet", "progress"};

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// The exit status of a run a signal stopped (as shells report it), else `status`.
int StoppedStatus(int status) {
  const int signal_number = StopOnInterrupt::Signal();
  return signal_number != 0 ? 128 + signal_number : status;
}

// Prints each action as a record of the command's output.
class ActionPrinter : public FileActionListener {
 public:
  explicit ActionPrinter(bool json) : out_(json) {}

  void Acted(const FileAction& action) override {
    // Paths are absolute; a set is named by its sub-folder and prefix in its collection.
    const bool sets = action.kind == FileActionKind::kMerge;
    const std::string first = sets ? action.first : Absolute(action.first);
    const std::string second = sets ? action.second : Absolute(action.second);
    switch (action.kind) {
      case FileActionKind::kDelete:
        out_.Write("delete", {{"path_deleted", first}, {"path_kept", second}});
        break;
      case FileActionKind::kRename:
        out_.Write("rename", {{"from", first}, {"to", second}});
        break;
      case FileActionKind::kMove:
        out_.Write("move", {{"from", first}, {"to", second}});
        break;
      case FileActionKind::kMerge:
        out_.Write("merge", {{"from_set", first}, {"into_set", second}});
        break;
      case FileActionKind::kKeep:
        out_.Write("keep", {{"path", first}, {"reason", KeepReasonName(action.reason)}});
        break;
    }
    // Nobody reads what was done any more (a closed pipe): the walk ends at the next set.
    if (std::ferror(stdout)) StopOnInterrupt::Request();
  }

 private:
  RecordWriter out_;
};

// The command line verify and match read alike.
struct ActionOptions {
  double threshold = 0;
  int32_t interval = 0;
  bool dry_run = false;
  bool json = false;
  Verbosity verbosity;
};

// Reads the threshold, the interval and the flags; -1 when the command is to run, or its
// exit status.
int ReadActionOptions(const Args& args, const char* sub_command, const char* usage,
                      size_t positionals, bool at_least, ActionOptions& options) {
  if (const int status = CheckArgs(args, sub_command, usage, positionals, at_least); status >= 0) {
    return status;
  }
  if (const int status = ReadThreshold(args, sub_command, usage, options.threshold); status >= 0) {
    return status;
  }
  if (!ReadInterval(args, options.interval)) {
    return Usage(sub_command, Tr("--interval incorrect", "bad --interval"), usage);
  }
  options.dry_run = args.Has("dry-run");
  options.json = args.Has("json");
  options.verbosity = ReadVerbosity(args);
  return -1;
}

// A similarity threshold needs signatures: without them only exact copies could be found,
// which is not what was asked. True when the verification may go on (threshold possibly
// turned to 0 by --exact-fallback).
bool ThresholdUsable(const TCollec& index, bool fallback, double& threshold) {
  if (threshold == 0 || index.SignatureSize != 0) return true;
  if (!fallback) {
    MainConsole.PrintColor(
        kColourRed,
        Tr("glanoir-cli collection verify : l'index %s n'a pas de signatures : --threshold ne "
           "peut comparer les images ; rien n'est changé (--exact-fallback vérifie les copies "
           "exactes seules)\n",
           "glanoir-cli collection verify: the index %s holds no signatures: --threshold cannot "
           "compare pictures; nothing is changed (--exact-fallback checks exact copies only)\n"),
        index.IndexPath.c_str());
    return false;
  }
  MainConsole.Print(Tr("glanoir-cli collection verify : l'index %s n'a pas de signatures : "
                       "seules les copies exactes sont vérifiées\n",
                       "glanoir-cli collection verify: the index %s holds no signatures: "
                       "only exact copies are checked\n"),
                    index.IndexPath.c_str());
  threshold = 0;
  return true;
}

}  // namespace

int RunVerify(int argc, char** argv) {
  std::set<std::string> flags = kFlags;
  flags.insert("exact-fallback");
  Args args(argc, argv, 3, {"reference", "threshold", "interval"}, flags);
  ActionOptions options;
  if (const int status = ReadActionOptions(args, "verify", VerifyUsage(), 1, false, options);
      status >= 0) {
    return status;
  }
  // From here on a signal stops the work between two sets rather than killing the tool.
  const StopOnInterrupt stop_on_interrupt;
  TCollec collec;
  if (!ReadIndexFrom(collec, args.Positionals()[0])) return kExitFailed;
  const bool alone = !args.Has("reference");
  TCollec reference;
  if (!alone && !ReadIndexFrom(reference, args.Value("reference"))) return kExitFailed;
  const bool fallback = args.Has("exact-fallback");
  if (!ThresholdUsable(collec, fallback, options.threshold) ||
      (!alone && !ThresholdUsable(reference, fallback, options.threshold))) {
    return kExitFailed;
  }

  ActionPrinter printer(options.json);
  bool ok = true;
  {
    const FileActionScope scope(&printer, options.dry_run);
    ProgressLinePort progress(Tr("vérification", "check"), options.verbosity);
    if (alone) {
      MainConsole.Print("Verification %s\n", collec.IndexPath.c_str());
      ok = VerifyCollection(collec, collec, options.interval, options.threshold, &progress);
    } else {
      ok = VerifyCollection(collec, reference, options.interval, options.threshold, &progress);
      RebuildTree(collec);
    }
    progress.Finish();
  }
  const bool printed = OutputWritten("verify");
  if (options.dry_run) return StoppedStatus(ok && printed ? kExitOk : kExitFailed);
  // Stopped or not, the indexes say what the files are now.
  if (alone) {
    if (!WriteIndex(collec, nullptr)) return kExitFailed;
    MainConsole.Print(Tr("Sauvegardé Verification terminée %s\n", "Saved Check finished %s\n"),
                      collec.IndexPath.c_str());
  } else {
    const bool written = WriteIndex(reference, nullptr);
    if (!WriteIndex(collec, nullptr) || !written) return kExitFailed;
    MainConsole.Print("%s", Tr("fin de vérification\n", "end of check\n"));
  }
  return StoppedStatus(ok && printed ? kExitOk : kExitFailed);
}

int RunMatch(int argc, char** argv) {
  Args args(argc, argv, 3, {"threshold", "interval"}, kFlags);
  ActionOptions options;
  if (const int status = ReadActionOptions(args, "match", MatchUsage(), 2, true, options);
      status >= 0) {
    return status;
  }

  const std::string& hunt_file = args.Positionals()[0];
  HuntSettings settings;
  // One thread: the lock is held for as long as the tree lives.
  CommandLock lock;
  const CommandLockHold hold(&lock);
  HuntTree tree(settings, lock);
  TWinHTTP& root = tree.MakeRoot();
  HuntFileHeader header;
  TakeHuntPassword(header);
  HuntReadOptions read_options;
  read_options.accept_password = HuntPasswordCheck("collection match", hunt_file, header);
  // The images are where the hunt stored them: the folder is taken as stored, never
  // replaced by a temporary one.
  read_options.resolve_destination = [&](const std::string& stored, const std::string&) {
    settings.destination_folder = stored;
    return stored;
  };
  const HuntFileReadResult read = ReadHuntFile(
      hunt_file, header, settings.scramble_key,
      [&](std::istream& in, int version) { return ReadNodeList(root, in, version); }, read_options);
  if (!read.Complete()) return kExitFailed;

  bool ok = true;
  std::vector<std::unique_ptr<TCollec>> collections;
  for (size_t i = 1; i < args.Positionals().size(); ++i) {
    auto collection = std::make_unique<TCollec>();
    if (!ReadIndexFrom(*collection, args.Positionals()[i])) {
      ok = false;
      continue;
    }
    collections.push_back(std::move(collection));
  }

  // MatchHunt's walk, with the writes left out of a dry run and the progress shown.
  ActionPrinter printer(options.json);
  const StopOnInterrupt stop_on_interrupt;
  {
    const FileActionScope scope(&printer, options.dry_run);
    HuntWebNodes web_nodes;
    std::unique_ptr<TCollec> hunt = MakeCollection(root, &web_nodes);
    if (options.threshold != 0) ComputeSignatures(*hunt, nullptr);
    for (const std::unique_ptr<TCollec>& collection : collections) {
      if (StopOnInterrupt::Requested()) break;
      if (collection->SignatureSize == 0) {
        MainConsole.PrintColor(kColourRed, "%s: %s (%s)\n", NotIndexedCaption(), NotIndexedText(),
                               collection->IndexPath.c_str());
        continue;
      }
      ProgressLinePort progress(Tr("rangement", "filing"), options.verbosity);
      if (!VerifyCollection(*hunt, *collection, options.interval, options.threshold, &progress)) {
        ok = false;
      }
      progress.Finish();
      if (!options.dry_run && !WriteIndex(*collection, nullptr)) ok = false;
    }
    MainConsole.Print("%s", Tr("fin de vérification\n", "end of check\n"));
  }
  if (!OutputWritten("match")) ok = false;
  if (!options.dry_run &&
      !WriteHuntFile(hunt_file, header, settings.scramble_key,
                     [&](std::ostream& out) { return WriteNodeList(root, out); })) {
    ok = false;
  }
  return StoppedStatus(ok ? kExitOk : kExitFailed);
}

}  // namespace glanoir::cli::collection
