// glanoir-cli demo: serves a small gallery made on the spot on 127.0.0.1 and hunts it,
// so that the main job can be seen working without a display or a network.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/demoserver.h"
#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntrun.h"
#include "app/glanoir-cli/huntmonitor.h"

namespace glanoir::cli {

static const char* const kDemoUsage =
    "glanoir-cli demo [--dest DIR] [--keep-serving]\n"
    "  Serves a demo gallery on 127.0.0.1, hunts it (page, thumbnails, images) into DIR\n"
    "  (default: a new folder under the temporary folder) and prints what it stored.\n";
const char* DemoUsage() { return kDemoUsage; }

int RunDemo(int argc, char** argv) {
  Args args(argc, argv, 2, {"dest"}, {"keep-serving", "help"});
  if (args.Has("help")) {
    std::fputs(kDemoUsage, stdout);
    return kExitOk;
  }
  if (!args.ok() || !args.Positionals().empty()) {
    std::fprintf(stderr, "glanoir-cli demo: %s\nusage: %s",
                 args.ok() ? "no arguments expected" : args.Error().c_str(), kDemoUsage);
    return kExitUsage;
  }

  DemoServer server;
  if (!server.Ok()) {
    std::fprintf(stderr, "glanoir-cli demo: cannot listen on 127.0.0.1\n");
    return kExitFailed;
  }

  std::string dest = args.Value("dest");
  if (dest.empty()) {
    std::error_code error;
    dest = (std::filesystem::temp_directory_path(error) / "glanoir-demo-XXXXXX").string();
    if (mkdtemp(dest.data()) == nullptr) dest.clear();
  }
  int status = kExitFailed;
  if (!dest.empty()) {
    const std::string url = server.Url();
    std::printf("demo: serving the gallery at %s\n", url.c_str());
    std::printf("demo: hunting it into %s\n", std::filesystem::absolute(dest).c_str());
    std::fflush(stdout);
    HuntSettings settings;
    settings.destination_folder = std::filesystem::absolute(dest).string();
    settings.user_agent = DefaultUserAgent();
    HuntOptions options;
    options.url = url;
    options.extensions = ".jpg,.jpeg,.gif,";
    options.thumbnails = true;
    options.store = true;
    {
      std::error_code ignored;
      std::filesystem::create_directories(settings.destination_folder, ignored);
      HuntSession session(settings);
      session.Tree().MakeRoot();
      HuntMonitor monitor(session);
      options.monitor = &monitor;
      status = RunHuntPhases(session, options, true) ? kExitOk : kExitFailed;
    }
    std::printf("demo: the pictures are in %s\n", settings.destination_folder.c_str());
    if (args.Has("keep-serving")) {
      std::printf("demo: still serving at %s (Ctrl+C ends)\n", url.c_str());
      std::fflush(stdout);
      server.ServeForever();
      return status;
    }
  }
  return status;
}

}  // namespace glanoir::cli
