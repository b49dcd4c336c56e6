/*
 * Turns a collection into the bytes of its index file and back. Writing fills in missing
 * signatures, lays out the whole file in memory with IndexBytes and replaces the old file in one
 * step. Reading loads the file whole, and ReadIndexBytes takes the header before ReadRecords
 * adopts sets and items one at a time through an IndexCursor, which refuses to step past the end.
 * IndexBytes and ReadRecords must agree field by field, since records carry no markers to find
 * one's place again. Faults go through the two Report functions, which print the message and fill
 * the caller's FileFailure.
 */
#include "collections/collectionindex.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/atomicwrite.h"
#include "support/console.h"
#include "support/fileuti.h"

namespace glanoir {

namespace {

// ReadRecords copies this many bytes into Digest, while IndexBytes writes Digest.size() bytes: the
// two must stay equal.
constexpr uint64_t kDigestBytes = 20;
// Smallest set record: two empty strings and an item count.
constexpr uint64_t kMinSetRecordBytes = 12;

// Reads the stored format from memory; every length and count is checked against what
// is left before anything is made from it.
class IndexCursor {
 public:
  explicit IndexCursor(std::string_view bytes) : bytes_(bytes) {}

  // position_ never passes the end, because each step forward is checked first, so the subtraction
  // cannot wrap.
  [[nodiscard]] uint64_t Left() const { return bytes_.size() - position_; }
  [[nodiscard]] uint64_t Position() const { return position_; }

  // Builds the value from the highest byte down, whatever the byte order of the machine: 2C 01 00
  // 00 gives 0x12C, 300. On failure neither the value nor the position changes.
  [[nodiscard]] bool Int32(int32_t& value) {
    if (Left() < 4) return false;
    uint32_t raw = 0;
    for (int i = 3; i >= 0; --i) {
      raw = (raw << 8) | static_cast<uint8_t>(bytes_[position_ + static_cast<size_t>(i)]);
    }
    position_ += 4;
    value = static_cast<int32_t>(raw);
    return true;
  }

  // When the length is negative or too large, the cursor has already passed the length field, so
  // the offset reported is the one just after it.
  [[nodiscard]] bool String(std::string& text) {
    int32_t length = 0;
    if (!Int32(length) || length < 0 || static_cast<uint64_t>(length) > Left()) return false;
    text.assign(bytes_.substr(position_, static_cast<size_t>(length)));
    position_ += static_cast<size_t>(length);
    return true;
  }

