// glanoir-cli analyse: runs the page analysis over a file and prints what it found.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "engine/httpanalyse.h"
#include "support/tsv.h"
#include "support/uniquefile.h"

namespace glanoir::cli {

static const char* const kAnalyseUsage =
    "glanoir-cli analyse [--url URL] [--filter LIST] [--links] [--free-images] "
    "[--thumbnail-required]\n"
    "                    [--select [--include LINE]... [--exclude LINE]... [--indirect]] FILE|-\n"
    "  Prints one line per entry found: target TAB thumbnail TAB linktext (escaped).\n"
    "  With --select only the links accepted by the link selection are printed, unwrapped.\n";
const char* AnalyseUsage() { return kAnalyseUsage; }

namespace {

bool ReadAll(const std::string& path, std::string& text) {
  UniqueFile owned;
  std::FILE* file = stdin;
  if (path != "-") {
    owned = OpenFile(path, "rb");
    if (owned == nullptr) return false;
    file = owned.get();
  }
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return std::ferror(file) == 0;
}

void PrintEntry(std::string_view target, std::string_view thumbnail, std::string_view text) {
  std::string line = TsvLine({target, thumbnail, text});
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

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

  std::string page;
  const std::string& path = args.Positionals().front();
  if (!ReadAll(path, page)) {
    std::fprintf(stderr, "glanoir-cli analyse: cannot read %s\n", path.c_str());
    return kExitFailed;
  }

  std::vector<std::string> targets, thumbnails, texts;
  const bool complete = AnalysePage(page, args.Value("url"),
                                    HuntAnalysis(args.Value("filter"), args.Has("links"),
                                                 args.Has("free-images"),
                                                 args.Has("thumbnail-required")),
                                    targets, thumbnails, &texts);

  const std::vector<std::string>& inclusions = args.Values("include");
  const std::vector<std::string>& exclusions = args.Values("exclude");
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!select) {
      PrintEntry(targets[i], thumbnails[i], texts[i]);
      continue;
    }
    SelectedLink link = SelectLink(targets[i], &texts[i], inclusions.empty() ? nullptr : &inclusions,
                                   &exclusions, args.Has("indirect"));
    if (link.accepted) PrintEntry(UnwrapGalleryLink(link.target), thumbnails[i], link.link_text);
  }
  return complete ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
