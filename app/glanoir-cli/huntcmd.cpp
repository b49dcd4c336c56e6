// glanoir-cli hunt: what the toolbar commands run, headless.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntmonitor.h"
#include "app/glanoir-cli/huntrun.h"
#include "engine/growth.h"
#include "engine/http.h"
#include "engine/huntfile.h"
#include "engine/huntsession.h"
#include "engine/nodelist.h"
#include "engine/nodeops.h"
#include "support/ansiext.h"
#include "support/atomicwrite.h"
#include "support/console.h"
#include "support/filefailure.h"

namespace glanoir::cli {

// Turns the hunt command line into engine settings, runs the hunt in phases and reports the
// outcome as text or JSON lines. RunHunt parses and checks the options, tries the destination and
// the save target before loading anything, optionally reads a saved hunt into the session's tree,
// then calls RunHuntPhases and writes the hunt file back. The tree is the shared state: the phases
// fill it, and the stored paths, the counts and the saved file are read from it afterwards.
// RunHuntPhases takes the session's command lock itself, so RunHunt holds it only before and after
// that call.
static const char* const kHuntUsageEnglish =
    "glanoir-cli hunt [URL] --dest DIR [--kind normal|images|pages|list|site] [--extensions LIST]\n"
    "     [--any-link] [--thumbnails] [--keep-thumbnails] [--store] [--jobs N]\n"
    "     [--include TEXT]... [--exclude TEXT]... [--indirect] [--no-redirect]\n"
    "     [--proxy HOST[:PORT]] [--proxy-user USER] [--open FILE] [--save FILE]\n"
    "     [--max-page-size MB] [--max-picture-size MB] [--timeout SECONDS]\n"
    "     [--json] [-q|--quiet] [-v|--verbose] [--progress]\n"
    "  Loads and analyses the page as the toolbar command of that kind does, then loads the\n"
    "  thumbnails and stores the images when asked. Prints each stored image's path, then\n"
    "  a summary line. The proxy password comes from GLANOIR_PROXY_PASSWORD.\n"
    "  Kinds:\n"
    "    normal  a gallery: the links to pictures (with a thumbnail, unless --any-link)\n"
    "    images  a page of large pictures: the pictures standing in the page\n"
    "    pages   page to pages: the linked pages are loaded, then their pictures found\n"
    "    list    a list of pages: each link (after --include/--exclude) is loaded and analysed\n"
    "            as a gallery\n"
    "    site    every page of the site under the address is loaded once, then each is\n"
    "            analysed as a gallery\n"
    "  --extensions LIST: the wanted files, each extension with its dot and followed by a\n"
    "  comma (default \".jpg,.jpeg,\"). --include lines choose a list's links by their text\n"
    "  lower-cased (A to Z; write the lines in lower case): exactly two lines let pass the\n"
    "  texts that sort between them,\n"
    "  both included (two dates as 05/01/2009 and 07/01/2009 make a date range); any other\n"
    "  number of lines lets pass only a text equal to one of them. --exclude drops a link\n"
    "  whose lower-cased address or text contains the line.\n"
    "  --open FILE continues a saved hunt (its pages not analysed yet are analysed first).\n"
    "  A page larger than --max-page-size (default 256 MB) or a picture larger than\n"
    "  --max-picture-size (default 512 MB) fails; so does a transfer that receives nothing\n"
    "  for --timeout seconds (default 60 for pages, 120 for pictures; 0: no limit).\n"
    "  Output lines (--json: one JSON object per line, \"type\" first, then these columns):\n"
    "    stored   path             (text: the path alone)\n"
    "    failed   url reason       (JSON only; text: the line \"cannot load URL: reason\" on\n"
    "                               standard error)\n"
    "    summary  pages_loaded pages_failed images_stored images_failed thumbnails\n"
    "             (text: \"pages: N loaded, N failed; images: N stored, N failed; thumbnails: "
    "N\")\n"
    "  On a terminal a progress line (done / total, rate, time left) on standard error;\n"
    "  --progress shows it elsewhere too, -q keeps only errors, -v adds each transfer.\n"
    "  Exit status: 0 when everything asked for succeeded, 1 when a page or a picture failed\n"
    "  (after the summary), or the destination, the hunt file or its saving cannot be used,\n"
    "  2 for bad usage, 130 / 143 when stopped by SIGINT / SIGTERM (what was done is still\n"
    "  saved).\n";

// Must say the same as the English text: an option added to one has to be added to the other. The
// quoted summary line stays in English here because PrintSummary prints it untranslated.
static const char* const kHuntUsageFrench =
    "glanoir-cli hunt [URL] --dest DOSSIER [--kind normal|images|pages|list|site]\n"
    "     [--extensions LISTE] [--any-link] [--thumbnails] [--keep-thumbnails] [--store]\n"
    "     [--jobs N] [--include TEXTE]... [--exclude TEXTE]... [--indirect] [--no-redirect]\n"
    "     [--proxy HÔTE[:PORT]] [--proxy-user UTILISATEUR] [--open FICHIER] [--save FICHIER]\n"
    "     [--max-page-size Mo] [--max-picture-size Mo] [--timeout SECONDES]\n"
    "     [--json] [-q|--quiet] [-v|--verbose] [--progress]\n"
    "  Charge et analyse la page comme la commande de ce genre de la barre d'outils, puis\n"
    "  charge les miniatures et enregistre les images si demandé. Écrit le chemin de chaque\n"
    "  image enregistrée, puis une ligne de bilan. Le mot de passe du proxy vient de\n"
    "  GLANOIR_PROXY_PASSWORD.\n"
    "  Genres (--kind) :\n"
    "    normal  une galerie : les liens vers des images (avec miniature, sauf --any-link)\n"
    "    images  une page de grandes images : les images présentes dans la page\n"
    "    pages   page vers pages : les pages liées sont chargées, puis leurs images trouvées\n"
    "    list    une liste de pages : chaque lien (après --include/--exclude) est chargé et\n"
    "            analysé comme une galerie\n"
    "    site    chaque page du site sous l'adresse est chargée une fois, puis analysée\n"
    "            comme une galerie\n"
    "  --extensions LISTE : les fichiers voulus, chaque extension avec son point et suivie\n"
    "  d'une virgule (par défaut \".jpg,.jpeg,\"). Les lignes --include choisissent les liens\n"
    "  d'une liste par leur texte mis en minuscules (de A à Z ; écrire les lignes en\n"
    "  minuscules) : deux lignes exactement laissent\n"
    "  passer les textes classés entre elles, bornes comprises (deux dates comme 05/01/2009\n"
    "  et 07/01/2009 font une période) ; tout autre nombre de lignes ne laisse passer qu'un\n"
    "  texte égal à l'une d'elles. --exclude écarte un lien dont l'adresse ou le texte en\n"
    "  minuscules contient la ligne.\n"
    "  --open FICHIER reprend une chasse enregistrée (ses pages non encore analysées le sont\n"
    "  d'abord).\n"
    "  Une page plus grande que --max-page-size (256 Mo par défaut) ou une image plus grande\n"
    "  que --max-picture-size (512 Mo par défaut) échoue, comme un transfert qui ne reçoit\n"
    "  rien pendant --timeout secondes (60 pour les pages, 120 pour les images ; 0 : aucune\n"
    "  limite).\n"
    "  Lignes écrites (--json : un objet JSON par ligne, \"type\" d'abord, puis ces colonnes) :\n"
    "    stored   path             (texte : le chemin seul)\n"
    "    failed   url reason       (JSON seulement ; texte : la ligne « chargement impossible\n"
    "                               de URL : raison » sur la sortie d'erreur)\n"
    "    summary  pages_loaded pages_failed images_stored images_failed thumbnails\n"
    "             (texte : \"pages: N loaded, N failed; images: N stored, N failed; thumbnails: "
    "N\")\n"
    "  Sur un terminal, une ligne d'avancement (fait / total, débit, temps restant) sur la\n"
    "  sortie d'erreur ; --progress l'affiche ailleurs aussi, -q ne garde que les erreurs,\n"
    "  -v ajoute chaque transfert.\n"
    "  Code de sortie : 0 quand tout ce qui était demandé a réussi, 1 quand une page ou une\n"
    "  image a échoué (après le bilan), ou que le dossier de rangement, le fichier de chasse\n"
    "  ou son enregistrement est inutilisable, 2 pour un mauvais usage, 130 / 143 quand\n"
    "  SIGINT / SIGTERM l'arrête (ce qui est fait est tout de même enregistré).\n";

// The choice is made at each call, so it must not be called before main has decided the language.
const char* HuntUsage() { return Tr(kHuntUsageFrench, kHuntUsageEnglish); }

namespace {

// The refusal message in RunHunt spells out 64 in both languages, so a new limit has to be changed
// there as well.
constexpr int kMaxJobs = 64;
// The exit status of a hunt stopped by a signal, as shells report it.
constexpr int kExitSignalBase = 128;

// A whole number from 0 to `most` in `text`; nullopt otherwise.
std::optional<int> ParseCount(const std::string& text, long most) {
  char* end = nullptr;
  // strtol reports an overflow through errno and leaves it alone on success, so an older error
  // would otherwise be taken for one of this number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // "12" gives 12; "12x" is refused because end stops on the x, and "-1" by the sign test. Empty
  // text needs its own test, since strtol then returns 0 with end on the terminator, which would
  // pass for a valid zero. The callers' limits fit in an int, so the cast below keeps the value.
  if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > most) return std::nullopt;
  return static_cast<int>(value);
}

// Splits HOST[:PORT] at the last colon. "cache:3128" gives server "cache" and port 3128; "cache"
// alone keeps the whole text, since substr up to npos takes everything, with port 8080. The
// settings are written before the checks, so after a false return they may hold a partial value
// and the caller has to give up, as RunHunt does.
bool ParseProxy(const std::string& text, HuntSettings& settings) {
  const size_t colon = text.rfind(':');
  settings.proxy_server = text.substr(0, colon);
  settings.proxy_port = 8080;
  if (colon == std::string::npos) return !text.empty();
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  // "cache:" fails here because an empty port reads as 0, "cache:80x" because of the leftover x,
  // and ":8080" because no server name remains.
  if (*end != '\0' || port <= 0 || port > 65535 || settings.proxy_server.empty()) return false;
  settings.proxy_port = static_cast<int>(port);
  return true;
}

// A failed load in JSON form; the text form is the console's red line.
void WriteFailed(const HuntOptions& options, const std::string& url, const std::string& reason) {
  // Does nothing without a monitor or in text mode, so callers may call it unconditionally after
  // printing their own text line.
  if (options.monitor == nullptr || !options.monitor->Records().Json()) return;
  options.monitor->Records().Write("failed", {{"url", url}, {"reason", reason}});
}

// The engine's request for the tool's options. A start page that failed has already
// been logged with its reason when its transfer failed; anything else is said here.
HuntRequest Request(const HuntOptions& options) {
  HuntRequest request;
  request.kind = options.kind;
  request.url = options.url;
  request.extensions = options.extensions;
  request.thumbnail_required = options.thumbnail_required;
  request.load_thumbnails = options.thumbnails;
  request.inclusions = options.inclusions;
  request.jobs = options.jobs;
  // The callback keeps a reference to options, so the request must not outlive them. RunHuntPhases
  // passes the request as a temporary while its caller still owns the options, which meets this.
  request.start_page_failed = [&options](const TWinHTTP* page, const std::string& url) {
    if (page == nullptr) return;
    // A finished transfer whose failure counts as reported has had its line already; going on
    // would announce the same page twice. A page without a transfer, or with an unfinished one, is
    // still to be announced.
    const bool logged = page->Download != nullptr && page->Download->Finished &&
                        IsReported(page->Download->Failure);
    if (logged) return;
    std::fprintf(stderr,
                 Tr("glanoir-cli hunt : chargement impossible de %s\n",
                    "glanoir-cli hunt: cannot load %s\n"),
                 url.c_str());
    WriteFailed(options, url, page->FailureText);
  };
  return request;
}

// Walks the tree depth first, a node before its children and siblings in order, so the paths come
// out in tree order rather than in the order the transfers ended. A node that is not stored is
// passed over but its children are still visited. RunHuntPhases calls it with the command lock
// held.
void PrintStored(const TWinHTTP& node, RecordWriter* records) {
  if (IsStoredOnDisk(node)) {
    const std::string path = node.LocalPath();
    if (records != nullptr && records->Json()) {
      records->Write("stored", {{"path", path}});
    } else {
      std::printf("%s\n", path.c_str());
    }
  }
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    PrintStored(*child, records);
  }
}

