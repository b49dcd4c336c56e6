// glanoir-cli: the headless tool. Results go to standard output; progress and the
// console log go to standard error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "app/glanoir-cli/commands.h"
#include "platform/curlglobal.h"
#include "support/console.h"
#include "support/consoleviews.h"
#include "support/version.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* (*usage)();
  const char* summary;
};

const Command kCommands[] = {
    {"analyse", glanoir::cli::RunAnalyse, glanoir::cli::AnalyseUsage,
     "list the links, thumbnails and images of an HTML page"},
    {"hunt", glanoir::cli::RunHunt, glanoir::cli::HuntUsage,
     "load and analyse a page, load its thumbnails, store its images"},
    {"demo", glanoir::cli::RunDemo, glanoir::cli::DemoUsage,
     "serve a demo gallery on 127.0.0.1 and hunt it"},
    {"show", glanoir::cli::RunShow, glanoir::cli::ShowUsage, "print what a hunt file holds"},
    {"signature", glanoir::cli::RunSignature, glanoir::cli::SignatureUsage,
     "print the similarity signatures of image files"},
    {"correlate", glanoir::cli::RunCorrelate, glanoir::cli::CorrelateUsage,
     "print the similarity score of two image files"},
    {"collection", glanoir::cli::RunCollection, glanoir::cli::CollectionUsage,
     "build, renumber, verify and search collections; file a hunt into them"},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "%s %s, the headless tool of %s\n\nUsage: glanoir-cli COMMAND [OPTIONS]\n\n",
               "glanoir-cli", glanoir::version::kFileVersion, glanoir::version::kProductName);
  std::fprintf(out, "Commands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %-11s %s\n", command.name, command.summary);
  }
  std::fprintf(out, "\n");
  for (const Command& command : kCommands) std::fprintf(out, "%s\n", command.usage());
  std::fprintf(out, "'glanoir-cli COMMAND --help' shows one command.\n");
}

// Runs a command; an exception that leaves it ends the command with exit 1 and a message
// instead of an abort. By then the command's memory is freed, so the message can be made.
int RunCaught(const Command& command, int argc, char** argv) {
  try {
    return command.run(argc, argv);
  } catch (const std::bad_alloc&) {
    glanoir::MainConsole.PrintColor(
        glanoir::kColourRed,
        glanoir::Tr("glanoir-cli %s : mémoire insuffisante\n", "glanoir-cli %s: out of memory\n"),
        command.name);
  } catch (const std::exception& error) {
    glanoir::MainConsole.PrintColor(
        glanoir::kColourRed,
        glanoir::Tr("glanoir-cli %s : erreur : %s\n", "glanoir-cli %s: error: %s\n"), command.name,
        error.what());
  }
  return glanoir::cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // libcurl's process-wide state, for every transfer of the run.
  const glanoir::CurlGlobal curl;
  glanoir::TerminalConsoleView view(stderr);
  glanoir::MainConsole.AttachRichEdit(&view);
  glanoir::CreateConsoleLock();
  if (const char* lang = std::getenv("GLANOIR_LANGUAGE"); lang != nullptr) {
    glanoir::LanguageFrench = std::string_view(lang) != "en";
  }

  int status = glanoir::cli::kExitUsage;
  if (argc < 2) {
    PrintHelp(stderr);
  } else if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp(stdout);
    status = glanoir::cli::kExitOk;
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("glanoir-cli %s\n", glanoir::version::kFileVersion);
    status = glanoir::cli::kExitOk;
  } else {
    const Command* found = nullptr;
    for (const Command& command : kCommands) {
      if (std::strcmp(argv[1], command.name) == 0) found = &command;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "glanoir-cli: unknown command '%s' (see glanoir-cli --help)\n", argv[1]);
    } else {
      status = RunCaught(*found, argc, argv);
    }
  }
  std::fflush(stdout);
  glanoir::MainConsole.Detach();
  return status;
}
