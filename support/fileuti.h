// Length-prefixed string records in streams and C files, whole-file page reading,
// and renaming that never replaces an existing file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace glanoir {

// A record is a 32-bit little-endian length followed by that many bytes, no terminator.
// Writers return true when the whole record was written.
[[nodiscard]] bool WriteStreamString(std::ostream& stream, std::string_view text);
[[nodiscard]] bool WriteFileString(std::FILE* file, std::string_view text);

// Readers empty the text first; on a short read (or a negative length) the text stays
// empty and the result is false. A length is never trusted: memory grows only with
// the bytes that actually arrive. The text ends at its first zero byte, if any.
[[nodiscard]] bool ReadStreamString(std::istream& stream, std::string& text);
[[nodiscard]] bool ReadFileString(std::FILE* file, std::string& text);

// Little-endian integers and single bytes of the stored formats; readers return false
// on a short read.
[[nodiscard]] bool WriteStreamInt32(std::ostream& stream, int32_t value);
[[nodiscard]] bool ReadStreamInt32(std::istream& stream, int32_t& value);
[[nodiscard]] bool WriteStreamByte(std::ostream& stream, uint8_t value);
[[nodiscard]] bool ReadStreamByte(std::istream& stream, uint8_t& value);

// The text of a downloaded page, or a diagnostic text in the current language that
// callers show in place of the page (unreadable, empty, zero byte, no html tag,
// incomplete). Prints "impossible de lire %s\n" in red when the file cannot be opened.
std::string ReadHtmlFile(const std::string& path);

// Renames a file, refusing to replace one that exists, then sets its modification
// time to now. True when the file was renamed; false with errno set when not. A date
// that cannot be set leaves the file renamed: it is said in red on the console, and the
// caller follows the new name.
[[nodiscard]] bool RenameAndTouch(const std::string& old_path, const std::string& new_path);
// Sets a file's modification time to now; when that fails, says so in red on the console.
// True when set.
bool TouchNowOrSay(const std::string& path);

// The two steps of RenameAndTouch, for callers that say why one failed: each returns 0,
// or the errno of the call that failed. RenameNoReplace never replaces an existing file
// (EEXIST), on file systems that cannot rename without replacing too; it leaves the
// file's date alone.
[[nodiscard]] int RenameNoReplace(const std::string& old_path, const std::string& new_path);
[[nodiscard]] int TouchNow(const std::string& path);

}  // namespace glanoir