// The text line is deliberately not passed through Tr: both usage texts promise this exact
// wording, so scripts can read it whatever the language. In JSON mode the same five counts go out
// as one "summary" record, whose column names are also listed in the usage.
void PrintSummary(const HuntCounts& counts, RecordWriter* records) {
  if (records == nullptr || !records->Json()) {
    std::printf("pages: %d loaded, %d failed; images: %d stored, %d failed; thumbnails: %d\n",
                counts.pages_loaded, counts.pages_failed, counts.images_stored,
                counts.images_failed, counts.thumbnails);
    return;
  }
  const std::string numbers[] = {
      std::to_string(counts.pages_loaded), std::to_string(counts.pages_failed),
      std::to_string(counts.images_stored), std::to_string(counts.images_failed),
      std::to_string(counts.thumbnails)};
  records->Write("summary", {{"pages_loaded", numbers[0], true},
                             {"pages_failed", numbers[1], true},
                             {"images_stored", numbers[2], true},
                             {"images_failed", numbers[3], true},
                             {"thumbnails", numbers[4], true}});
}

// Why `folder` cannot take the pictures, made with its parents when missing; empty when it
// can. Told before any request, rather than as the failure of every load.
std::string DestinationProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return Tr("ce n'est pas un dossier", "not a folder");
    // Adding files to a folder takes both write and search permission, so a folder that can merely
    // be listed is refused here.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      return FileFailureReason(FailureOfErrno(errno));
    }
    return {};
  }
  // errno is copied at once, before another call can change it. Only "does not exist" leads to
  // making the folder; a failure such as a parent that denies access is reported as it is.
  const int looked_up = errno;
  if (looked_up != ENOENT) return FileFailureReason(FailureOfErrno(looked_up));
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // The error code of create_directories carries the system's errno value on this platform, so it
  // goes through the same wording as the stat and access failures.
  if (made) return FileFailureReason(FailureOfErrno(made.value()));
  return {};
}

