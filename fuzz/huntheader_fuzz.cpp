// Fuzzes the hunt file header reader: any bytes give a clean result that leaves the
// fields it did not carry alone, and whatever was read writes back and reads again as
// the same header. Folders are never made: the destination is taken as stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

#include "engine/huntfile.h"
#include "support/scramble.h"

namespace {

using glanoir::HuntFileHeader;

// Gives the text and list fields recognisable values, so that one the reader clears or overwrites
// without reporting it shows up as a difference.
HuntFileHeader Initial() {
  HuntFileHeader header;
  header.password = "current";
  header.destination_folder = "/initial";
  header.list_date = "date";
  header.address = "http://initial/";
  header.exclusions = {"initial"};
  header.numbering_interval = "1";
  header.collection_paths = {"/initial.idx"};
  return header;
}

// Leaves the version out: a header read from an older file is written back in the current version,
// and the two must still count as equal.
bool Same(const HuntFileHeader& a, const HuntFileHeader& b) {
  return a.indirect_links == b.indirect_links && a.password == b.password &&
         a.destination_folder == b.destination_folder && a.list_date == b.list_date &&
         a.address == b.address && a.exclusions == b.exclusions &&
         a.numbering_interval == b.numbering_interval && a.collection_paths == b.collection_paths;
}

// Checks one direction only: a field reported as carried may hold anything, even the initial
// value, since the input can store that same text.
template <typename T>
void ExpectKept(bool carried, const T& value, const T& initial) {
  if (!carried && value != initial) std::abort();
}

// Input that cannot be sought, so that counts are checked only by what arrives.
class UnseekableBuffer : public std::streambuf {
 public:
  // The bytes are not copied, so they must outlive the buffer. setg wants a char*, hence the cast,
  // but the get area is only read. With no seek function overridden, the base class reports every
  // seek as failed.
  UnseekableBuffer(const char* data, size_t size) {
    char* begin = const_cast<char*>(data);
    setg(begin, begin, begin + size);
  }
};

glanoir::HuntReadOptions Options() {
  glanoir::HuntReadOptions options;
  options.resolve_destination = [](const std::string& stored, const std::string&) {
    return stored;
  };
  // Refuses some passwords so that inputs reach both paths: "xab" is refused, "ab" accepted. An
  // empty one is accepted too, because index 0 of an empty string reads as NUL.
  options.accept_password = [](const std::string& stored) { return stored[0] != 'x'; };
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view key = glanoir::kDefaultScrambleKey;
  const glanoir::HuntReadOptions options = Options();
  const HuntFileHeader initial = Initial();

  {
    // This pass has no result to compare; it only has to end without a crash.
    UnseekableBuffer buffer(reinterpret_cast<const char*>(data), size);
    std::istream in(&buffer);
    HuntFileHeader header = initial;
    (void)glanoir::ReadHuntHeader(in, header, key, options);
  }

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  HuntFileHeader header = initial;
  const glanoir::HuntHeaderReadResult result = glanoir::ReadHuntHeader(in, header, key, options);
  // Checked before the refusal below, so the version must be set in the header even when the
  // password is refused.
  if (header.version != result.version) std::abort();
  if (result.password_refused) {
    if (!Same(header, initial)) std::abort();
    return 0;
  }
  const glanoir::HuntHeaderFields& c = result.carried;
  ExpectKept(c.indirect_links, header.indirect_links, initial.indirect_links);
  // Always treated as not carried: the reader must leave the header's password alone and hand over
  // the stored one in its result.
  ExpectKept(false, header.password, initial.password);
  ExpectKept(c.destination_folder, header.destination_folder, initial.destination_folder);
  ExpectKept(c.list_date, header.list_date, initial.list_date);
  ExpectKept(c.address, header.address, initial.address);
  ExpectKept(c.exclusions, header.exclusions, initial.exclusions);
  ExpectKept(c.numbering_interval, header.numbering_interval, initial.numbering_interval);
  ExpectKept(c.collection_paths, header.collection_paths, initial.collection_paths);

  // Must follow the check above, which expects the initial password. The second read then meets
  // the password already accepted, so a refusal there is an error.
  header.password = result.stored_password;
  std::stringstream again;
  if (!glanoir::WriteHuntHeader(again, header, key)) std::abort();
  // Starts from defaults instead of the initial values, so a field lost in writing is not hidden
  // by a matching start value.
  HuntFileHeader back;
  const glanoir::HuntHeaderReadResult second = glanoir::ReadHuntHeader(again, back, key, options);
  // The first read need not have been ok, since a cut-off input may fill only some fields, but
  // what was written from it must read back completely.
  if (!second.ok || second.password_refused || second.version != glanoir::kHuntFileVersion) {
    std::abort();
  }
  back.password = second.stored_password;
  // The peek makes sure that the reader leaves none of the written bytes behind.
  if (!Same(back, header) || again.peek() != std::char_traits<char>::eof()) std::abort();
  return 0;
}
