// glanoir-cli hunt: what the toolbar commands run, headless.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntrun.h"
#include "app/glanoir-cli/huntmonitor.h"
#include "engine/http.h"
#include "engine/huntfile.h"
#include "engine/huntsession.h"
#include "engine/nodelist.h"
#include "engine/nodeops.h"
#include "support/ansiext.h"

namespace glanoir::cli {

static const char* const kHuntUsage =
    "glanoir-cli hunt [URL] --dest DIR [--kind normal|images|pages|list|site] [--extensions LIST]\n"
    "     [--any-link] [--thumbnails] [--keep-thumbnails] [--store] [--jobs N]\n"
    "     [--include TEXT]... [--exclude TEXT]... [--indirect] [--no-redirect]\n"
    "     [--proxy HOST[:PORT]] [--proxy-user USER] [--open FILE] [--save FILE]\n"
    "     [--max-page-size MB] [--max-picture-size MB] [--timeout SECONDS]\n"
    "  Loads and analyses the page as the toolbar command of that kind does, then loads the\n"
    "  thumbnails and stores the images when asked. Prints each stored image's path, then\n"
    "  a summary line. The proxy password comes from GLANOIR_PROXY_PASSWORD.\n"
    "  A page larger than --max-page-size (default 256 MB) or a picture larger than\n"
    "  --max-picture-size (default 512 MB) fails; so does a transfer that receives nothing\n"
    "  for --timeout seconds (default 60 for pages, 120 for pictures; 0: no limit).\n"
    "  Exit status: 0 when everything asked for succeeded, 1 when a page or a picture failed\n"
    "  (after the summary), 2 for bad usage, 130 / 143 when stopped by SIGINT / SIGTERM\n"
    "  (what was done is still saved).\n";
const char* HuntUsage() { return kHuntUsage; }

namespace {

constexpr int kMaxJobs = 64;
// The exit status of a hunt stopped by a signal, as shells report it.
constexpr int kExitSignalBase = 128;

// A whole number from 0 to `most` in `text`; nullopt otherwise.
std::optional<int> ParseCount(const std::string& text, long most) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > most) return std::nullopt;
  return static_cast<int>(value);
}


bool ParseProxy(const std::string& text, HuntSettings& settings) {
  const size_t colon = text.rfind(':');
  settings.proxy_server = text.substr(0, colon);
  settings.proxy_port = 8080;
  if (colon == std::string::npos) return !text.empty();
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535 || settings.proxy_server.empty()) return false;
  settings.proxy_port = static_cast<int>(port);
  return true;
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
  request.start_page_failed = [](const TWinHTTP* page, const std::string& url) {
    if (page == nullptr) return;
    const bool logged =
        page->Download != nullptr && page->Download->Finished && IsReported(page->Download->Failure);
    if (!logged) std::fprintf(stderr, "glanoir-cli hunt: cannot load %s\n", url.c_str());
  };
  return request;
}

void PrintStored(const TWinHTTP& node) {
  if (IsStoredOnDisk(node)) std::printf("%s\n", node.LocalPath().c_str());
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    PrintStored(*child);
  }
}

}  // namespace

void TakeHuntPassword(HuntFileHeader& header) {
  if (const char* password = std::getenv("GLANOIR_HUNT_PASSWORD")) header.password = password;
}

std::function<bool(const std::string&)> HuntPasswordCheck(const char* command,
                                                          const std::string& path,
                                                          const HuntFileHeader& header) {
  return [command, path, &header](const std::string& stored) {
    if (stored == header.password) return true;
    std::fprintf(stderr, "glanoir-cli %s: %s is protected by a password (set GLANOIR_HUNT_PASSWORD)\n",
                 command, path.c_str());
    return false;
  };
}

bool RunHuntPhases(HuntSession& session, const HuntOptions& options, bool analyse) {
  bool ok = true;
  if (analyse) ok = glanoir::RunHunt(session, Request(options));
  if (options.thumbnails && !session.Stopped()) {
    session.CollectFinished();
    session.RunWorkers(1, [&] {
      while (!session.Stopped() && ThumbnailPass(session.Root()) > 0) {
      }
    });
  }
  if (options.store && !session.Stopped()) {
    session.CollectFinished();
    session.RunWorkers(options.jobs, [&] { (void)LoadImagesWalk(session.Root()); });
  }
  session.CollectFinished();
  CommandLockHold hold(&session.Lock());
  if (options.store) PrintStored(session.Root());
  const HuntCounts counts = CountTree(session.Root(), true);
  std::printf("pages: %d loaded, %d failed; images: %d stored, %d failed; thumbnails: %d\n",
              counts.pages_loaded, counts.pages_failed, counts.images_stored, counts.images_failed,
              counts.thumbnails);
  std::fflush(stdout);
  return ok && counts.pages_failed == 0 && counts.images_failed == 0;
}

