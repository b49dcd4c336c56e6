// Hunt files: the header of the window's hunt settings, its writer and its reader for
// every file version, and the whole-file routines that hand the node list that follows
// the header to a callback. Plain C++, called on one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/filefailure.h"

namespace glanoir {

// The version every hunt file is written with.
inline constexpr int32_t kHuntFileVersion = 8;
// The version a file is read as when its version field cannot be read.
inline constexpr int32_t kHuntVersionWhenUnreadable = 5;

// The hunt settings a hunt file carries, as exchanged with the main window.
struct HuntFileHeader {
  bool indirect_links = false;                // CheckBoxLiensIndirects
  std::string password;                       // CurrentPassword, clear text; empty: none
  std::string destination_folder;             // RepertoireDestination
  std::string list_date;                      // DateListe
  std::string address;                        // Adresse
  std::vector<std::string> exclusions;        // lines of MemoExclusion
  std::string numbering_interval;             // EditInterval
  std::vector<std::string> collection_paths;  // index paths of GridCollections, row order
  int32_t version = kHuntFileVersion;         // set by the reader: the file's version
};

// Which fields a read took from the file. A field the file's version does not have, or
// whose read failed, is not carried and stays as it was in the header.
struct HuntHeaderFields {
  bool indirect_links = false;
  bool password = false;  // see HuntHeaderReadResult::stored_password
  bool destination_folder = false;
  bool list_date = false;
  bool address = false;
  bool exclusions = false;
  bool numbering_interval = false;
  bool collection_paths = false;
};

struct [[nodiscard]] HuntHeaderReadResult {
  int32_t version = kHuntVersionWhenUnreadable;
  bool ok = true;  // every read of the header succeeded
  bool password_refused = false;
  HuntHeaderFields carried;
  // The unscrambled password stored in the file (empty: none). The reader never puts it
  // in the header: the caller compares it with its current password and asks the user.
  std::string stored_password;
};

// Hooks of a read. Empty hooks: every password is accepted, and the destination folder
// goes through ResolveDestinationFolder.
struct HuntReadOptions {
  // Called with the stored password when it is not empty, before anything after it is
  // read. The caller compares it with its current password and asks the user when they
  // differ; false refuses the file: the read stops and the header is left as it came in.
  std::function<bool(const std::string& stored_password)> accept_password;
  // Maps the stored destination folder and the current one to the folder to use.
  std::function<std::string(const std::string& stored, const std::string& current)>
      resolve_destination;
};

// Writes the fields of version 8 in order; the password is scrambled with the key.
// True when every write was complete.
[[nodiscard]] bool WriteHuntHeader(std::ostream& stream, const HuntFileHeader& header,
                                   std::string_view scramble_key);

// Reads the header of a file of any version into `header`, which holds the current
// values on entry; only carried fields change, and `version` is set. Counts are never
// trusted: a negative count, or one larger than the rest of the stream can hold, fails
// and puts the stream in the failed state, so everything read after it fails at once
// (a stream that cannot tell its size is read only as far as its bytes go).
// Exclusion lines replace the old ones only when their count and every earlier read
// succeeded, and then up to the first line that fails.
HuntHeaderReadResult ReadHuntHeader(std::istream& stream, HuntFileHeader& header,
                                    std::string_view scramble_key,
                                    const HuntReadOptions& options = {});

// The destination folder a loaded hunt uses: the stored folder when it exists or can be
// made (with its missing parents); otherwise the folder named by TMP, else TEMP, else
// `current`. A stored folder that is not an absolute path here cannot be made.
[[nodiscard]] std::string ResolveDestinationFolder(const std::string& stored,
                                                   const std::string& current);

// Saves a hunt to `path`. The header and the node list go to a temporary file in the
// same folder, path.bak becomes a second name of the file at `path` (a copy where links
// are refused), and once the new file is complete on the disk it takes the name in one
// rename: at every moment, a kill included, `path` holds the former file or the new one,
// whole. After any failure `path` holds its former content byte for byte and no
// temporary file is left. After a success path.bak holds the former content, or is
// gone when there was no former file. The node list callback runs even after a failed
// header write. Failures are reported in red on MainConsole, and the system's reason is
// put into `failure` when one is given. True when the file is in place, complete.
[[nodiscard]] bool WriteHuntFile(const std::string& path, const HuntFileHeader& header,
                                 std::string_view scramble_key,
                                 const std::function<bool(std::ostream&)>& write_node_list,
                                 FileFailure* failure = nullptr);

struct [[nodiscard]] HuntFileReadResult {
  bool success = false;  // opened and not refused: the hunt was loaded, perhaps damaged
  bool opened = false;
  bool node_list_ok = false;
  HuntHeaderReadResult header;
  // Why the file could not be opened, or where its content was found damaged (the first
  // fault), or that its password was refused.
  FileFailure failure;
  // Every read succeeded, the node list's included.
  bool Complete() const { return success && header.ok && node_list_ok; }
};

// Loads a hunt from `path`. Damaged fields are reported ("reading error in PATH: damaged
// at byte N") and loading goes on: the node list callback still runs, with the file's
// version. A refused password stops the read before the destination folder, with no
// message and no node list. A file that cannot be opened reports "read error on PATH:"
// and the system's reason.
HuntFileReadResult ReadHuntFile(
    const std::string& path, HuntFileHeader& header, std::string_view scramble_key,
    const std::function<bool(std::istream&, int version)>& read_node_list,
    const HuntReadOptions& options = {});

}  // namespace glanoir
