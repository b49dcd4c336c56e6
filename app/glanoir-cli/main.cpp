// glanoir-cli: the headless tool. Results go to standard output; progress and the
// console log go to standard error.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "app/glanoir-cli/clioutput.h"
#include "app/glanoir-cli/commands.h"
#include "platform/curlglobal.h"
#include "support/console.h"
#include "support/consoleviews.h"
#include "support/registry.h"
#include "support/systemlanguage.h"
#include "support/version.h"

namespace {

// Turns a command line into one run of a command and gives the process its exit status. A constant
// table ties each command name to the function that runs it, the function that gives its usage
// text and a summary in two languages; the help text and the dispatch both read that table, so a
// new entry shows up in both. The main function first sets up what the commands share (libcurl,
// signal handling, language, console view), then prints help or the version, or looks the name up
// and runs it behind a handler that turns exceptions into an exit status.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* (*usage)();
  const char* summary_french;
  const char* summary_english;
};

// The order here is the order of the help text. Both summaries are stored, rather than one chosen
// here, because the table is a constant and the language is only decided once main runs; PrintHelp
// picks one as it prints.
const Command kCommands[] = {
    {"analyse", glanoir::cli::RunAnalyse, glanoir::cli::AnalyseUsage,
     "liste les liens, miniatures et images d'une page HTML",
     "list the links, thumbnails and images of an HTML page"},
    {"hunt", glanoir::cli::RunHunt, glanoir::cli::HuntUsage,
     "charge et analyse une page, charge ses miniatures, range ses images",
     "load and analyse a page, load its thumbnails, store its images"},
    {"demo", glanoir::cli::RunDemo, glanoir::cli::DemoUsage,
     "sert une galerie de démonstration sur 127.0.0.1 et la chasse",
     "serve a demo gallery on 127.0.0.1 and hunt it"},
    {"show", glanoir::cli::RunShow, glanoir::cli::ShowUsage,
     "affiche ce que contient un fichier de chasse", "print what a hunt file holds"},
    {"signature", glanoir::cli::RunSignature, glanoir::cli::SignatureUsage,
     "affiche les signatures de similarité de fichiers image",
     "print the similarity signatures of image files"},
    {"correlate", glanoir::cli::RunCorrelate, glanoir::cli::CorrelateUsage,
     "affiche le score de similarité de deux fichiers image",
     "print the similarity score of two image files"},
    {"collection", glanoir::cli::RunCollection, glanoir::cli::CollectionUsage,
     "construit, renumérote, vérifie et cherche des collections ; y range une chasse",
     "build, renumber, verify and search collections; file a hunt into them"},
    {"rename", glanoir::cli::RunRename, glanoir::cli::RenameUsage,
     "renomme des fichiers avec deux masques, ou en minuscules",
     "rename files with a pair of masks, or to lower case"},
};

// Goes to standard output when help was asked for and to standard error when the command is
// missing, so a script reading the results never gets help it did not request.
void PrintHelp(std::FILE* out) {
  using glanoir::Tr;
  std::fprintf(out,
               Tr("%s %s, l'outil sans fenêtre de %s\n\nUsage : glanoir-cli COMMANDE [OPTIONS]\n\n",
                  "%s %s, the headless tool of %s\n\nUsage: glanoir-cli COMMAND [OPTIONS]\n\n"),
               "glanoir-cli", glanoir::version::kFileVersion, glanoir::version::kProductName);
  std::fputs(Tr("Commandes :\n", "Commands:\n"), out);
  for (const Command& command : kCommands) {
    // The name is padded to 11 columns so that the summaries line up: "hunt" gets 7 spaces of
    // padding, "collection" gets 1. A name longer than 11 characters would push its own summary to
    // the right.
    std::fprintf(out, "  %-11s %s\n", command.name,
                 Tr(command.summary_french, command.summary_english));
  }
  std::fprintf(out, "\n");
  for (const Command& command : kCommands) std::fprintf(out, "%s\n", command.usage());
  std::fputs(Tr("Langue : GLANOIR_LANGUAGE (fr ou en), sinon LC_ALL, LC_MESSAGES puis LANG "
                "(fr... : français, toute autre valeur : anglais), français si rien n'est "
                "donné.\n"
                "'glanoir-cli COMMANDE --help' montre une commande.\n",
                "Language: GLANOIR_LANGUAGE (fr or en), else LC_ALL, LC_MESSAGES then LANG "
                "(fr...: French, any other value: English), French when none is set.\n"
                "'glanoir-cli COMMAND --help' shows one command.\n"),
             out);
}

