#include "engine/huntfile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "support/atomicwrite.h"
#include "support/console.h"
#include "support/fileuti.h"
#include "support/scramble.h"

namespace glanoir {

namespace {

namespace fs = std::filesystem;

// The smallest room a string record can take in a file: its length field. A count of
// strings is believed only when that many records could still follow.
constexpr uint64_t kStringRecordMinBytes = 4;

// Fields that first appear in a given file version.
constexpr int32_t kVersionDestination = 1;
constexpr int32_t kVersionDateAndAddress = 3;
constexpr int32_t kVersionExclusions = 4;
constexpr int32_t kVersionPassword = 5;
constexpr int32_t kVersionIndirectLinks = 7;
constexpr int32_t kVersionCollections = 8;

bool WriteInt32(std::ostream& stream, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  stream.write(bytes, 4);
  return static_cast<bool>(stream);
}

bool WriteByte(std::ostream& stream, uint8_t value) {
  stream.put(static_cast<char>(value));
  return static_cast<bool>(stream);
}

bool WriteStrings(std::ostream& stream, const std::vector<std::string>& texts) {
  if (texts.size() > static_cast<size_t>(INT32_MAX)) return false;
  bool ok = WriteInt32(stream, static_cast<int32_t>(texts.size()));
  for (const std::string& text : texts) ok &= WriteStreamString(stream, text);
  return ok;
}

bool ReadInt32(std::istream& stream, int32_t& value) {
  unsigned char bytes[4];
  stream.read(reinterpret_cast<char*>(bytes), 4);
  if (stream.gcount() != 4) return false;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  value = static_cast<int32_t>(bits);
  return true;
}

bool ReadByte(std::istream& stream, uint8_t& value) {
  char byte = 0;
  if (!stream.get(byte)) return false;
  value = static_cast<uint8_t>(byte);
  return true;
}

// Bytes left between the read position and the end, when the stream can tell.
std::optional<uint64_t> RemainingBytes(std::istream& stream) {
  const std::istream::pos_type here = stream.tellg();
  if (here == std::istream::pos_type(-1)) return std::nullopt;
  stream.seekg(0, std::ios::end);
  const std::istream::pos_type end = stream.tellg();
  stream.clear();
  stream.seekg(here);
  if (end == std::istream::pos_type(-1) || end < here || !stream) return std::nullopt;
  return static_cast<uint64_t>(end - here);
}

// A count that cannot be true ends the read: the stream is failed so that whatever is
// read after it fails at once instead of wandering through the damaged bytes.
bool ReadCount(std::istream& stream, int32_t& count) {
  if (!ReadInt32(stream, count)) return false;
  bool plausible = count >= 0;
  if (plausible) {
    const std::optional<uint64_t> remaining = RemainingBytes(stream);
    plausible = !remaining || static_cast<uint64_t>(count) * kStringRecordMinBytes <= *remaining;
  }
  if (!plausible) stream.setstate(std::ios::failbit);
  return plausible;
}

// Reads the strings of a list whose count was read; `keep` says which to keep given
// whether the read succeeded and whether an earlier one failed. Returns false when any
// read failed. Stops early once the stream is failed: every later read would fail too.
template <typename Keep>
bool ReadStrings(std::istream& stream, int32_t count, std::vector<std::string>& out, Keep keep) {
  bool all_ok = true;
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.good()) return false;
    std::string text;
    const bool read = ReadStreamString(stream, text);
    if (keep(read, all_ok)) out.push_back(std::move(text));
    all_ok &= read;
  }
  return all_ok;
}

bool FolderExistsOrMade(const std::string& folder) {
  const fs::path path(folder);
  // A folder written on another system ("c:\temp") or a relative one would land
  // wherever the program happens to run; neither can be made here.
  if (folder.empty() || !path.is_absolute()) return false;
  std::error_code error;
  if (fs::is_directory(path, error)) return true;
  fs::create_directories(path, error);
  return fs::is_directory(path, error);
}

void ReportCannotWrite(const std::string& path) {
  MainConsole.PrintColor(kColourRed,
                         Tr("erreur à l'écriture du fichier %s\n", "writing error on file %s\n"),
                         path.c_str());
}

}  // namespace

