// glanoir-cli rename: renames files with a pair of masks, or to lower case, as a drop on
// the window's console tab does (window/renaming.h).
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/clioutput.h"
#include "app/glanoir-cli/commands.h"
#include "support/console.h"
#include "window/renaming.h"

namespace glanoir::cli {

// Renames the files named on the command line, or shows what would happen, and reports the outcome
// as records and an exit status. The naming and the renaming are done by the window's renaming
// functions, which return a list of records; the code here parses the options, picks the mask or
// the lower-case function and turns each record's status into output. In a dry run nothing changes
// on disk, so each tested record is also checked for a missing source or a taken name. That check
// shares one set of planned names across the records, which makes their order matter.
const char* RenameUsage() {
  return Tr(
      "glanoir-cli rename [--source MASQUE] [--destination MASQUE] [--dry-run] [--lower]\n"
      "                   [--json] FICHIER...\n"
      "  Renomme les fichiers comme un dépôt sur l'onglet console de la fenêtre : les nombres\n"
      "  des noms sont complétés par des zéros jusqu'au plus large des fichiers, puis les\n"
      "  littéraux du masque source (séparés par *) sont remplacés par ceux du masque\n"
      "  destination, un littéral destination vide gardant celui de la source (\"*.*\" par\n"
      "  défaut pour les deux). Le dossier ne change pas ; un fichier existant n'est jamais\n"
      "  remplacé. Un nom qui ne suit pas le masque source est laissé tel quel, sans ligne.\n"
      "  --lower    met les lettres A à Z des noms en minuscules (masques non utilisés).\n"
      "  --dry-run  (ou --test) montre les nouveaux noms sans rien renommer.\n"
      "  Affiche une ligne par fichier renommé (ou qui le serait) : rename TAB from TAB to\n"
      "  (colonnes type, from, to ; from est le chemin tel qu'il est donné, to le nouveau\n"
      "  chemin dans le même dossier). --json : {\"type\":\"rename\",\"from\":...,\"to\":...}.\n"
      "  Les lignes de la console (Ancien nom=, Nouveau nom=, ok, erreur) vont sur la sortie\n"
      "  d'erreur.\n"
      "  Code de sortie : 0 tout fichier qui suit le masque a été (ou serait) renommé, 1 un\n"
      "  ne l'a pas été (trop d'* dans le masque destination, nom déjà pris, fichier absent),\n"
      "  2 usage.\n",
      "glanoir-cli rename [--source MASK] [--destination MASK] [--dry-run] [--lower]\n"
      "                   [--json] FILE...\n"
      "  Renames the files as a drop on the window's console tab does: the numbers in the\n"
      "  names are padded with zeros to the widest of the files, then the literals of the\n"
      "  source mask (separated by *) are replaced by those of the destination mask, an\n"
      "  empty destination literal keeping the source one (\"*.*\" by default for both).\n"
      "  The folder does not change; an existing file is never replaced. A name that does\n"
      "  not fit the source mask is left alone, without a line.\n"
      "  --lower    turns the letters A to Z of the names to lower case (masks not used).\n"
      "  --dry-run  (or --test) shows the new names without renaming anything.\n"
      "  Prints one line per file renamed (or that would be): rename TAB from TAB to\n"
      "  (columns type, from, to; from is the path as given, to the new path in the same\n"
      "  folder). --json: {\"type\":\"rename\",\"from\":...,\"to\":...}.\n"
      "  The console lines (Old name=, New name=, ok, error) go to standard error.\n"
      "  Exit status: 0 every file that fits the mask was (or would be) renamed, 1 one was\n"
      "  not (too many * in the destination mask, name already taken, missing file),\n"
      "  2 usage.\n");
}

namespace {

// Uses lstat, not stat, so a symbolic link counts as existing even when its target is gone: the
// link itself occupies the name.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Whether the planned rename of a dry run would be refused, and why (on standard error).
// `planned` holds the new names taken by the files before this one.
bool WouldFail(const RenameRecord& record, std::set<std::string>& planned) {
  // Stays null as long as nothing stands against the rename. A name that would not change is no
  // conflict, although the lookup finds it on disk: it is the file itself.
  const char* why = nullptr;
  if (!Exists(record.from)) {
    why = Tr("fichier absent", "no such file");
  } else if (record.to != record.from && (Exists(record.to) || planned.count(record.to) != 0)) {
    why = Tr("le nouveau nom est déjà pris", "the new name is already taken");
  }
  // Comes after the lookup above, or each record would collide with its own name. Example: A.jpg
  // and a.JPG, both to become a.jpg in a folder without one. The first finds the name free and
  // adds it here; the second finds nothing on disk, as nothing was renamed, but finds it in the
  // set and is refused.
  planned.insert(record.to);
  if (why == nullptr) return false;
  MainConsole.PrintColor(kColourRed,
                         Tr("glanoir-cli rename : %s ne serait pas renommé : %s\n",
                            "glanoir-cli rename: %s would not be renamed: %s\n"),
                         record.from.c_str(), why);
  return true;
}

}  // namespace

int RunRename(int argc, char** argv) {
  // Parsing starts at index 2, past the program and command names. The first list holds the
  // options that take a value, the second the plain switches.
  Args args(argc, argv, 2, {"source", "destination"}, {"help", "dry-run", "test", "lower", "json"});
  // Handled before the check for errors and files, so that --help alone succeeds instead of
  // failing for want of a file.
  if (args.Has("help")) {
    std::fputs(RenameUsage(), stdout);
    return kExitOk;
  }
  // Two cases share this exit: arguments that did not parse, with the parser's own message, and a
  // valid line that names no file.
  if (!args.ok() || args.Positionals().empty()) {
    std::fprintf(stderr,
                 Tr("glanoir-cli rename : %s\nusage : %s", "glanoir-cli rename: %s\nusage: %s"),
                 args.ok() ? Tr("au moins un FICHIER attendu", "expected at least one FILE")
                           : args.Error().c_str(),
                 RenameUsage());
    return kExitUsage;
  }
  const bool dry_run = args.Has("dry-run") || args.Has("test");
  const std::vector<std::string>& files = args.Positionals();
  std::vector<RenameRecord> records;
  // Lower case wins over the masks: with --lower, --source and --destination are accepted but
  // never read.
  if (args.Has("lower")) {
    records = RenameToLowerCase(files, dry_run);
  } else {
    MaskOptions masks;
    masks.source = args.Value("source", "*.*");
    masks.destination = args.Value("destination", "*.*");
    masks.test = dry_run;
    // All the files go in one call, because the zero padding of the numbers depends on the widest
    // one among them.
    records = RenameWithMasks(files, masks);
  }

  RecordWriter out(args.Has("json"));
  // Lives outside the loop so that each record is checked against the names planned before it.
  std::set<std::string> planned;
  // Once false it stays false, but the loop goes on, so one refused file does not hide the lines
  // of those after it.
  bool all_done = true;
  for (const RenameRecord& record : records) {
    switch (record.status) {
      // A name that does not fit the mask gives no line and leaves the exit status alone.
      case RenameStatus::kSkipped:
        break;
      case RenameStatus::kTested:
        if (WouldFail(record, planned)) {
          all_done = false;
          break;
        }
        out.Write("rename", {{"from", record.from}, {"to", record.to}});
        break;
      // Not passed through WouldFail: the rename is already done, so the old path would look like
      // a missing file.
      case RenameStatus::kRenamed:
        out.Write("rename", {{"from", record.from}, {"to", record.to}});
        break;
      // No record is written for these; on standard output they show only through the absence of a
      // line, and in the exit status.
      case RenameStatus::kTooManyStars:
      case RenameStatus::kFailed:
        all_done = false;
        break;
    }
  }
  return all_done ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
