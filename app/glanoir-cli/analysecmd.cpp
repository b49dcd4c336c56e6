// glanoir-cli analyse: runs the page analysis over a file and prints what it found.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "engine/analysislisting.h"
#include "engine/httpanalyse.h"
#include "support/wholefile.h"

namespace glanoir::cli {

static const char* const kAnalyseUsage =
    "glanoir-cli analyse [--url URL] [--filter LIST] [--links] [--free-images] "
    "[--thumbnail-required]\n"
    "                    [--select [--include LINE]... [--exclude LINE]... [--indirect]] FILE|-\n"
    "  Prints one line per entry found: target TAB thumbnail TAB linktext (escaped).\n"
    "  With --select only the links accepted by the link selection are printed, unwrapped.\n";
const char* AnalyseUsage() { return kAnalyseUsage; }

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define GLANOIR_FREE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define GLANOIR_FREE_AT_EXIT 1
#endif
#endif

// What one run holds: the page and a million small strings on a large gallery page.
struct AnalyseRun {
  WholeFile page;
  AnalysisLists lists;
};

// Freeing the run's blocks one by one costs more at the end of a large analysis than
// writing its output; the process is about to give its memory back whole, so the run is
// left to it. Sanitizer builds free the run as usual, so that their leak checks hold.
#if defined(GLANOIR_FREE_AT_EXIT)
void KeepUntilExit(std::unique_ptr<AnalyseRun> /*run*/) {}
#else
AnalyseRun* run_left_to_exit = nullptr;
void KeepUntilExit(std::unique_ptr<AnalyseRun> run) { run_left_to_exit = run.release(); }
#endif

}  // namespace

int RunAnalyse(int argc, char** argv) {
  Args args(argc, argv, 2, {"url", "filter", "include", "exclude"},
            {"links", "free-images", "thumbnail-required", "select", "indirect", "help"});
  if (args.Has("help")) {
    std::fputs(kAnalyseUsage, stdout);
    return kExitOk;
  }
  const bool select = args.Has("select");
  if (!args.ok() || args.Positionals().size() != 1 ||
      (!select && (args.Has("include") || args.Has("exclude") || args.Has("indirect")))) {
    std::fprintf(stderr, "glanoir-cli analyse: %s\nusage: %s",
                 args.ok() ? "expected one FILE (or -), and --include/--exclude/--indirect "
                             "only with --select"
                           : args.Error().c_str(),
                 kAnalyseUsage);
    return kExitUsage;
  }

  auto run = std::make_unique<AnalyseRun>();
  const std::string& path = args.Positionals().front();
  if (!run->page.Read(path)) {
    std::fprintf(stderr, "glanoir-cli analyse: cannot read %s\n", path.c_str());
    return kExitFailed;
  }

  const std::string filter = args.Value("filter");  // the options hold a view of it
  ListingOptions options;
  options.analysis = HuntAnalysis(filter, args.Has("links"), args.Has("free-images"),
                                  args.Has("thumbnail-required"));
  options.select = select;
  options.inclusion_lines = &args.Values("include");
  options.exclusion_lines = &args.Values("exclude");
  options.indirect_links = args.Has("indirect");
  const bool complete =
      WriteAnalysisListing(run->page.Text(), args.Value("url"), options, run->lists, stdout);
  KeepUntilExit(std::move(run));
  return complete ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