  // `out` is a view into the input, not a copy, and lasts only as long as those bytes. The count
  // is compared in 64 bits before it is narrowed.
  [[nodiscard]] bool Bytes(uint64_t count, std::string_view& out) {
    if (count > Left()) return false;
    out = bytes_.substr(position_, static_cast<size_t>(count));
    position_ += static_cast<size_t>(count);
    return true;
  }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

bool HoldsSeparatorOrNul(std::string_view text) {
  // The length 3 is given because a view built from the bare literal would end at the NUL and
  // never look for it.
  return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

// A file name must name a file of its set's folder and nothing else.
bool SafeFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !HoldsSeparatorOrNul(name);
}

// Windows-written sub-folders use "\"; both separate folders. No segment may climb.
bool SafeSubFolder(std::string& sub_folder) {
  if (sub_folder.find('\0') != std::string::npos) return false;
  for (char& c : sub_folder) {
    if (c == '\\') c = '/';
  }
  size_t start = 0;
  while (start <= sub_folder.size()) {
    size_t end = sub_folder.find('/', start);
    if (end == std::string::npos) end = sub_folder.size();
    if (std::string_view(sub_folder).substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Renames build names from the prefix: it must not carry a folder.
bool SafePrefix(std::string_view prefix) { return !HoldsSeparatorOrNul(prefix); }

// Where a fault of the index is told: the message, and the caller's record of it.
struct IndexFault {
  const std::string& source;
  FileFailure* failure;
};

// `offset` is where the cursor stood when the read failed, which may be some fields into the
// record.
void ReportDamaged(const IndexFault& fault, uint64_t offset) {
  const FileFailure damaged{FileFailureKind::kDamaged, 0, offset};
  if (fault.failure != nullptr) *fault.failure = damaged;
  MainConsole.PrintColor(
      kColourRed,
      Tr("index de collection endommagé %s : %s\n", "damaged collection index %s: %s\n"),
      fault.source.c_str(), FileFailureReason(damaged).c_str());
}

void ReportRefused(const IndexFault& fault, const char* what, const std::string& value) {
  if (fault.failure != nullptr) *fault.failure = {FileFailureKind::kRefused, 0, 0};
  const std::string& source = fault.source;
  MainConsole.PrintColor(
      kColourRed,
      Tr("index de collection %s refusé : %s \"%s\" sort de la collection\n",
         "collection index %s refused: %s \"%s\" leads outside the collection\n"),
      source.c_str(), what, value.c_str());
}

// A side of 32 gives 32 * 32 * 3 = 3072 bytes, and so does -32. Widening before the negation lets
// the smallest int32_t be turned positive without overflow.
uint64_t SignatureBytes(int32_t side) {
  const uint64_t d = side < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(side))
                              : static_cast<uint64_t>(side);
  return d * d * 3;  // d <= 2^31: fits in 64 bits
}

// Reads the records after the header. False at the first field that is missing, damaged
// or unsafe; the sets and items read until then stay.
bool ReadRecords(TCollec& collec, IndexCursor& in, int32_t version, int32_t side,
                 const IndexFault& source) {
  const uint64_t signature_bytes = SignatureBytes(side);
  // The least an item can take: name length, size from version 2 on, digest and signature. Without
  // signatures that is 28 bytes, or 24 in version 1, so with 1000 bytes left a version 3 set may
  // claim at most 35 items.
  const uint64_t min_item = 4 + (version >= 2 ? 4 : 0) + kDigestBytes + signature_bytes;
  int32_t set_count = 0;
  if (!in.Int32(set_count) || set_count < 0 ||
      static_cast<uint64_t>(set_count) > in.Left() / kMinSetRecordBytes) {
    ReportDamaged(source, in.Position());
    return false;
  }
  for (int32_t s = 0; s < set_count; ++s) {
    std::string sub_folder;
    std::string prefix;
    int32_t item_count = 0;
    if (!in.String(sub_folder) || !in.String(prefix) || !in.Int32(item_count) || item_count < 0 ||
        static_cast<uint64_t>(item_count) > in.Left() / min_item) {
      ReportDamaged(source, in.Position());
      return false;
    }
    if (!SafeSubFolder(sub_folder)) {
      ReportRefused(source, Tr("le sous-dossier", "the sub-folder"), sub_folder);
      return false;
    }
    if (!SafePrefix(prefix)) {
      ReportRefused(source, Tr("le préfixe", "the prefix"), prefix);
      return false;
    }
    // Taken now because the prefix is moved into the set on the next line, and ParseNumber needs
    // its length for each item.
    const size_t prefix_length = prefix.size();
    // The set joins the collection before its items are read, which is what keeps the items
    // already read when a later one fails.
    TSerie* set = collec.Adopt(std::make_unique<TSerie>(std::move(sub_folder), std::move(prefix)));
    for (int32_t i = 0; i < item_count; ++i) {
      std::string name;
      int32_t size = 0;
      std::string_view digest;
      std::string_view signature;
      if (!in.String(name) || (version >= 2 && !in.Int32(size)) ||
          !in.Bytes(kDigestBytes, digest) || !in.Bytes(signature_bytes, signature)) {
        // A cut signature is a cut file too: nothing after it can be trusted.
        ReportDamaged(source, in.Position());
        return false;
      }
      if (!SafeFileName(name)) {
        ReportRefused(source, Tr("le nom de fichier", "the file name"), name);
        return false;
      }
      auto item = std::make_unique<TSerieItem>(std::move(name), size, nullptr);
      std::copy(digest.begin(), digest.end(), item->Digest.begin());
      // A signature of another side has been stepped over by the cursor, so the next record still
      // lines up, but it is not kept.
      if (side == TBmp::kSide) {
        item->Signature.Assign(
            std::span(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()));
      }
      item->Number = ParseNumber(item->FileName, prefix_length);
      // Comes last, once the digest is filled in and the set owns the item, because the tree finds
      // items by digest.
      TreeInsert(collec, *set->Adopt(std::move(item)));
    }
  }
  return true;
}

// The counterpart of IndexCursor::Int32, lowest byte first: 300 is written as 2C 01 00 00.
void AppendInt32(std::string& out, int32_t value) {
  const auto raw = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((raw >> (8 * i)) & 0xFF));
}

void AppendString(std::string& out, std::string_view text) {
  AppendInt32(out, static_cast<int32_t>(text.size()));
  out.append(text);
}

}  // namespace

// Each count is written ahead of the records it covers, so it must equal the number the loop then
// walks. An empty collection with root "/p" takes 4 + 4 + (4 + 2) + 4 = 18 bytes.
std::string IndexBytes(const TCollec& collec) {
  std::string out;
  AppendInt32(out, kIndexVersion);
  AppendInt32(out, collec.SignatureSize);
  AppendString(out, collec.Root);
  AppendInt32(out, static_cast<int32_t>(collec.Count()));
  const uint64_t signature_bytes = SignatureBytes(collec.SignatureSize);
  for (const TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    AppendString(out, s->SubFolder);
    AppendString(out, s->Prefix);
    AppendInt32(out, static_cast<int32_t>(s->Count()));
    for (const TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      AppendString(out, q->FileName);
      AppendInt32(out, q->FileSize);
      out.append(reinterpret_cast<const char*>(q->Digest.data()), q->Digest.size());
      if (signature_bytes == 0) continue;
      const auto bytes = q->Signature.Bytes();
      if (bytes.size() == signature_bytes) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      } else {
        // The reader expects the same signature length for every item, so a missing one, or one of
        // another length, must still fill its place.
        out.append(static_cast<size_t>(signature_bytes), '\0');
      }
    }
  }
  return out;
}

// Progress counts sets, not items, and covers the signatures; the write itself comes after the
// last step.
bool WriteIndex(TCollec& collec, ProgressPort* progress) {
  if (progress != nullptr) progress->SetMaximum(static_cast<int>(collec.Count()));
  for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    // Signatures have to be there before IndexBytes runs, as it takes the collection as const and
    // computes none.
    if (collec.SignatureSize != 0) {
      for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
        EnsureSignature(*q);
      }
    }
    if (progress != nullptr) progress->Advance();
  }
  // Replaced whole, so that a failed write never leaves half an index where the old one was.
  AtomicFile file(collec.IndexPath);
  if (!file.Write(IndexBytes(collec)) || !file.Commit()) {
    // A failure that left no error number is told as a general input/output error rather than as
    // success.
    const int error_number = file.Error() != 0 ? file.Error() : EIO;
    MainConsole.PrintColor(kColourRed,
                           Tr("impossible de créer l'index de collection %s : %s\n",
                              "unable to create the collection index %s: %s\n"),
                           collec.IndexPath.c_str(),
                           FileFailureReason(FailureOfErrno(error_number)).c_str());
    return false;
  }
  return true;
}

