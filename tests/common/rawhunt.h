// A hunt file written record by record, so that its thumbnails hold exactly the bytes
// given (whatever they are), as older or damaged files may hold them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/huntfile.h"
#include "support/fileuti.h"
#include "support/scramble.h"

namespace glanoir::testing {

struct RawPicture {
  std::string url;
  std::string thumbnail_url;
  std::string_view thumbnail_bytes;  // must outlive the write
};

// One node record of the node list, children list not included.
inline bool WriteRawRecord(std::ostream& out, const std::string& url, const std::string& thumbnail,
                           bool page, std::string_view bytes) {
  const bool ok = WriteStreamByte(out, 1) && WriteStreamString(out, url) &&
                  WriteStreamString(out, thumbnail) && WriteStreamString(out, "") &&
                  WriteStreamInt32(out, 0) && WriteStreamString(out, "") &&
                  WriteStreamByte(out, page ? 1 : 0) && WriteStreamString(out, "") &&
                  WriteStreamInt32(out, 0x0F) &&
                  WriteStreamInt32(out, static_cast<int32_t>(bytes.size()));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return ok && static_cast<bool>(out);
}

// A hunt file of one gallery page at `page_url` with these pictures under it.
inline bool WriteRawGalleryHunt(const std::string& path, const std::string& destination,
                                const std::string& page_url,
                                const std::vector<RawPicture>& pictures) {
  HuntFileHeader header;
  header.destination_folder = destination;
  return WriteHuntFile(path, header, kDefaultScrambleKey, [&](std::ostream& out) {
    bool ok = WriteRawRecord(out, page_url, "", true, "");
    for (const RawPicture& picture : pictures) {
      ok = WriteRawRecord(out, picture.url, picture.thumbnail_url, false,
                          picture.thumbnail_bytes) &&
           WriteStreamByte(out, 0) && ok;
    }
    return WriteStreamByte(out, 0) && WriteStreamByte(out, 0) && ok;
  });
}

}  // namespace glanoir::testing