// The run's language, decided once before anything is printed.
void DecideLanguage() {
  const glanoir::SystemLanguage language =
      glanoir::DecideSystemLanguage(glanoir::ProcessEnvironment());
  // Set before the warning below, so that the warning already comes out in the language it
  // announces.
  glanoir::LanguageFrench = language.french;
  if (language.unknown_choice) {
    std::fprintf(stderr,
                 glanoir::Tr("glanoir-cli : GLANOIR_LANGUAGE=%s n'est ni fr ni en : la langue "
                             "est l'anglais\n",
                             "glanoir-cli: GLANOIR_LANGUAGE=%s is neither fr nor en: the "
                             "language is English\n"),
                 language.choice.c_str());
  }
}

// Runs a command; an exception that leaves it ends the command with exit 1 and a message
// instead of an abort. By then the command's memory is freed, so the message can be made.
int RunCaught(const Command& command, int argc, char** argv) {
  try {
    // The whole argument array is passed on, so a command finds its own arguments from index 2,
    // after the program and the command name.
    return command.run(argc, argv);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, its base class, which would
    // otherwise take the error first and print the general message.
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
  // Reached only from the two handlers, since a normal run has already returned the command's own
  // status.
  return glanoir::cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // libcurl's process-wide state, for every transfer of the run.
  const glanoir::CurlGlobal curl;
  // A reader that goes away (a closed pipe) makes writes fail, which the commands see and
  // say, instead of killing the process in the middle of its work.
  std::signal(SIGPIPE, SIG_IGN);
  // Has to run before the first call that chooses between French and English texts, the help
  // included.
  DecideLanguage();
  // The log's colours follow the rule of every escape the tool writes.
  glanoir::cli::ProgressAwareConsoleView view(stderr);
  // From here on, what the commands and RunCaught print on the main console reaches standard
  // error, which leaves standard output to the results.
  glanoir::MainConsole.AttachRichEdit(&view);
  glanoir::CreateConsoleLock();

  // Starts as the usage error, so the branches for a missing and for an unknown command only
  // print; the others overwrite it.
  int status = glanoir::cli::kExitUsage;
  // Tested first because the branches after it read argv[1], which is no usable string when no
  // argument was given.
  if (argc < 2) {
    PrintHelp(stderr);
  } else if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp(stdout);
    status = glanoir::cli::kExitOk;
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("glanoir-cli %s\n", glanoir::version::kFileVersion);
    status = glanoir::cli::kExitOk;
  } else {
    // Stays null when no name matches. The comparison is exact and case-sensitive, so "Hunt" or
    // "hun" counts as unknown.
    const Command* found = nullptr;
    for (const Command& command : kCommands) {
      if (std::strcmp(argv[1], command.name) == 0) found = &command;
    }
    if (found == nullptr) {
      std::fprintf(stderr,
                   glanoir::Tr("glanoir-cli : commande inconnue '%s' (voir glanoir-cli --help)\n",
                               "glanoir-cli: unknown command '%s' (see glanoir-cli --help)\n"),
                   argv[1]);
    } else {
      status = RunCaught(*found, argc, argv);
    }
  }
  std::fflush(stdout);
  // The view is a local of this function while the console is global, so the console has to let go
  // of it before the return destroys it.
  glanoir::MainConsole.Detach();
  return status;
}