int RunHunt(int argc, char** argv) {
  Args args(argc, argv, 2,
            {"dest", "kind", "extensions", "jobs", "include", "exclude", "proxy", "proxy-user",
             "open", "save", "max-page-size", "max-picture-size", "timeout"},
            {"any-link", "thumbnails", "keep-thumbnails", "store", "indirect", "no-redirect",
             "help"});
  if (args.Has("help")) {
    std::fputs(kHuntUsage, stdout);
    return kExitOk;
  }
  HuntOptions options;
  HuntSettings settings;
  std::string error;
  if (!args.ok()) error = args.Error();
  if (args.Positionals().size() > 1) error = "expected at most one URL";
  if (!args.Positionals().empty()) options.url = args.Positionals().front();
  const std::string kind = args.Value("kind", "normal");
  options.extensions = args.Value("extensions", options.extensions);
  options.open_file = args.Value("open");
  options.save_file = args.Value("save");
  if (const std::optional<HuntKind> parsed = ParseHuntKind(kind)) {
    options.kind = *parsed;
  } else {
    error = "unknown --kind " + kind;
  }
  if (args.Has("jobs")) {
    char* end = nullptr;
    const std::string jobs = args.Value("jobs");
    const long value = std::strtol(jobs.c_str(), &end, 10);
    if (jobs.empty() || *end != '\0' || value < 1 || value > kMaxJobs) error = "--jobs takes 1 to 64";
    options.jobs = static_cast<int>(value);
  }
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
    if (!value) error = std::string("--") + number.name + " takes a whole number from 0";
    *number.field = value.value_or(*number.field);
  }
  if (args.Has("timeout")) settings.image_timeout_seconds = settings.page_timeout_seconds;
  if (options.url.empty() && options.open_file.empty()) error = "expected a URL or --open FILE";
  if (!args.Has("dest") && options.open_file.empty()) error = "--dest DIR is required";
  if (args.Has("proxy") && !ParseProxy(args.Value("proxy"), settings)) error = "bad --proxy";
  if (!error.empty()) {
    std::fprintf(stderr, "glanoir-cli hunt: %s\nusage: %s", error.c_str(), kHuntUsage);
    return kExitUsage;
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
  if (const char* password = std::getenv("GLANOIR_PROXY_PASSWORD")) settings.proxy_password = password;
  settings.user_agent = DefaultUserAgent();
  if (args.Has("dest")) {
    settings.destination_folder = std::filesystem::absolute(args.Value("dest")).string();
  }

  HuntFileHeader header;
  header.destination_folder = settings.destination_folder;
  header.exclusions = settings.exclusion_lines;
  TakeHuntPassword(header);
  header.indirect_links = settings.indirect_links;
  header.address = options.url;

  HuntSession session(settings);
  HuntTree& tree = session.Tree();
  tree.MakeRoot();
  HuntMonitor monitor(session);
  bool ok = true;
  if (!options.open_file.empty()) {
    CommandLockHold hold(&session.Lock());
    HuntReadOptions read_options;
    read_options.accept_password = HuntPasswordCheck("hunt", options.open_file, header);
    // The nodes of the file make their folders in the destination as they are read.
    read_options.resolve_destination = [&](const std::string& stored, const std::string& current) {
      if (args.Has("dest")) return current;  // the command line's folder wins
      std::string folder = ResolveDestinationFolder(stored, current);
      tree.Settings().destination_folder = folder;
      return folder;
    };
    const HuntFileReadResult read = ReadHuntFile(
        options.open_file, header, tree.Settings().scramble_key,
        [&](std::istream& in, int version) { return ReadNodeList(session.Root(), in, version); },
        read_options);
    if (!read.success) return kExitFailed;
    HuntSettings& loaded = tree.Settings();
    if (!args.Has("exclude")) loaded.exclusion_lines = header.exclusions;
    if (!args.Has("indirect")) loaded.indirect_links = header.indirect_links;
    if (options.url.empty()) options.url = header.address;
  }
  std::error_code ignored;
  std::filesystem::create_directories(tree.Settings().destination_folder, ignored);

  ok = RunHuntPhases(session, options,
                     !options.url.empty() && (options.open_file.empty() || !args.Positionals().empty()));
  {
    CommandLockHold hold(&session.Lock());
    if (!options.save_file.empty()) {
      header.destination_folder = tree.Settings().destination_folder;
      header.exclusions = tree.Settings().exclusion_lines;
      header.indirect_links = tree.Settings().indirect_links;
      header.address = options.url;
      if (!WriteHuntFile(options.save_file, header, tree.Settings().scramble_key,
                         [&](std::ostream& out) { return WriteNodeList(session.Root(), out); })) {
        ok = false;
      }
    }
  }
  if (const int signal_number = HuntMonitor::StopSignal(); signal_number != 0) {
    return kExitSignalBase + signal_number;
  }
  return ok ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
