// Fuzzes the reading of "HTML Format" clipboard data and of the text flavours beside it:
// the page's text is always a suffix of the data read up to its first NUL, and its
// address a prefix of that text (or the fixed one without a header).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window/clipboardhtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view read = bytes.substr(0, bytes.find('\0'));
  const glanoir::PastedPage page = glanoir::ParseHtmlFormat(bytes);
  if (page.text.size() > read.size() || read.substr(read.size() - page.text.size()) != page.text) {
    std::abort();
  }
  if (page.address != glanoir::kPastedWithoutAddress && page.text.rfind(page.address, 0) != 0) {
    std::abort();
  }
  if (page.address.find('\r') != std::string::npos) std::abort();
  // The same bytes as a browser's flavours.
  const glanoir::ClipboardContents contents = {{"text/html", std::string(bytes)},
                                               {"text/x-moz-url-priv", std::string(bytes)}};
  if (!glanoir::PageFromClipboard(contents)) std::abort();
  (void)glanoir::ClipboardTextToUtf8(bytes);
  (void)glanoir::ClipboardListing(contents);
  (void)glanoir::SourceView(bytes);
  return 0;
}