bool WriteHuntHeader(std::ostream& stream, const HuntFileHeader& header,
                     std::string_view scramble_key) {
  bool ok = WriteInt32(stream, kHuntFileVersion);
  ok &= WriteByte(stream, header.indirect_links ? 1 : 0);
  ok &= WriteStreamString(stream, ScramblePassword(header.password, scramble_key));
  ok &= WriteStreamString(stream, header.destination_folder);
  ok &= WriteStreamString(stream, header.list_date);
  ok &= WriteStreamString(stream, header.address);
  ok &= WriteStrings(stream, header.exclusions);
  ok &= WriteStreamString(stream, header.numbering_interval);
  ok &= WriteStrings(stream, header.collection_paths);
  return ok;
}

HuntHeaderReadResult ReadHuntHeader(std::istream& stream, HuntFileHeader& header,
                                    std::string_view scramble_key, const HuntReadOptions& options) {
  HuntHeaderReadResult result;
  HuntHeaderFields& carried = result.carried;
  const auto track = [&result](bool read) {
    result.ok &= read;
    return read;
  };
  const auto read_text = [&](std::string& field, bool& field_carried) {
    std::string text;
    if (track(ReadStreamString(stream, text))) {
      field = std::move(text);
      field_carried = true;
    }
  };

  int32_t version = 0;
  if (!track(ReadInt32(stream, version))) version = kHuntVersionWhenUnreadable;
  result.version = version;

  // Nothing of a refused file may stay, not even the fields read before its password.
  std::optional<HuntFileHeader> before_password;
  if (version >= kVersionPassword && options.accept_password) before_password = header;

  if (version >= kVersionIndirectLinks) {
    uint8_t byte = 0;
    if (track(ReadByte(stream, byte))) {
      header.indirect_links = byte != 0;
      carried.indirect_links = true;
    }
  }
  if (version >= kVersionPassword) {
    std::string stored;
    if (track(ReadStreamString(stream, stored))) {
      carried.password = true;
      result.stored_password = ScramblePassword(stored, scramble_key);
      if (!result.stored_password.empty() && options.accept_password &&
          !options.accept_password(result.stored_password)) {
        header = std::move(*before_password);
        header.version = version;
        carried = {};
        result.password_refused = true;
        return result;
      }
    }
  }
  header.version = version;

  if (version >= kVersionDestination) {
    std::string stored;
    if (track(ReadStreamString(stream, stored))) {
      header.destination_folder =
          options.resolve_destination
              ? options.resolve_destination(stored, header.destination_folder)
              : ResolveDestinationFolder(stored, header.destination_folder);
      carried.destination_folder = true;
    }
  }
  if (version >= kVersionDateAndAddress) {
    read_text(header.list_date, carried.list_date);
    read_text(header.address, carried.address);
  }
  if (version >= kVersionExclusions) {
    const bool earlier_ok = result.ok;
    int32_t count = 0;
    if (track(ReadCount(stream, count))) {
      std::vector<std::string> lines;
      // Lines after the first failure are still read (they keep the file's position
      // where its writer put it), but no longer kept.
      track(ReadStrings(stream, count, lines,
                        [](bool read, bool none_failed) { return read && none_failed; }));
      if (earlier_ok) {
        header.exclusions = std::move(lines);
        carried.exclusions = true;
      }
    }
  }
  if (version >= kVersionCollections) {
    read_text(header.numbering_interval, carried.numbering_interval);
    int32_t count = 0;
    if (track(ReadCount(stream, count))) {
      // A path that fails to read names no collection; the others still count.
      std::vector<std::string> paths;
      track(ReadStrings(stream, count, paths, [](bool read, bool) { return read; }));
      header.collection_paths = std::move(paths);
      carried.collection_paths = true;
    }
  }
  return result;
}

