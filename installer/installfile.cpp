/*
 * Parses and writes the counted text sections of an install file, and splits its shortcut lines.
 * One position runs through the whole buffer: each count and each line moves it on, so a wrong
 * count shifts where the later sections start. Reading from disk only gathers the bytes, within a
 * cap, and hands them to the parser.
 */
#include "installer/installfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "support/uniquefile.h"

namespace glanoir {
namespace {

// Reads bytes the way a fixed-buffer line read does: up to kLineBytes bytes, stopping
// after a line feed. False at the end of the bytes (nothing read).
bool ReadLine(std::string_view bytes, size_t& at, std::string& line) {
  if (at >= bytes.size()) return false;
  const size_t most = std::min(InstallFile::kLineBytes, bytes.size() - at);
  size_t length = 0;
  while (length < most) {
    if (bytes[at + length++] == '\n') break;
  }
  line.assign(bytes.substr(at, length));
  at += length;
  // At least one byte was read, so there is one to remove. Of 299 bytes without a line feed 298
  // are kept, and the next call goes on at the 300th byte.
  line.pop_back();  // the last character read, whatever it is
  return true;
}

}  // namespace

InstallFile ParseInstallFile(std::string_view bytes) {
  InstallFile file;
  size_t at = 0;
  for (auto& section : file.sections) {
    // The position never passes the end, so this subtraction cannot wrap.
    if (bytes.size() - at < 4) break;
    uint32_t count = 0;
    // Goes from the highest byte down: 02 01 00 00 gives 258.
    for (int i = 3; i >= 0; --i) {
      count = (count << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    }
    at += 4;
    std::string line;
    for (uint32_t i = 0; i < count && ReadLine(bytes, at, line); ++i) section.push_back(line);
  }
  return file;
}

std::string FormatInstallFile(const InstallFile& file) {
  std::string out;
  for (const auto& section : file.sections) {
    const auto count = static_cast<uint32_t>(section.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((count >> (8 * i)) & 0xFF);
    for (const std::string& line : section) {
      out += line;
      out += '\n';
    }
  }
  return out;
}

std::optional<InstallFile> ReadInstallFile(const std::string& path) {
  const UniqueFile in = OpenFile(path, "rb");
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
    bytes.append(chunk, read);
    if (bytes.size() > InstallFile::kMaxFileBytes) return std::nullopt;
  }
  if (std::ferror(in.get())) return std::nullopt;
  return ParseInstallFile(bytes);
}

std::optional<ShortcutLine> ParseShortcutLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (line.empty() || equals == std::string_view::npos) return std::nullopt;
  ShortcutLine shortcut;
  shortcut.name = line.substr(0, equals);
  const std::string_view rest = line.substr(equals + 1);
  const size_t space = rest.find(' ');
  shortcut.target = rest.substr(0, space);
  if (space != std::string_view::npos) {
    // Skips a run of spaces: "App=bin/app  -x y" has the target bin/app and the arguments "-x y",
    // whose inner space stays.
    const size_t start = rest.find_first_not_of(' ', space);
    if (start != std::string_view::npos) shortcut.arguments = rest.substr(start);
  }
  return shortcut;
}

}  // namespace glanoir
