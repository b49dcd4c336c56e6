// The collection index file: version, signature size, root, then every set and its
// items in stored order (32-bit little-endian integers, length-prefixed strings).
// Version 3 is written; versions 1 and 2 are read as their layouts say. Files are written
// to a temporary file in the same folder and renamed into place. The reader trusts no
// count or length, and refuses names that would lead outside the collection's root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/filefailure.h"
#include "collections/collection.h"

namespace glanoir {

inline constexpr int32_t kIndexVersion = 3;
// Largest index file read; far above any real collection.
inline constexpr uint64_t kMaxIndexFileBytes = uint64_t{1} << 30;

// Writes the index at IndexPath (signatures first computed where missing when
// SignatureSize is not 0). False, with a red message, when it could not be written; the
// previous file is then left as it was.
[[nodiscard]] bool WriteIndex(TCollec& collec, ProgressPort* progress);
[[nodiscard]] bool WriteIndexAs(TCollec& collec, const std::string& path);
[[nodiscard]] bool WriteIndexWithoutSignatures(TCollec& collec, ProgressPort* progress);

// Replaces the collection's content by the index file at IndexPath. False when the file
// cannot be read or is short, damaged or unsafe, with a red message naming the file and
// the cause (also put in `failure` when given); what was read before the fault stays.
[[nodiscard]] bool ReadIndex(TCollec& collec, FileFailure* failure = nullptr);
[[nodiscard]] bool ReadIndexFrom(TCollec& collec, const std::string& path,
                                 FileFailure* failure = nullptr);

// ReadIndex on bytes already in memory; `source` names them in messages.
[[nodiscard]] bool ReadIndexBytes(TCollec& collec, std::string_view bytes,
                                  const std::string& source, FileFailure* failure = nullptr);

// The bytes WriteIndex writes, signatures as they are (a missing one as zeros).
[[nodiscard]] std::string IndexBytes(const TCollec& collec);

// The version field of the last index read into `collec` is not kept; this reads it from
// the bytes (1 when they are too short, as the reader takes it).
[[nodiscard]] int32_t IndexVersionOf(std::string_view bytes);

}  // namespace glanoir
