// glanoir-cli show: prints what a hunt file holds, header first, then every node.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/clioutput.h"
#include "app/glanoir-cli/commands.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"

namespace glanoir::cli {

// Turns one hunt file into text or JSON records. RunShow checks the arguments, has NotAHuntFile
// look at the first four bytes, then lets the engine rebuild the node tree under a command lock,
// with a temporary folder as its destination. Printing starts only after that read has returned:
// header fields go through PrintField and nodes through PrintNodes, into the same RecordWriter. A
// map filled during the read carries thumbnail sizes to the printing, keyed by node address, so
// both steps must happen while the tree exists.
const char* ShowUsage() {
  return Tr(
      "glanoir-cli show [--json] FICHIER\n"
      "  Affiche l'en-tête d'un fichier de chasse (jamais le mot de passe), une ligne par\n"
      "  champ : NOM TAB value, NOM étant version, indirect (0|1), password (set|none),\n"
      "  destination, date, address, exclusion (une ligne chacune), interval, collection\n"
      "  (une ligne par index) ; puis une ligne par nœud, dans l'ordre de l'arbre :\n"
      "  node TAB depth TAB kind TAB colour TAB folder TAB prefix TAB url TAB thumbnail_url\n"
      "  TAB link_text TAB thumbnail_bytes TAB page_text_bytes\n"
      "  (kind : page ou image ; colour : 8 chiffres hexadécimaux).\n"
      "  --json  un objet JSON par ligne, \"type\" étant le premier champ de la ligne texte\n"
      "          et les autres champs nommés par les colonnes ci-dessus (version, indirect,\n"
      "          depth, folder et les octets en nombres).\n"
      "  Un fichier qui n'est pas un fichier de chasse est refusé avant toute sortie.\n"
      "  Code de sortie : 0 fait, 1 fichier illisible, endommagé ou qui n'est pas un\n"
      "  fichier de chasse, 2 usage.\n",
      "glanoir-cli show [--json] FILE\n"
      "  Prints the header of a hunt file (never the password), one line per field:\n"
      "  NAME TAB value, NAME one of version, indirect (0|1), password (set|none),\n"
      "  destination, date, address, exclusion (one line each), interval, collection (one\n"
      "  line per index); then one line per node, in tree order:\n"
      "  node TAB depth TAB kind TAB colour TAB folder TAB prefix TAB url TAB thumbnail_url\n"
      "  TAB link_text TAB thumbnail_bytes TAB page_text_bytes\n"
      "  (kind: page or image; colour: 8 hex digits).\n"
      "  --json  one JSON object per line, \"type\" being the first field of the text line\n"
      "          and the other fields named by the columns above (version, indirect,\n"
      "          depth, folder and the byte counts as numbers).\n"
      "  A file that is not a hunt file is refused before anything is printed.\n"
      "  Exit status: 0 done, 1 the file is unreadable, damaged or not a hunt file,\n"
      "  2 usage.\n");
}

namespace {

// Why the file at `path` cannot be a hunt file, or nothing when it may be one (or cannot
// be opened: the reader says why). A hunt file starts with its version, a 32-bit
// little-endian number from 0 to the current version; anything else would be printed
// as a header of garbage.
std::optional<std::string> NotAHuntFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  unsigned char bytes[4] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // gcount tells a short file from a full read: an empty file gives 0 with only the end-of-file
  // and fail bits set, so it misses the bad() test below and is refused as holding 0 bytes.
  const std::streamsize got = in.gcount();
  if (got == 0 && in.bad()) return std::nullopt;  // a folder and the like: the reader says
  if (got < static_cast<std::streamsize>(sizeof bytes)) {
    char why[160];
    std::snprintf(why, sizeof why,
                  Tr("il n'a que %d octet(s), moins que son numéro de version",
                     "it holds only %d byte(s), fewer than its version number"),
                  static_cast<int>(got));
    return std::string(why);
  }
  // Each byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
  // 24 would overflow a signed int. Bytes 01 00 00 00 give 1, and FF FF FF FF give -1, which the
  // lower bound below refuses.
  const auto version = static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  if (version >= 0 && version <= kHuntFileVersion) return std::nullopt;
  char why[160];
  std::snprintf(why, sizeof why,
                Tr("son numéro de version serait %ld (de 0 à %d attendu)",
                   "its version number would be %ld (0 to %d expected)"),
                static_cast<long>(version), static_cast<int>(kHuntFileVersion));
  return std::string(why);
}

// A header field is a record with a single column called value. The number flag is passed on to
// the writer, and is set for version and indirect only.
void PrintField(RecordWriter& out, const char* name, const std::string& value,
                bool number = false) {
  out.Write(name, {{"value", value, number}});
}

// Walks depth first: a child is written, then its whole subtree, then its next sibling. The node
// passed in is not written itself, so the root never appears, and the depth column is what lets a
// reader rebuild the nesting. The recursion goes as deep as the tree does.
void PrintNodes(RecordWriter& out, const TWinHTTP& node,
                const std::map<const TWinHTTP*, size_t>& thumbnail_bytes) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    char colour[16];
    // Zero padding keeps the column at eight digits: 0xFF is written as 000000FF.
    std::snprintf(colour, sizeof colour, "%08X", child->Colour);
    // The map has entries only for nodes the reader reported a size for; any other node is shown
    // with 0 bytes.
    const auto found = thumbnail_bytes.find(child);
    const std::string depth = std::to_string(child->Depth);
    const std::string folder = std::to_string(child->FolderNumber);
    const std::string thumbnail =
        std::to_string(found == thumbnail_bytes.end() ? 0 : found->second);
    // Only the length of the page text is shown, never the text itself.
    const std::string page_text = std::to_string(child->PageText.size());
    out.Write("node", {{"depth", depth, true},
                       {"kind", child->IsPage ? "page" : "image"},
                       {"colour", colour},
                       {"folder", folder, true},
                       {"prefix", child->FilePrefix},
                       {"url", child->Url},
                       {"thumbnail_url", child->ThumbnailUrl},
                       {"link_text", child->LinkText},
                       {"thumbnail_bytes", thumbnail, true},
                       {"page_text_bytes", page_text, true}});
    PrintNodes(out, *child, thumbnail_bytes);
  }
}

}  // namespace

