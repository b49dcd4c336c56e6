/*
 * Stores strings, integers and bytes in a fixed little-endian form, loads whole pages, and renames
 * files without overwriting. Both string readers share one routine that takes a read callback, so
 * streams and C files obey the same length, short-read and zero-byte rules; the writers share the
 * length encoding. The page reader returns its diagnostics through the same string as the page.
 * The renaming helpers return an errno value, and RenameAndTouch combines them, treating a failed
 * date change as a warning.
 */
#include "support/fileuti.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/console.h"
#include "support/filefailure.h"
#include "support/uniquefile.h"

namespace glanoir {

namespace {

// Records are read in pieces of at most this size, so a forged length costs nothing.
constexpr size_t kReadChunk = 64 * 1024;

// Puts the lowest byte first whatever the machine's own order: 258 (0x102) becomes 02 01 00 00.
void EncodeLength(uint32_t length, char bytes[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Takes unsigned bytes so that a byte above 0x7F is not sign-extended into the higher ones. The
// last cast brings the sign back: FF FF FF FF gives -1, which ReadRecord refuses as a length and
// ReadStreamInt32 returns as a value.
int64_t DecodeLength(const unsigned char bytes[4]) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return static_cast<int32_t>(value);
}

// Reads a record through `read(buffer, size) -> bytes read`.
template <typename ReadFn>
bool ReadRecord(std::string& text, ReadFn read) {
  text.clear();
  unsigned char length_bytes[4];
  if (read(reinterpret_cast<char*>(length_bytes), 4) != 4) return false;
  const int64_t length = DecodeLength(length_bytes);
  if (length < 0) return false;
  size_t remaining = static_cast<size_t>(length);
  while (remaining > 0) {
    const size_t chunk = std::min(remaining, kReadChunk);
    const size_t old_size = text.size();
    text.resize(old_size + chunk);
    if (read(text.data() + old_size, chunk) != chunk) {
      // Drops the pieces already read, so a caller can't mistake a partial record for a text.
      text.clear();
      text.shrink_to_fit();
      return false;
    }
    remaining -= chunk;
  }
  // The cut comes after the whole record was consumed, so the source already stands at the next
  // record however short the text becomes.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return true;
}

// Wants the exact tag at the very first byte, ignoring ASCII case: "<HTML>" passes, while a
// leading space or a tag with attributes does not.
bool StartsWithHtmlTag(std::string_view text) {
  static constexpr std::string_view kTag = "<html>";
  if (text.size() < kTag.size()) return false;
  for (size_t i = 0; i < kTag.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTag[i]) return false;
  }
  return true;
}

}  // namespace

bool WriteStreamString(std::ostream& stream, std::string_view text) {
  // The length is read back as a signed number, so anything above INT32_MAX would look negative to
  // the reader.
  if (text.size() > INT32_MAX) return false;
  char length_bytes[4];
  EncodeLength(static_cast<uint32_t>(text.size()), length_bytes);
  stream.write(length_bytes, 4);
  if (!text.empty()) stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(stream);
}

bool WriteFileString(std::FILE* file, std::string_view text) {
  if (text.size() > INT32_MAX) return false;
  char length_bytes[4];
  EncodeLength(static_cast<uint32_t>(text.size()), length_bytes);
  if (std::fwrite(length_bytes, 1, 4, file) != 4) return false;
  return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool WriteStreamInt32(std::ostream& stream, int32_t value) {
  char bytes[4];
  EncodeLength(static_cast<uint32_t>(value), bytes);
  stream.write(bytes, 4);
  return static_cast<bool>(stream);
}

bool ReadStreamInt32(std::istream& stream, int32_t& value) {
  unsigned char bytes[4];
  stream.read(reinterpret_cast<char*>(bytes), 4);
  // On a short read the caller's value is left untouched.
  if (stream.gcount() != 4) return false;
  value = static_cast<int32_t>(DecodeLength(bytes));
  return true;
}

bool WriteStreamByte(std::ostream& stream, uint8_t value) {
  stream.put(static_cast<char>(value));
  return static_cast<bool>(stream);
}

bool ReadStreamByte(std::istream& stream, uint8_t& value) {
  // Kept as an int until the end test: a stored byte 0xFF arrives as 255 and stays distinct from
  // the end-of-file value.
  const int c = stream.get();
  if (c == std::char_traits<char>::eof()) return false;
  value = static_cast<uint8_t>(c);
  return true;
}

bool ReadStreamString(std::istream& stream, std::string& text) {
  return ReadRecord(text, [&](char* buffer, size_t size) {
    stream.read(buffer, static_cast<std::streamsize>(size));
    return static_cast<size_t>(stream.gcount());
  });
}

bool ReadFileString(std::FILE* file, std::string& text) {
  return ReadRecord(text,
                    [&](char* buffer, size_t size) { return std::fread(buffer, 1, size, file); });
}

std::string ReadHtmlFile(const std::string& path) {
  UniqueFile file = OpenFile(path, "rb");
  struct stat info {};
  // Opening a folder for reading can succeed on Linux, hence the explicit folder test. The null
  // test must come first, since fileno needs an open file.
  if (file == nullptr || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    MainConsole.PrintColor(kColourRed, Tr("impossible de lire %s\n", "unable to read %s\n"),
                           path.c_str());
    return Tr("Lecture de fichier impossible", "Unable to read the file");
  }
  // The size seen now bounds the read; bytes appended to the file afterwards are not picked up.
  const size_t expected = static_cast<size_t>(info.st_size);
  if (expected == 0) return Tr("Fichier vide", "Empty file");

  std::string text(expected, '\0');
  const size_t got = std::fread(text.data(), 1, expected, file.get());
  text.resize(got);
  file.reset();

  // The order of these tests decides the message: a zero byte is reported before a missing tag,
  // and a missing tag before a short read. Each diagnostic carries the text read, up to the zero
  // byte if there is one.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) return Tr("0 dans fichier:", "0 in file:") + text.substr(0, zero);
  if (!StartsWithHtmlTag(text)) return "tag html absent:" + text;
  if (got < expected) return Tr("fichier incomplet:", "fichier not complete:") + text;
  return text;
}

int RenameNoReplace(const std::string& old_path, const std::string& new_path) {
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // Some file systems cannot rename without replacing; a hard link followed by
  // removing the old name gives the same guarantee for files.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // link fails with EEXIST when the new name is taken, which is what keeps the no-replace promise
  // on this path.
  if (link(old_path.c_str(), new_path.c_str()) != 0) return errno;
  if (unlink(old_path.c_str()) != 0) {
    // Saved first because the clean-up below may overwrite errno. Removing the new name undoes the
    // link, so the file keeps just its old name.
    const int error = errno;
    unlink(new_path.c_str());
    return error;
  }
  return 0;
}

int TouchNow(const std::string& path) {
  // Null times set both the access and the modification time to the current time.
  return utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0 ? 0 : errno;
}

bool TouchNowOrSay(const std::string& path) {
  const int error = TouchNow(path);
  if (error == 0) return true;
  MainConsole.PrintColor(kColourRed,
                         Tr("la date de %s n'a pas pu être changée : %s\n",
                            "the date of %s could not be changed: %s\n"),
                         path.c_str(), FileFailureReason(FailureOfErrno(error)).c_str());
  return false;
}

bool RenameAndTouch(const std::string& old_path, const std::string& new_path) {
  if (const int error = RenameNoReplace(old_path, new_path); error != 0) {
    // Set again right before returning, so the caller finds the rename's error in errno.
    errno = error;
    return false;
  }
  (void)TouchNowOrSay(new_path);
  return true;
}

}  // namespace glanoir
