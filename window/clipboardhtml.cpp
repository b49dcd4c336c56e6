/*
 * Turns raw clipboard bytes into UTF-8 text and page records, looking flavours up by name and
 * keeping no state between calls. PageFromClipboard runs HtmlFormatData and then ParseHtmlFormat.
 * Where there is only text/html, HtmlFormatData puts a known page address in front as a header
 * line, so one parser serves both forms. Text flavours pass through ClipboardTextToUtf8 before
 * they are cut or trimmed; registered HTML data is handed on unconverted.
 */
#include "window/clipboardhtml.h"

#include <algorithm>
#include <cstdint>

namespace glanoir {
namespace {

// Exact match; of two flavours with one name the first wins. The pointer goes into `contents` and
// lasts only while that vector is unchanged.
const ClipboardFlavour* Find(const ClipboardContents& contents, std::string_view name) {
  const auto found = std::find_if(contents.begin(), contents.end(),
                                  [name](const ClipboardFlavour& f) { return f.name == name; });
  return found == contents.end() ? nullptr : &*found;
}

// Takes a code point up to 0x10FFFF that is not a surrogate; the caller ensures it, nothing is
// checked here. Example: 0xE9 takes the two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf16ToUtf8(std::string_view bytes, bool little_endian) {
  constexpr uint32_t kReplacement = 0xFFFD;
  auto unit = [&](size_t i) -> uint32_t {
    const auto lo = static_cast<uint8_t>(bytes[little_endian ? i : i + 1]);
    const auto hi = static_cast<uint8_t>(bytes[little_endian ? i + 1 : i]);
    return static_cast<uint32_t>(hi) << 8 | lo;
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  // Rounds down, so an odd last byte is dropped and unit() stays within the view.
  const size_t units = bytes.size() / 2;
  for (size_t k = 0; k < units; ++k) {
    const uint32_t u = unit(2 * k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const uint32_t low = unit(2 * (k + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // The low half is used up; read again it would add a U+FFFD.
        ++k;
        continue;
      }
    }
    // Only this unit is replaced: what follows a lone high surrogate is still read on its own next
    // turn.
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  return out;
}

// Without a NUL, find gives npos and substr keeps the whole text. The result is a view into the
// caller's bytes.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string FirstLineTrimmed(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

PastedPage ParseHtmlFormat(std::string_view data) {
  data = UpToNul(data);
  const size_t header = data.find(kSourceUrlHeader);
  if (header == std::string_view::npos) {
    return PastedPage{std::string(kPastedWithoutAddress), std::string(data)};
  }
  const std::string_view text = data.substr(header + kSourceUrlHeader.size());
  const size_t cr = text.find('\r');
  return PastedPage{cr == std::string_view::npos ? std::string() : std::string(text.substr(0, cr)),
                    std::string(text)};
}

std::string ClipboardTextToUtf8(std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<uint8_t>(bytes[0]);
    const auto b1 = static_cast<uint8_t>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return Utf16ToUtf8(bytes.substr(2), true);
    if (b0 == 0xFE && b1 == 0xFF) return Utf16ToUtf8(bytes.substr(2), false);
    // Without a mark: an ASCII first character followed by a zero byte.
    if (bytes.size() % 2 == 0 && b0 != 0 && b0 < 0x80 && b1 == 0) {
      // No mark to skip, so conversion starts at byte 0: 41 00 42 00 gives "AB".
      return Utf16ToUtf8(bytes, true);
    }
  }
  return std::string(bytes);
}

std::optional<std::string> PublishedSourceUrl(const ClipboardContents& contents) {
  for (std::string_view name : {"text/x-moz-url-priv", "chromium/x-source-url"}) {
    if (const ClipboardFlavour* flavour = Find(contents, name)) {
      // Converted before the cut, since UTF-16 ASCII has a zero byte in every character. The view
      // into the temporary string holds until the statement ends, by which time FirstLineTrimmed
      // has made its copy.
      std::string url = FirstLineTrimmed(UpToNul(ClipboardTextToUtf8(flavour->data)));
      if (!url.empty()) return url;
    }
  }
  return std::nullopt;
}

std::optional<std::string> HtmlFormatData(const ClipboardContents& contents) {
  for (std::string_view name : {kHtmlFormatName, kQtHtmlFormatName}) {
    if (const ClipboardFlavour* flavour = Find(contents, name)) return flavour->data;
  }
  const ClipboardFlavour* html = Find(contents, "text/html");
  if (html == nullptr) return std::nullopt;
  std::string data = ClipboardTextToUtf8(html->data);
  if (const std::optional<std::string> url = PublishedSourceUrl(contents)) {
    // ParseHtmlFormat ends the address at the carriage return and takes the first header it finds,
    // so this line must come first.
    data = std::string(kSourceUrlHeader) + *url + "\r\n" + data;
  }
  return data;
}

std::optional<PastedPage> PageFromClipboard(const ClipboardContents& contents) {
  const std::optional<std::string> data = HtmlFormatData(contents);
  if (!data) return std::nullopt;
  return ParseHtmlFormat(*data);
}

std::optional<std::string> PlainText(const ClipboardContents& contents) {
  for (std::string_view name : {"text/plain;charset=utf-8", "text/plain"}) {
    if (const ClipboardFlavour* flavour = Find(contents, name)) {
      // A flavour that is present but empty gives an empty string, not nullopt, and ends the
      // search.
      return ClipboardTextToUtf8(flavour->data);
    }
  }
  return std::nullopt;
}

std::vector<std::string> ClipboardListing(const ClipboardContents& contents) {
  std::vector<std::string> lines;
  lines.reserve(contents.size() * 3);
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    lines.push_back("format " + number + " oui");
    lines.push_back("nom format " + number + "=" + contents[i].name.substr(0, kListedNameBytes));
    // The size limit comes before the NUL search, so large data is neither scanned nor copied
    // whole. UTF-16 "Hi" is listed as "H".
    lines.push_back(
        std::string(UpToNul(std::string_view(contents[i].data).substr(0, kListedDataBytes))));
  }
  return lines;
}

std::string SourceView(std::string_view text) {
  const size_t feed = text.find('\n');
  if (feed == std::string_view::npos) return std::string(text);
  std::string view(text.substr(0, feed + 1));
  // When the line feed is the last byte, feed + 1 equals the size, which substr accepts, giving
  // nothing.
  view += text.substr(feed + 1, kSourceViewBytes);
  return view;
}

}  // namespace glanoir
