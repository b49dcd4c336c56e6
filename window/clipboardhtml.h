// What the clipboard hands the main window: its flavours as plain bytes, the page a copied
// piece of HTML stands for, the diagnostic listing, and the Source tab's view of a text.
// Plain C++: the window reads the platform's clipboard into ClipboardContents.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glanoir {

// One flavour of the clipboard: its name as the platform gives it (a MIME type, or a
// registered format name) and its bytes.
struct ClipboardFlavour {
  std::string name;
  std::string data;
};
// The flavours in the clipboard's order.
using ClipboardContents = std::vector<ClipboardFlavour>;

// The registered HTML format: header lines, one of them "SourceURL:" and the page's
// address, then the HTML.
inline constexpr std::string_view kHtmlFormatName = "HTML Format";
// The same format as Qt names a foreign registered format.
inline constexpr std::string_view kQtHtmlFormatName =
    "application/x-qt-windows-mime;value=\"HTML Format\"";
inline constexpr std::string_view kSourceUrlHeader = "SourceURL:";
// The address shown for HTML pasted without its page's address.
inline constexpr std::string_view kPastedWithoutAddress = "collé html";

// The page a piece of pasted HTML becomes: the text shown in the address box and the
// node's page text.
struct PastedPage {
  std::string address;
  std::string text;
};

// Reads "HTML Format" data: up to its first NUL byte; without "SourceURL:" the address
// is "collé html" and the text is all of it; with it the text is everything after its
// colon and the address that text up to its first carriage return (empty without one).
[[nodiscard]] PastedPage ParseHtmlFormat(std::string_view data);

// A clipboard text flavour as UTF-8: UTF-16 (a byte order mark, or the zero bytes of
// little-endian ASCII) is converted; other bytes are kept as they are. An unpaired
// surrogate becomes U+FFFD.
[[nodiscard]] std::string ClipboardTextToUtf8(std::string_view bytes);

// The address of the copied page as browsers publish it beside text/html
// ("text/x-moz-url-priv", then "chromium/x-source-url"): its first line, UTF-8, trimmed;
// nullopt when none is there or it is empty.
[[nodiscard]] std::optional<std::string> PublishedSourceUrl(const ClipboardContents& contents);

// The clipboard's data in the HTML format: the registered "HTML Format" flavour when it
// is there (either name); otherwise the text/html flavour as UTF-8, with the published
// page address taken as its "SourceURL:" header line when there is one. Nullopt when the
// clipboard holds no HTML.
[[nodiscard]] std::optional<std::string> HtmlFormatData(const ClipboardContents& contents);

// HtmlFormatData read as ParseHtmlFormat does; nullopt without HTML.
[[nodiscard]] std::optional<PastedPage> PageFromClipboard(const ClipboardContents& contents);

// The clipboard's plain text (text/plain;charset=utf-8, then text/plain) as UTF-8;
// nullopt without one.
[[nodiscard]] std::optional<std::string> PlainText(const ClipboardContents& contents);

// The diagnostic listing, one console line per entry: for flavour n (from 1)
// "format n oui", "nom format n=<name, at most 99 bytes>", and the first 1000 bytes of
// its data.
inline constexpr size_t kListedNameBytes = 99;
inline constexpr size_t kListedDataBytes = 1000;
[[nodiscard]] std::vector<std::string> ClipboardListing(const ClipboardContents& contents);

// What the Source tab shows of a page text: its first line with its line feed, then at
// most the 100000 bytes after it (a text without a line feed is shown whole).
inline constexpr size_t kSourceViewBytes = 100000;
[[nodiscard]] std::string SourceView(std::string_view text);

}  // namespace glanoir