// Says that the destination cannot be used, in the engine's words; false then.
bool DestinationUsable(const std::string& folder) {
  const std::string why = DestinationProblem(folder);
  if (why.empty()) return true;
  const std::string line = std::string(Tr("glanoir-cli hunt : le dossier de rangement ",
                                          "glanoir-cli hunt: the destination folder ")) +
                           folder + Tr(" est inutilisable : ", " cannot be used: ") + why + "\n";
  std::fputs(line.c_str(), stderr);
  return false;
}

// Shared by the trial before the hunt and the real save after it, so both failures read alike on
// standard error.
void ReportCannotSave(const std::string& path, const FileFailure& why) {
  const std::string line =
      std::string(Tr("glanoir-cli hunt : impossible d'enregistrer la chasse dans ",
                     "glanoir-cli hunt: cannot save the hunt to ")) +
      path + Tr(" : ", ": ") + FileFailureReason(why) + "\n";
  std::fputs(line.c_str(), stderr);
}

// Whether a hunt file can be written at `path`, tried before the hunt spends its time:
// the file that would replace it is made, then dropped.
bool SaveTargetUsable(const std::string& path) {
  const AtomicFile probe(path);
  if (probe.IsOpen()) return true;
  // EIO stands in when the probe failed without leaving an error number, so that the message still
  // has a reason to give.
  FileFailure why = FailureOfErrno(probe.Error() != 0 ? probe.Error() : EIO);
  // A folder, a device or a pipe of that name is no file to replace.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // The type of the existing target replaces the probe's own error: a folder gives EISDIR.
    // Anything else that is not a regular file starts from EINVAL, and its kind is then
    // overwritten so that the wording says it is not a file.
    why = FailureOfErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (!S_ISDIR(info.st_mode)) why.kind = FileFailureKind::kNotAFile;
  }
  ReportCannotSave(path, why);
  return false;
}