std::string ResolveDestinationFolder(const std::string& stored, const std::string& current) {
  if (FolderExistsOrMade(stored)) return stored;
  for (const char* name : {"TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return current;
}

bool WriteHuntFile(const std::string& path, const HuntFileHeader& header,
                   std::string_view scramble_key,
                   const std::function<bool(std::ostream&)>& write_node_list,
                   FileFailure* failure) {
  const std::string backup = path + ".bak";
  // The system's reason, for a caller that tells it; an unknown one is an input/output error.
  const auto keep_reason = [failure](int error_number) {
    if (failure != nullptr) *failure = FailureOfErrno(error_number != 0 ? error_number : EIO);
  };
  try {
    // A folder of that name, or a device, is no hunt file to back up and replace.
    AtomicFile file(path);
    if (!file.IsOpen()) {
      keep_reason(file.Error());
      ReportCannotWrite(path);
      return false;
    }
    // Every save first makes the backup a second name of the file as it stands; the
    // name itself keeps that file until the new one is complete on the disk.
    errno = 0;
    const BackupOutcome backed_up = BackUpFile(path, backup);
    if (backed_up == BackupOutcome::kFailed) {
      keep_reason(errno);
      ReportCannotWrite(backup);
      return false;
    }
    const bool fields_ok = WriteHuntHeader(file.Stream(), header, scramble_key);
    // The tree is written even after a failed field, as it always was.
    const bool nodes_ok = !write_node_list || write_node_list(file.Stream());
    // Flushed before the check: the last bytes may be the ones that do not fit.
    const bool flushed = file.Flush();
    if (!fields_ok || !nodes_ok || !flushed) {
      keep_reason(file.Error());
      MainConsole.PrintColor(kColourRed, "%s", Tr("erreur d'écriture\n", "writing errors\n"));
      return false;
    }
    if (!file.Commit()) {
      keep_reason(file.Error());
      ReportCannotWrite(path);
      return false;
    }
    // No former file, no backup of it: an older backup would pass for one.
    std::error_code ignored;
    if (backed_up == BackupOutcome::kNoFile) fs::remove(backup, ignored);
    return true;
  } catch (...) {
    keep_reason(0);
    ReportCannotWrite(path);
    return false;
  }
}

HuntFileReadResult ReadHuntFile(
    const std::string& path, HuntFileHeader& header, std::string_view scramble_key,
    const std::function<bool(std::istream&, int version)>& read_node_list,
    const HuntReadOptions& options) {
  HuntFileReadResult result;
  const auto report = [&path](const char* french, const char* english, const FileFailure& why) {
    const std::string line = std::string(Tr(french, english)) + path + Tr(" : ", ": ") +
                             FileFailureReason(why) + "\n";
    MainConsole.PrintColor(kColourRed, "%s", line.c_str());
  };
  // Where the read stopped: the first damaged field is at most there.
  const auto report_damage = [&](std::ifstream& in) {
    in.clear();
    const std::streamoff at = in.tellg();
    result.failure = {FileFailureKind::kDamaged, 0, at > 0 ? static_cast<uint64_t>(at) : 0};
    report("erreur de lecture dans ", "reading error in ", result.failure);
  };
  try {
    std::error_code error;
    std::ifstream in;
    if (fs::is_directory(path, error)) {
      result.failure = FailureOfErrno(EISDIR);
    } else {
      errno = 0;
      in.open(path, std::ios::binary);
      if (!in.is_open()) result.failure = FailureOfErrno(errno != 0 ? errno : EIO);
    }
    if (!in.is_open()) {
      report("erreur de lecture de ", "read error on ", result.failure);
      return result;
    }
    result.opened = true;
    result.header = ReadHuntHeader(in, header, scramble_key, options);
    if (result.header.password_refused) {
      result.failure.kind = FileFailureKind::kRefused;
      return result;
    }
    if (!result.header.ok) report_damage(in);
    result.node_list_ok = !read_node_list || read_node_list(in, result.header.version);
    if (!result.node_list_ok && result.header.ok) report_damage(in);
    result.success = true;
  } catch (...) {
    result.failure = FailureOfErrno(EIO);
    report("erreur de lecture de ", "read error on ", result.failure);
    result.success = false;
  }
  return result;
}

}  // namespace glanoir
