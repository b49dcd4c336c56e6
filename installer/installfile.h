// "install.ini", the install file of a distribution: five sections read in order, each a
// 32-bit little-endian line count N followed by N text lines. A line is read up to 299
// bytes including its end, and its last character read is removed (the line feed, when
// the line ends with one), so a longer line is split and a CR LF line keeps its CR.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

struct InstallFile {
  static constexpr size_t kSections = 5;
  enum Section : size_t {
    kFrenchWelcome = 0,
    kEnglishWelcome = 1,
    kFiles = 2,
    kMenuShortcuts = 3,
    kStartupShortcuts = 4,
  };
  // Caps on what is read: a count past what the file can hold reads to its end.
  static constexpr size_t kLineBytes = 299;
  static constexpr size_t kMaxFileBytes = 16u << 20;

  std::array<std::vector<std::string>, kSections> sections;

  [[nodiscard]] const std::vector<std::string>& Lines(Section section) const {
    return sections[section];
  }
};

// Reads the sections from the bytes of an install file. A count that cannot be read (the
// file ends) makes its section and the following ones empty; a section whose lines run
// out at the end of the file keeps the lines read.
[[nodiscard]] InstallFile ParseInstallFile(std::string_view bytes);
// The text form of sections (each line written with one line feed), for distributions
// and tests. Lines longer than 298 bytes or holding a line feed are not representable.
[[nodiscard]] std::string FormatInstallFile(const InstallFile& file);
// Reads "install.ini" from a file; nullopt when it cannot be opened or is over the cap.
[[nodiscard]] std::optional<InstallFile> ReadInstallFile(const std::string& path);

// A shortcut line "name=target" or "name=target arguments": cut at the first "="; the target
// runs up to the first space after it, the arguments start at the first non-space character
// after that space (none when only spaces follow). Nullopt for a line that is empty or holds
// no "=".
struct ShortcutLine {
  std::string name;
  std::string target;
  std::string arguments;
};
[[nodiscard]] std::optional<ShortcutLine> ParseShortcutLine(std::string_view line);

}  // namespace glanoir
