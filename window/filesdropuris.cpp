/*
 * Turns the text of a drop into local paths and a list of refused addresses. DecodeUriList splits
 * the lines and has LocalFileOfUri judge each one, with an empty path as the sign of refusal; that
 * is unambiguous because an accepted path starts with "/". The host name is passed in, so decoding
 * asks nothing of the system; LocalHostName can supply it beforehand and ReportRefusedUris prints
 * the refusals afterwards.
 */
#include "window/filesdropuris.h"

#include <unistd.h>

#include <array>
#include <optional>

#include "support/ansiext.h"
#include "support/console.h"

namespace glanoir {

namespace {

constexpr std::string_view kScheme = "file:";

std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Decodes %XX escapes; none for a broken escape, and for an escaped NUL, which no path
// can hold.
std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must be there: "%4" stops here, while "%41" gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    const std::optional<int> high = HexValue(text[i + 1]);
    const std::optional<int> low = HexValue(text[i + 2]);
    if (!high || !low) return std::nullopt;
    const int value = *high * 16 + *low;
    if (value == 0) return std::nullopt;
    out.push_back(static_cast<char>(value));
    // Skips the two digits; the loop's own step passes the "%". Decoded text is not looked at
    // again, so "%2541" gives "%41".
    i += 2;
  }
  return out;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    // Lines are split at LF alone, so the CR of a CR LF pair is still at the end and goes here.
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

std::string LocalFileOfUri(std::string_view uri, std::string_view host_name) {
  if (uri.size() < kScheme.size() || !EqualsIgnoringCase(uri.substr(0, kScheme.size()), kScheme)) {
    return {};
  }
  // A NUL byte ends a path for the system: a name holding one is none of the dropped files.
  if (uri.find('\0') != std::string_view::npos) return {};
  std::string_view rest = uri.substr(kScheme.size());
  // A fragment or a query is no part of a file's name (a "#" or "?" in a name is escaped).
  rest = rest.substr(0, rest.find_first_of("#?"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::optional<std::string> host = PercentDecoded(rest.substr(0, slash));
    if (!host) return {};
    const bool local = host->empty() || EqualsIgnoringCase(*host, "localhost") ||
                       (!host_name.empty() && EqualsIgnoringCase(*host, host_name));
    if (!local) return {};
    // The slash itself stays, as the path must begin with it.
    rest.remove_prefix(slash);
  }
  // Tested before decoding, so an escaped first slash, as in "file:%2Fa", does not make a path
  // absolute.
  if (rest.empty() || rest.front() != '/') return {};
  // Decoded only after the cut at "#" or "?", so "/a%23b.jpg" keeps its whole name and becomes
  // "/a#b.jpg".
  std::optional<std::string> path = PercentDecoded(rest);
  return path ? std::move(*path) : std::string();
}

DroppedUris DecodeUriList(std::string_view text, std::string_view host_name) {
  if (text.size() > kMaxUriListBytes) text = text.substr(0, kMaxUriListBytes);
  DroppedUris dropped;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // Steps past the LF, or empties the text after a last line without one, which ends the loop.
    // `line` still views the caller's buffer and stays valid.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::string path = LocalFileOfUri(line, host_name);
    if (path.empty()) {
      dropped.refused.emplace_back(line);
    } else {
      dropped.files.push_back(std::move(path));
    }
  }
  return dropped;
}

std::string LocalHostName() {
  std::array<char, 256> name{};
  // One byte is held back in a zeroed array, so the name ends in NUL even if gethostname cuts a
  // long one without adding it.
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return std::string(name.data());
}

void ReportRefusedUris(const std::vector<std::string>& refused) {
  for (const std::string& uri : refused) {
    MainConsole.Print(Tr("%s ignoré : seuls les fichiers locaux sont acceptés\n",
                         "%s ignored: only local files are accepted\n"),
                      uri.c_str());
  }
}

}  // namespace glanoir