// What is wrong with an extension list, each entry once: an extension that does not start
// with a dot, or a last one not followed by a comma (the list's rule), either of which
// matches no file. The list is used as given; the warnings say how it would match.
std::vector<std::string> ExtensionWarnings(const std::string& list) {
  std::vector<std::string> entries;
  // Running up to and including list.size() lets an unterminated last entry be taken: ".jpg,png"
  // gives ".jpg" and "png". Empty pieces are skipped, so ",," adds nothing, and an entry therefore
  // has at least the one character that front() reads below.
  for (size_t at = 0; at <= list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    if (comma > at) entries.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  // The whole list as it should have been typed, offered in each warning: ".jpg,png" becomes
  // ".jpg,.png,". It is only a suggestion; the hunt keeps the list it was given.
  std::string mended;
  for (const std::string& entry : entries)
    mended += (entry.front() == '.' ? "" : ".") + entry + ",";
  std::vector<std::string> warnings;
  const auto warn = [&](const std::string& entry, const char* french, const char* english) {
    warnings.push_back(
        std::string(Tr("glanoir-cli hunt : attention : ", "glanoir-cli hunt: warning: ")) +
        Tr(french, english) + "\"" + entry + "\"" +
        Tr(" est prise telle quelle (voulez-vous dire --extensions ",
           " is used as given (did you mean --extensions ") +
        mended + Tr(" ?)\n", "?)\n"));
  };
  for (const std::string& entry : entries) {
    if (entry.front() != '.') {
      warn(entry, "une extension commence par un point ; ", "extensions start with a dot; ");
    }
  }
  // Only a last entry that has its dot is warned about here, since one without it was named by the
  // loop above. So ".jpg,.png" warns once about ".png", and ".jpg,png" once about "png".
  if (!list.empty() && list.back() != ',' && !entries.empty() && entries.back().front() == '.') {
    warn(entries.back(), "chaque extension est suivie d'une virgule ; ",
         "each extension is followed by a comma; ");
  }
  return warnings;
}

}  // namespace