// The new path stays in the collection even when the write fails, so later calls of WriteIndex go
// there too.
bool WriteIndexAs(TCollec& collec, const std::string& path) {
  collec.IndexPath = path;
  return WriteIndex(collec, nullptr);
}

// The size stays 0 afterwards: later writes leave signatures out as well, until something sets it
// again.
bool WriteIndexWithoutSignatures(TCollec& collec, ProgressPort* progress) {
  collec.SignatureSize = 0;
  return WriteIndex(collec, progress);
}

int32_t IndexVersionOf(std::string_view bytes) {
  IndexCursor in(bytes);
  int32_t version = 1;
  if (!in.Int32(version)) version = 1;
  return version;
}

// Adds to the sets `collec` already holds; ReadIndex is what empties it first. Empty input counts
// as version 1 and then fails on the root, so it is reported as damaged at offset 0.
bool ReadIndexBytes(TCollec& collec, std::string_view bytes, const std::string& source_name,
                    FileFailure* failure) {
  const IndexFault source{source_name, failure};
  if (failure != nullptr) *failure = {};
  IndexCursor in(bytes);
  int32_t version = 1;
  if (!in.Int32(version)) version = 1;
  int32_t side = 0;
  // The side field exists from version 3 on; in older layouts the root follows the version
  // directly and the side stays 0.
  bool ok = version < 3 || in.Int32(side);
  collec.SignatureSize = side;
  std::string root;
  ok = ok && in.String(root) && root.find('\0') == std::string::npos;
  if (!ok) {
    ReportDamaged(source, in.Position());
  } else {
    collec.Root = std::move(root);
    ok = ReadRecords(collec, in, version, side, source);
  }
  // Only signatures of side TBmp::kSide were kept by ReadRecords, so any other size from the file
  // must not remain as the collection's own.
  if (collec.SignatureSize != TBmp::kSide) collec.SignatureSize = 0;
  // Runs after a failure too, since the sets read before the fault stay in the collection.
  ComputeWritable(collec);
  collec.TreeValid = false;
  return ok;
}

