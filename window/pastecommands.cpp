// The paste commands of the hunt commands: a piece of a web page from the clipboard
// becomes a page node of the root, analysed as a list, a list of lists, a normal page or
// a page to pages.
#include <stdexcept>

#include "engine/growth.h"
#include "engine/huntsession.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "window/clipboardhtml.h"
#include "window/huntcommands.h"
#include "window/huntcommandsframe.h"

namespace glanoir {

using command_frame::Guarded;

namespace {

constexpr const char* kPageLinks = ".htm,.html,";
constexpr const char* kEveryLink = "";
constexpr const char* kPlainTextAddress = "Collé HTML";

}  // namespace

void HuntCommands::RunLocked(const char* message, const std::function<void()>& work) {
  Frame(message, true, work);
}

// Returns null when the clipboard cannot be read, holds no page, or no child was added; callers
// test for it before starting an analysis.
TWinHTTP* HuntCommands::PasteAPage(const ClipboardRead& read) {
  TWinHTTP* node = nullptr;
  Frame(nullptr, true, [&] {
    std::optional<ClipboardContents> contents;
    // A read that throws leaves the contents empty, so it ends in the same message as a read that
    // returns none.
    try {
      contents = read();
    } catch (...) {
    }
    if (!contents) {
      MainConsole.PrintText("crash lecture presse papier\n");
      return;
    }
    const std::optional<PastedPage> page = PageFromClipboard(*contents);
    if (!page) return;
    // Must be set before the analysis: the list analyses read the address field back and give that
    // address to the root.
    window_.SetAddressText(page->address);
    window_.SetAddressColour(AddressColour::kWindow);
    node = AddPageChild(Root(), page->address, "", "");
    if (node != nullptr) node->PageText = page->text;
  });
  return node;
}

// The button doubles as the mark of a running command: a click while kAspirer is down starts
// nothing, though the window has already been marked modified.
void HuntCommands::Coller1Click(const ClipboardRead& read) {
  window_.SetModified();
  if (window_.ButtonDown(HuntButton::kAspirer)) return;
  Frame(nullptr, false, [&] {
    window_.SetButtonDown(HuntButton::kAspirer, true);
    // Raised before the clipboard is read, so the stop is requested even when nothing usable is
    // pasted.
    RaiseStop();
    if (TWinHTTP* page = PasteAPage(read)) ListAnalysis(*page, kPageLinks);
    // Reached after a failed analysis too, since ListAnalysis catches what its body throws. The
    // page is not used again here: the analysis sends the list node to the bin.
    window_.SetButtonDown(HuntButton::kAspirer, false);
  });
}

// Runs whether or not kAspirer is already down, and leaves it up at the end.
void HuntCommands::Liste1Click(const ClipboardRead& read) {
  Frame(nullptr, true, [&] {
    window_.SetButtonDown(HuntButton::kAspirer, true);
    RaiseStop();
    if (TWinHTTP* page = PasteAPage(read)) ListAnalysis(*page, kEveryLink);
    window_.SetButtonDown(HuntButton::kAspirer, false);
  });
}

// The links of the pasted page become list pages of their own, which are loaded and then analysed
// one by one for the pages to hunt.
void HuntCommands::Listedeliste1Click(const ClipboardRead& read) {
  Frame(nullptr, true, [&] {
    window_.SetButtonDown(HuntButton::kAspirer, true);
    RaiseStop();
    if (TWinHTTP* page = PasteAPage(read)) ListOfListsAnalysis(*page, kEveryLink);
    window_.SetButtonDown(HuntButton::kAspirer, false);
  });
}

void HuntCommands::Colerpage1Click(const ClipboardRead& read) {
  window_.SetModified();
  // Only this command's own button is tested, so a list paste holding kAspirer down does not block
  // it.
  if (window_.ButtonDown(HuntButton::kPlay)) return;
  Frame(nullptr, false, [&] {
    window_.SetButtonDown(HuntButton::kPlay, true);
    RaiseStop();
    if (TWinHTTP* page = PasteAPage(read)) NormalAnalysis(*page);
    window_.SetButtonDown(HuntButton::kPlay, false);
  });
}

void HuntCommands::Pageverspages1Click(const ClipboardRead& read) {
  window_.SetModified();
  if (window_.ButtonDown(HuntButton::kDouble)) return;
  Frame(nullptr, false, [&] {
    window_.SetButtonDown(HuntButton::kDouble, true);
    RaiseStop();
    if (TWinHTTP* page = PasteAPage(read)) PageToPagesAnalysis(*page);
    window_.SetButtonDown(HuntButton::kDouble, false);
  });
}

// Reads the clipboard itself instead of going through PasteAPage, because it wants the plain text
// and not the page with its address.
void HuntCommands::CollerHTML1Click(const ClipboardRead& read) {
  Frame("crash collé html\n", true, [&] {
    const std::optional<ClipboardContents> contents = read();
    // An unreadable clipboard leaves the work as a failure, whereas one without plain text just
    // returns below.
    if (!contents) throw std::runtime_error("clipboard unreadable");
    const std::optional<std::string> text = PlainText(*contents);
    if (!text) return;
    // A fixed label stands in for the address, in the field and on the node alike.
    window_.SetAddressText(kPlainTextAddress);
    TWinHTTP* page = AddPageChild(Root(), kPlainTextAddress, "", "");
    if (page == nullptr) return;
    // Filled in before the analysis starts, as the node was added with no text of its own.
    page->PageText = *text;
    ListAnalysis(*page, kPageLinks);
  });
}

}  // namespace glanoir