// Leaves the header's password as it was when the variable is unset. It has to run before the hunt
// file is read, because the check made by HuntPasswordCheck compares against this field.
void TakeHuntPassword(HuntFileHeader& header) {
  if (const char* password = std::getenv("GLANOIR_HUNT_PASSWORD")) header.password = password;
}

// The returned function copies the path but refers to the caller's header, and keeps the command
// pointer as given: both must stay alive until the file has been read. The header's password is
// looked at when the function is called, not when it is made.
std::function<bool(const std::string&)> HuntPasswordCheck(const char* command,
                                                          const std::string& path,
                                                          const HuntFileHeader& header) {
  return [command, path, &header](const std::string& stored) {
    if (stored == header.password) return true;
    std::fprintf(stderr,
                 Tr("glanoir-cli %s : %s est protégé par un mot de passe (définir "
                    "GLANOIR_HUNT_PASSWORD)\n",
                    "glanoir-cli %s: %s is protected by a password (set GLANOIR_HUNT_PASSWORD)\n"),
                 command, path.c_str());
    return false;
  };
}

// Runs the phases in a fixed order: pages, thumbnails, pictures, then the report. Thumbnails and
// pictures are taken from what the analysis put in the tree, so they cannot come first. Each step
// after the page loading is skipped once the session is stopped, yet the report at the end still
// runs, so an interrupted hunt prints what it had stored. Returns false when the page phase failed
// or when the tree counts a failed page or picture.
bool RunHuntPhases(HuntSession& session, const HuntOptions& options, bool analyse) {
  const auto phase = [&](HuntPhase next) {
    if (options.monitor != nullptr) options.monitor->StartPhase(next);
  };
  bool ok = true;
  if (analyse) {
    phase(HuntPhase::kPages);
    // The prefix names the engine's function, not this command's entry point of the same name. It
    // is what sets ok; a run that only takes up pending pages leaves ok true and is judged by the
    // counts alone.
    ok = glanoir::RunHunt(session, Request(options));
  }
  // A crawl loads the pages of the site; their pictures are found as a gallery's are, as
  // is done for the pages of a saved hunt that were never analysed.
  const bool site = analyse && options.kind == HuntKind::kSite;
  if ((site || (!analyse && options.analyse_pending)) && !session.Stopped()) {
    // A hunt of kind images looks at the pictures in the page itself, so the demand for a
    // thumbnail is switched off with it, whatever --any-link says. The other kinds follow links
    // and keep the option's value.
    const bool links_mode = options.kind != HuntKind::kImages;
    CommandLockHold hold(&session.Lock());
    (void)GrowWalk(session.Root(), links_mode && options.thumbnail_required, options.extensions,
                   links_mode);
  }
  if (options.thumbnails && !session.Stopped()) {
    phase(HuntPhase::kThumbnails);
    session.CollectFinished();
    // One worker whatever --jobs says. The pass is repeated until it returns 0, and the stop
    // request is looked at before each new pass.
    session.RunWorkers(1, [&] {
      while (!session.Stopped() && ThumbnailPass(session.Root()) > 0) {
      }
    });
  }
  if (options.store && !session.Stopped()) {
    phase(HuntPhase::kPictures);
    session.CollectFinished();
    // The result of the walk is dropped because success is judged later, from the counts taken
    // over the whole tree.
    session.RunWorkers(options.jobs, [&] { (void)LoadImagesWalk(session.Root()); });
  }
  phase(HuntPhase::kNone);
  session.CollectFinished();
  // Held from here to the return, so the printed paths and the counts describe the same state of
  // the tree. The caller can take the lock again only after this function has returned.
  CommandLockHold hold(&session.Lock());
  RecordWriter* records = options.monitor != nullptr ? &options.monitor->Records() : nullptr;
  if (options.store) PrintStored(session.Root(), records);
  const HuntCounts counts = CountTree(session.Root(), true);
  PrintSummary(counts, records);
  std::fflush(stdout);
  // The thumbnail count plays no part in the result; only failed pages and failed images turn a
  // good run into a failure.
  return ok && counts.pages_failed == 0 && counts.images_failed == 0;
}

