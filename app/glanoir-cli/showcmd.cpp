// glanoir-cli show: prints what a hunt file holds, header first, then every node.
#include <cstdio>
#include <filesystem>
#include <stdlib.h>

#include <map>
#include <string>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/tsv.h"

namespace glanoir::cli {

static const char* const kShowUsage =
    "glanoir-cli show FILE\n"
    "  Prints the header of a hunt file (never the password) and one line per node:\n"
    "  node TAB depth TAB page|image TAB colour TAB folder TAB prefix TAB url TAB thumbnail url\n"
    "  TAB link text TAB thumbnail bytes TAB page text bytes.\n";
const char* ShowUsage() { return kShowUsage; }

namespace {

void PrintField(const char* name, const std::string& value) {
  std::printf("%s\n", TsvLine({name, value}).c_str());
}

void PrintNodes(const TWinHTTP& node, const std::map<const TWinHTTP*, size_t>& thumbnail_bytes) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%08X", child->Colour);
    const auto found = thumbnail_bytes.find(child);
    const std::string line = TsvLine(
        {"node", std::to_string(child->Depth), child->IsPage ? "page" : "image", colour,
         std::to_string(child->FolderNumber), child->FilePrefix, child->Url, child->ThumbnailUrl,
         child->LinkText, std::to_string(found == thumbnail_bytes.end() ? 0 : found->second),
         std::to_string(child->PageText.size())});
    std::printf("%s\n", line.c_str());
    PrintNodes(*child, thumbnail_bytes);
  }
}

}  // namespace

int RunShow(int argc, char** argv) {
  Args args(argc, argv, 2, {}, {"help"});
  if (args.Has("help")) {
    std::fputs(kShowUsage, stdout);
    return kExitOk;
  }
  if (!args.ok() || args.Positionals().size() != 1) {
    std::fprintf(stderr, "glanoir-cli show: %s\nusage: %s",
                 args.ok() ? "expected one FILE" : args.Error().c_str(), kShowUsage);
    return kExitUsage;
  }
  // Reading builds a tree, whose pages make numbered folders: those go to a scratch
  // folder, so that looking at a file changes nothing on disk.
  std::error_code error;
  std::string scratch = (std::filesystem::temp_directory_path(error) / "glanoir-show-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fprintf(stderr, "glanoir-cli show: cannot make a scratch folder\n");
    return kExitFailed;
  }
  HuntSettings settings;
  settings.destination_folder = scratch;
  std::map<const TWinHTTP*, size_t> thumbnail_bytes;
  HuntFileHeader header;
  HuntFileReadResult read;
  std::string password;
  {
    // One thread: the lock is held for as long as the tree lives.
    CommandLock lock;
    const CommandLockHold hold(&lock);
    HuntTree tree(settings, lock);
    TWinHTTP& root = tree.MakeRoot();
    HuntReadOptions options;
    options.accept_password = [&](const std::string& stored) {
      password = stored;
      return true;
    };
    options.resolve_destination = [](const std::string& stored, const std::string&) {
      return stored;
    };
    read = ReadHuntFile(
        args.Positionals().front(), header, settings.scramble_key,
        [&](std::istream& in, int version) {
          return ReadNodeList(root, in, version, {}, [&](TWinHTTP& node, size_t bytes) {
            thumbnail_bytes[&node] = bytes;
          });
        },
        options);
    if (read.opened) {
      PrintField("version", std::to_string(read.header.version));
      PrintField("indirect", header.indirect_links ? "1" : "0");
      PrintField("password", password.empty() ? "none" : "set");
      PrintField("destination", header.destination_folder);
      PrintField("date", header.list_date);
      PrintField("address", header.address);
      for (const std::string& line : header.exclusions) PrintField("exclusion", line);
      PrintField("interval", header.numbering_interval);
      for (const std::string& path : header.collection_paths) PrintField("collection", path);
      PrintNodes(root, thumbnail_bytes);
    }
  }
  std::filesystem::remove_all(scratch, error);
  return read.Complete() ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