bool ReadIndex(TCollec& collec, FileFailure* failure) {
  // The old content goes before the file is even opened, so a file that cannot be read leaves an
  // empty collection.
  collec.Clear();
  RebuildTree(collec);
  std::string bytes;
  FileFailure why;
  std::error_code error;
  // Tested apart because a stream may open a folder without complaint and fail only at the read,
  // which would hide the cause.
  if (std::filesystem::is_directory(collec.IndexPath, error)) {
    why = FailureOfErrno(EISDIR);
  } else {
    // Cleared so that an error left by an earlier call is not taken for the cause; if the open
    // sets none, EIO stands in.
    errno = 0;
    std::ifstream file(collec.IndexPath, std::ios::binary);
    if (!file) {
      why = FailureOfErrno(errno != 0 ? errno : EIO);
    } else {
      file.seekg(0, std::ios::end);
      const std::streamoff size = file.tellg();
      file.seekg(0, std::ios::beg);
      // tellg gives -1 on failure; this has to be caught before the conversion to unsigned below
      // makes it a huge size.
      if (size < 0) {
        why = FailureOfErrno(EIO);
      } else if (static_cast<uint64_t>(size) > kMaxIndexFileBytes) {
        why = FailureOfErrno(EFBIG);
      } else {
        bytes.resize(static_cast<size_t>(size));
        // A read that comes up short, as when the file shrank after its size was taken, fails here
        // instead of leaving zeros at the end.
        if (!file.read(bytes.data(), size)) why = FailureOfErrno(EIO);
      }
    }
  }
  if (why.kind != FileFailureKind::kNone) {
    if (failure != nullptr) *failure = why;
    MainConsole.PrintColor(kColourRed,
                           Tr("impossible de lire l'index de collection %s : %s\n",
                              "unable to read the collection index %s: %s\n"),
                           collec.IndexPath.c_str(), FileFailureReason(why).c_str());
    return false;
  }
  return ReadIndexBytes(collec, bytes, collec.IndexPath, failure);
}

// As in WriteIndexAs, the path is kept whether or not the read succeeds.
bool ReadIndexFrom(TCollec& collec, const std::string& path, FileFailure* failure) {
  collec.IndexPath = path;
  return ReadIndex(collec, failure);
}

}  // namespace glanoir