int RunHunt(int argc, char** argv) {
  Args args(argc, argv, 2,
            {"dest", "kind", "extensions", "jobs", "include", "exclude", "proxy", "proxy-user",
             "open", "save", "max-page-size", "max-picture-size", "timeout"},
            {"any-link", "thumbnails", "keep-thumbnails", "store", "indirect", "no-redirect",
             "json", "quiet", "verbose", "progress", "help"});
  if (args.Has("help")) {
    std::fputs(HuntUsage(), stdout);
    return kExitOk;
  }
  HuntOptions options;
  HuntSettings settings;
  // One slot for all the checks below: a later one overwrites an earlier one, so only the last
  // mistake is shown. `hunt URL --kind foo` without --dest, for example, complains about --dest
  // and not about the kind.
  std::string error;
  if (args.Positionals().size() > 1)
    error = Tr("une seule URL au plus", "expected at most one URL");
  if (!args.Positionals().empty()) options.url = args.Positionals().front();
  const std::string kind = args.Value("kind", "normal");
  options.extensions = args.Value("extensions", options.extensions);
  options.open_file = args.Value("open");
  options.save_file = args.Value("save");
  if (const std::optional<HuntKind> parsed = ParseHuntKind(kind)) {
    options.kind = *parsed;
  } else {
    error = Tr("--kind inconnu : ", "unknown --kind ") + kind;
  }
  if (args.Has("jobs")) {
    char* end = nullptr;
    const std::string jobs = args.Value("jobs");
    const long value = std::strtol(jobs.c_str(), &end, 10);
    if (jobs.empty() || *end != '\0' || value < 1 || value > kMaxJobs) {
      error = Tr("--jobs prend de 1 à 64", "--jobs takes 1 to 64");
    }
    // Stored even when out of range, which does no harm because error is then set and the command
    // ends before the job count is used.
    options.jobs = static_cast<int>(value);
  }
  // Limits for the numeric options, each tied to the setting it writes: 1 << 20 is 1048576 for the
  // two sizes in MB, 1 << 24 is 16777216 for the seconds. Zero is accepted. After a bad value the
  // field keeps its default and error ends the command.
  const struct {
    const char* name;
    int* field;
    long most;
  } numbers[] = {{"max-page-size", &settings.max_page_mb, 1 << 20},
                 {"max-picture-size", &settings.max_picture_mb, 1 << 20},
                 {"timeout", &settings.page_timeout_seconds, 1 << 24}};
  for (const auto& number : numbers) {
    if (!args.Has(number.name)) continue;
    const std::optional<int> value = ParseCount(args.Value(number.name), number.most);
    if (!value) {
      error = std::string("--") + number.name +
              Tr(" prend un nombre entier à partir de 0", " takes a whole number from 0");
    }
    *number.field = value.value_or(*number.field);
  }
  // The loop wrote only the page limit, so one --timeout is copied to the pictures here. Without
  // the option the two limits keep their separate defaults.
  if (args.Has("timeout")) settings.image_timeout_seconds = settings.page_timeout_seconds;
  // A saved hunt can supply both the address and the folder, which is why --open lifts this demand
  // and the next one.
  if (options.url.empty() && options.open_file.empty()) {
    error = Tr("une URL ou --open FICHIER est attendue", "expected a URL or --open FILE");
  }
  if (!args.Has("dest") && options.open_file.empty()) {
    error = Tr("--dest DOSSIER est obligatoire", "--dest DIR is required");
  }
  if (args.Has("proxy") && !ParseProxy(args.Value("proxy"), settings)) {
    error = Tr("--proxy incorrect", "bad --proxy");
  }
  // An option the command does not know is said first: the checks above read nothing of it.
  if (!args.ok()) error = args.Error();
  if (!error.empty()) {
    std::fprintf(stderr, Tr("glanoir-cli hunt : %s\nusage : %s", "glanoir-cli hunt: %s\nusage: %s"),
                 error.c_str(), HuntUsage());
    return kExitUsage;
  }

  Verbosity verbosity;
  verbosity.quiet = args.Has("quiet");
  // Quiet wins when both are given.
  verbosity.verbose = args.Has("verbose") && !verbosity.quiet;
  verbosity.progress = args.Has("progress");
  if (!verbosity.quiet) {
    for (const std::string& warning : ExtensionWarnings(options.extensions)) {
      std::fputs(warning.c_str(), stderr);
    }
  }
  options.thumbnail_required = !args.Has("any-link");
  options.thumbnails = args.Has("thumbnails");
  options.store = args.Has("store");
  options.inclusions = args.Values("include");
  settings.exclusion_lines = args.Values("exclude");
  settings.indirect_links = args.Has("indirect");
  settings.follow_redirections = !args.Has("no-redirect");
  settings.keep_thumbnails = args.Has("keep-thumbnails");
  settings.proxy_user = args.Value("proxy-user");
  // An unset variable leaves the password setting as it was.
  if (const char* password = std::getenv("GLANOIR_PROXY_PASSWORD"))
    settings.proxy_password = password;
  settings.user_agent = DefaultUserAgent();
  if (args.Has("dest")) {
    // Made absolute because the folder also goes into the hunt file, where a relative path would
    // change meaning when the file is opened from another directory.
    settings.destination_folder = std::filesystem::absolute(args.Value("dest")).string();
    // Before anything is read or loaded: the nodes of a hunt file make their folders there.
    if (!DestinationUsable(settings.destination_folder)) return kExitFailed;
  }
  // Passing this trial does not replace the check on the real save at the end, since the disk or
  // the permissions can change during a long hunt.
  if (!options.save_file.empty() && !SaveTargetUsable(options.save_file)) return kExitFailed;

  // Serves both ways: it carries the command line's values and the password into the reading of a
  // hunt file, which fills it, and is brought up to date again before the saving.
  HuntFileHeader header;
  header.destination_folder = settings.destination_folder;
  header.exclusions = settings.exclusion_lines;
  TakeHuntPassword(header);
  header.indirect_links = settings.indirect_links;
  header.address = options.url;

  HuntSession session(settings);
  HuntTree& tree = session.Tree();
  tree.MakeRoot();
  // Declared after the session it watches, so it is destroyed first.
  HuntMonitor monitor(session, verbosity, args.Has("json"));
  options.monitor = &monitor;
  bool file_complete = true;
  if (!options.open_file.empty()) {
    CommandLockHold hold(&session.Lock());
    HuntReadOptions read_options;
    read_options.accept_password = HuntPasswordCheck("hunt", options.open_file, header);
    // The nodes of the file make their folders in the destination as they are read.
    read_options.resolve_destination = [&](const std::string& stored, const std::string& current) {
      if (args.Has("dest")) return current;  // the command line's folder wins
      std::string folder = ResolveDestinationFolder(stored, current);
      // Set from inside the reader, since the folder must be known before the nodes are read;
      // waiting for ReadHuntFile to return would be too late for them.
      tree.Settings().destination_folder = folder;
      return folder;
    };
    const HuntFileReadResult read = ReadHuntFile(
        options.open_file, header, tree.Settings().scramble_key,
        [&](std::istream& in, int version) { return ReadNodeList(session.Root(), in, version); },
        read_options);
    // The reader has said why (the file and the system's reason, or the password).
    if (!read.success) return kExitFailed;
    // A damaged file is used as far as it could be read; the run still fails.
    file_complete = read.Complete();
    // From here on the tree's settings are the ones read and changed; the local settings are not
    // consulted again. An option given on the command line replaces the file's value and is not
    // merged with it: with `--exclude ads`, the exclusions stored in the file are ignored.
    HuntSettings& loaded = tree.Settings();
    if (!args.Has("exclude")) loaded.exclusion_lines = header.exclusions;
    if (!args.Has("indirect")) loaded.indirect_links = header.indirect_links;
    if (options.url.empty()) options.url = header.address;
    // Opening a file without a URL means carrying on with its unanalysed pages. This looks at the
    // positional arguments because options.url may just have been filled from the file.
    options.analyse_pending = args.Positionals().empty();
    if (!args.Has("dest")) {
      // A file damaged before its folder names none: the rule of a folder that cannot be made.
      if (loaded.destination_folder.empty()) {
        std::error_code no_temp;
        loaded.destination_folder =
            ResolveDestinationFolder("", std::filesystem::temp_directory_path(no_temp).string());
      }
      if (!DestinationUsable(loaded.destination_folder)) return kExitFailed;
    }
  }

  // Three cases: a URL alone is analysed; --open with a URL analyses that URL inside the loaded
  // tree; --open alone passes false even though the URL now holds the file's address, so the start
  // page is not analysed again and only pending pages are.
  bool ok = RunHuntPhases(
      session, options,
      !options.url.empty() && (options.open_file.empty() || !args.Positionals().empty()));
  {
    CommandLockHold hold(&session.Lock());
    if (!options.save_file.empty()) {
      // Refreshed from the tree's settings because opening a file may have changed the folder, the
      // exclusions and the indirect setting since the header was first filled. This also runs
      // after a stop, which is how an interrupted hunt can be taken up again with --open.
      header.destination_folder = tree.Settings().destination_folder;
      header.exclusions = tree.Settings().exclusion_lines;
      header.indirect_links = tree.Settings().indirect_links;
      header.address = options.url;
      FileFailure why;
      if (!WriteHuntFile(
              options.save_file, header, tree.Settings().scramble_key,
              [&](std::ostream& out) { return WriteNodeList(session.Root(), out); }, &why)) {
        ReportCannotSave(options.save_file, why);
        ok = false;
      }
    }
  }
  // Checked after the save, and ahead of the ordinary result, so a stopped hunt reports the signal
  // even if something also failed: SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143.
  if (const int signal_number = HuntMonitor::StopSignal(); signal_number != 0) {
    return kExitSignalBase + signal_number;
  }
  return ok && file_complete ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