int RunShow(int argc, char** argv) {
  Args args(argc, argv, 2, {}, {"json", "help"});
  // Help is looked at before the argument errors, so asking for it does not also require a FILE.
  if (args.Has("help")) {
    std::fputs(ShowUsage(), stdout);
    return kExitOk;
  }
  // An error found while parsing takes precedence in the message; the complaint about the number
  // of files is used only when parsing went well.
  if (!args.ok() || args.Positionals().size() != 1) {
    std::fprintf(stderr, Tr("glanoir-cli show : %s\nusage : %s", "glanoir-cli show: %s\nusage: %s"),
                 args.ok() ? Tr("un FICHIER attendu", "expected one FILE") : args.Error().c_str(),
                 ShowUsage());
    return kExitUsage;
  }
  const std::string& path = args.Positionals().front();
  // This runs before the writer and the scratch folder exist, so a refusal leaves nothing printed
  // as a record and nothing to remove.
  if (const std::optional<std::string> why = NotAHuntFile(path)) {
    std::fprintf(stderr,
                 Tr("glanoir-cli show : %s n'est pas un fichier de chasse : %s\n",
                    "glanoir-cli show: %s is not a hunt file: %s\n"),
                 path.c_str(), why->c_str());
    return kExitFailed;
  }
  RecordWriter out(args.Has("json"));
  // Reading builds a tree, whose pages make numbered folders: those go to a scratch
  // folder, so that looking at a file changes nothing on disk.
  std::error_code error;
  std::string scratch =
      (std::filesystem::temp_directory_path(error) / "glanoir-show-XXXXXX").string();
  // mkdtemp replaces the six X in place, which is why the string is mutable and passed through
  // data(). From here on, scratch holds the real folder name.
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fprintf(stderr, "%s",
                 Tr("glanoir-cli show : impossible de créer un dossier de travail\n",
                    "glanoir-cli show: cannot make a scratch folder\n"));
    return kExitFailed;
  }
  HuntSettings settings;
  settings.destination_folder = scratch;
  // Declared outside the block below but keyed by nodes of the tree inside it: once that block
  // ends, the keys must not be followed.
  std::map<const TWinHTTP*, size_t> thumbnail_bytes;
  HuntFileHeader header;
  HuntFileReadResult read;
  std::string password;
  {
    // One thread: the lock is held for as long as the tree lives.
    CommandLock lock;
    // The hold is declared before the tree, so reverse destruction order frees the tree while the
    // lock is still held. Swapping the two would break that.
    const CommandLockHold hold(&lock);
    HuntTree tree(settings, lock);
    TWinHTTP& root = tree.MakeRoot();
    HuntReadOptions options;
    // The user is not asked for a password: the stored one is accepted as it is, and kept only so
    // that the password field can say set or none.
    options.accept_password = [&](const std::string& stored) {
      password = stored;
      return true;
    };
    // The stored destination is returned unchanged and the second argument is ignored, so no other
    // folder is put in its place.
    options.resolve_destination = [](const std::string& stored, const std::string&) {
      return stored;
    };
    // The reader fills the header, then the inner callback passes the stream and the file's
    // version to ReadNodeList, which builds the nodes under root. For a node with a reported size,
    // the innermost callback records the byte count under the node's address.
    read = ReadHuntFile(
        path, header, settings.scramble_key,
        [&](std::istream& in, int version) {
          return ReadNodeList(root, in, version, {}, [&](TWinHTTP& node, size_t bytes) {
            thumbnail_bytes[&node] = bytes;
          });
        },
        options);
    // The test is on opened, not on Complete(): a file that opens but turns out damaged further on
    // still has what was read printed, and the exit status then reports the failure.
    if (read.opened) {
      PrintField(out, "version", std::to_string(read.header.version), true);
      PrintField(out, "indirect", header.indirect_links ? "1" : "0", true);
      PrintField(out, "password", password.empty() ? "none" : "set");
      PrintField(out, "destination", header.destination_folder);
      PrintField(out, "date", header.list_date);
      PrintField(out, "address", header.address);
      for (const std::string& line : header.exclusions) PrintField(out, "exclusion", line);
      PrintField(out, "interval", header.numbering_interval);
      for (const std::string& index : header.collection_paths) {
        PrintField(out, "collection", index);
      }
      PrintNodes(out, root, thumbnail_bytes);
    }
  }
  // Done after the block, so the tree is gone before its folders are deleted. With the error code
  // overload a failed removal does not throw, and it leaves the exit status alone.
  std::filesystem::remove_all(scratch, error);
  return read.Complete() ? kExitOk : kExitFailed;
}

}  // namespace glanoir::cli
