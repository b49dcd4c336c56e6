// glanoir-cli demo: serves a small gallery made on the spot on 127.0.0.1 and hunts it,
// so that the main job can be seen working without a display or a network.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntmonitor.h"
#include "app/glanoir-cli/huntrun.h"
#include "demo/demoserver.h"
#include "support/console.h"

namespace glanoir::cli {

// Runs a whole hunt against a gallery that the process serves to itself, through the same phase
// runner as the hunt command. RunDemo checks its arguments, starts the server, settles on a
// destination folder, then hands a session and its options to RunHuntPhases, whose result becomes
// the exit status. The server object has to outlive the hunt, because the pages and pictures are
// requested from it while the phases run. An empty destination path stands for "no folder could be
// made" and skips the hunt.
const char* DemoUsage() {
  return Tr(
      "glanoir-cli demo [--dest DOSSIER] [--keep-serving]\n"
      "  Sert une galerie de démonstration sur 127.0.0.1, la chasse (page, miniatures,\n"
      "  images) dans DOSSIER (par défaut un nouveau dossier sous le dossier temporaire)\n"
      "  et affiche ce qu'elle a rangé : des lignes \"demo: ...\" qui disent l'adresse\n"
      "  servie et le dossier, une ligne par image rangée (son chemin), puis la ligne de\n"
      "  bilan de hunt : \"pages: L loaded, F failed; images: S stored, F failed;\n"
      "  thumbnails: T\".\n"
      "  --keep-serving  continue de servir la galerie ensuite, jusqu'à Ctrl+C.\n"
      "  Code de sortie : 0 tout a été rangé, 1 un échec, 2 usage.\n",
      "glanoir-cli demo [--dest DIR] [--keep-serving]\n"
      "  Serves a demo gallery on 127.0.0.1, hunts it (page, thumbnails, images) into DIR\n"
      "  (default: a new folder under the temporary folder) and prints what it stored:\n"
      "  \"demo: ...\" lines that tell the address served and the folder, one line per\n"
      "  stored picture (its path), then hunt's summary line: \"pages: L loaded, F failed;\n"
      "  images: S stored, F failed; thumbnails: T\".\n"
      "  --keep-serving  goes on serving the gallery afterwards, until Ctrl+C.\n"
      "  Exit status: 0 everything was stored, 1 a failure, 2 usage.\n");
}

int RunDemo(int argc, char** argv) {
  Args args(argc, argv, 2, {"dest"}, {"keep-serving", "help"});
  // Tested before the argument errors, so `demo --help extra` prints the usage on standard output
  // and returns 0 rather than 2.
  if (args.Has("help")) {
    std::fputs(DemoUsage(), stdout);
    return kExitOk;
  }
  if (!args.ok() || !args.Positionals().empty()) {
    // Two causes share this message: when the parser is content, only a stray positional argument
    // can have led here; otherwise its own error text is shown.
    std::fprintf(
        stderr, Tr("glanoir-cli demo : %s\nusage : %s", "glanoir-cli demo: %s\nusage: %s"),
        args.ok() ? Tr("aucun argument attendu", "no arguments expected") : args.Error().c_str(),
        DemoUsage());
    return kExitUsage;
  }

  DemoServer server;
  if (!server.Ok()) {
    std::fputs(Tr("glanoir-cli demo : impossible d'écouter sur 127.0.0.1\n",
                  "glanoir-cli demo: cannot listen on 127.0.0.1\n"),
               stderr);
    return kExitFailed;
  }

  std::string dest = args.Value("dest");
  if (dest.empty()) {
    std::error_code error;
    dest = (std::filesystem::temp_directory_path(error) / "glanoir-demo-XXXXXX").string();
    // mkdtemp replaces the six X in dest's own buffer, so dest holds the name of the folder really
    // made once this succeeds.
    if (mkdtemp(dest.data()) == nullptr) {
      std::fputs(
          Tr("glanoir-cli demo : impossible de créer un dossier sous le dossier temporaire\n",
             "glanoir-cli demo: cannot make a folder under the temporary folder\n"),
          stderr);
      dest.clear();
    }
  }
  // Starts as a failure so that a run without a destination returns 1 with no further test.
  int status = kExitFailed;
  if (!dest.empty()) {
    const std::string url = server.Url();
    std::printf(Tr("demo: la galerie est servie à %s\n", "demo: serving the gallery at %s\n"),
                url.c_str());
    std::printf(Tr("demo: chasse dans %s\n", "demo: hunting it into %s\n"),
                std::filesystem::absolute(dest).c_str());
    // Standard output is block-buffered when piped; without the flush a reader would not see the
    // address until later.
    std::fflush(stdout);
    HuntSettings settings;
    settings.destination_folder = std::filesystem::absolute(dest).string();
    settings.user_agent = DefaultUserAgent();
    HuntOptions options;
    options.url = url;
    // The list's rule wants a comma after the last extension too.
    options.extensions = ".jpg,.jpeg,.gif,";
    options.thumbnails = true;
    options.store = true;
    {
      // The error is dropped here. A folder from mkdtemp already exists, so only one named by
      // --dest can be missing.
      std::error_code ignored;
      std::filesystem::create_directories(settings.destination_folder, ignored);
      HuntSession session(settings);
      session.Tree().MakeRoot();
      HuntMonitor monitor(session);
      // The monitor lives in this block only: options.monitor must not be used after it.
      options.monitor = &monitor;
      status = RunHuntPhases(session, options, true) ? kExitOk : kExitFailed;
    }
    std::printf(Tr("demo: les images sont dans %s\n", "demo: the pictures are in %s\n"),
                settings.destination_folder.c_str());
    if (args.Has("keep-serving")) {
      std::printf(Tr("demo: toujours servie à %s (Ctrl+C arrête)\n",
                     "demo: still serving at %s (Ctrl+C ends)\n"),
                  url.c_str());
      std::fflush(stdout);
      server.ServeForever();
      return status;
    }
  }
  return status;
}

}  // namespace glanoir::cli
