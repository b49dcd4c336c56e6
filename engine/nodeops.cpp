/*
 * Loads the pages, pictures and thumbnails of hunt nodes, and does upkeep over the tree: matching
 * states with the files on disk, dropping thumbnails and setting prefixes. The loading walks visit
 * children before their node and hand each suitable node to a single-node loader, which lets Fetch
 * write a file and then reads or keeps it. A node's Colour carries the outcome, and later walks
 * choose their work by it. StopRequested is looked at between nodes, and a walk that was stopped
 * returns false.
 */
#include "engine/nodeops.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/fetch.h"
#include "engine/http.h"
#include "engine/objhttp.h"
#include "platform/picturecodec.h"
#include "platform/shellopen.h"
#include "support/ansiext.h"
#include "support/console.h"
#include "support/fileuti.h"
#include "support/uniquefile.h"

namespace glanoir {

namespace {

// LoadThumbnail and LoadImagesWalk leave nodes in these states alone.
bool IsDone(uint32_t colour) {
  return colour == kStateLoaded || colour == kStateMoved || colour == kStateCopy;
}

// A download record counts as busy for as long as it stays on the node, even after its transfer
// has ended; the walks can take the node again once the record is dropped.
bool Idle(const TWinHTTP& node) { return node.Download == nullptr && node.BusyCount.load() == 0; }

// The decoder is chosen by the file's first bytes, so that a thumbnail served by a
// script ("thumb.php?id=3") loads too; the extension decides when the bytes say nothing.
std::optional<PictureFormat> SniffFormat(const std::string& path, std::string_view name) {
  unsigned char head[4] = {};
  const UniqueFile file = OpenFile(path, "rb");
  // A missing or short file gives a small `got`, which every test checks before the bytes, so the
  // extension then decides. A GIF served as "a.jpg" is still taken as a GIF.
  const size_t got = file ? std::fread(head, 1, sizeof head, file.get()) : 0;
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8) return PictureFormat::kJpeg;
  if (got >= 4 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] == '8') {
    return PictureFormat::kGif;
  }
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return PictureFormat::kBmp;
  if (ExtensionInList(name, ".jpeg,.jpg,")) return PictureFormat::kJpeg;
  if (ExtensionInList(name, ".gif,")) return PictureFormat::kGif;
  if (ExtensionInList(name, ".bmp,")) return PictureFormat::kBmp;
  return std::nullopt;
}

// Accepts an end marker FF D9 as the last two bytes, or followed by a single 00. A file of fewer
// than three bytes cannot be positioned at -3 and gives false.
bool EndsWithJpegMarker(const std::string& path) {
  const UniqueFile file = OpenFile(path, "rb");
  if (file == nullptr || std::fseek(file.get(), -3, SEEK_END) != 0) return false;
  unsigned char tail[3];
  if (std::fread(tail, 1, 3, file.get()) != 3) return false;
  return (tail[1] == 0xFF && tail[2] == 0xD9) ||
         (tail[0] == 0xFF && tail[1] == 0xD9 && tail[2] == 0x00);
}

// An HTML page by its Content-Type; without one, by its first byte that is not blank.
bool IsHtmlResponse(std::string_view content_type, const std::string& path) {
  // Without a semicolon find() returns npos and min() takes the whole text. "Text/HTML ;
  // charset=utf-8" is cut to "Text/HTML ", then trimmed and lowered to "text/html".
  std::string media(content_type.substr(0, std::min(content_type.find(';'), content_type.size())));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.pop_back();
  size_t start = 0;
  while (start < media.size() && (media[start] == ' ' || media[start] == '\t')) ++start;
  media = AsciiLowerCopy(std::string_view(media).substr(start));
  // A stated type settles the question and the file is not opened; an empty or entirely blank file
  // without a type is no page.
  if (!media.empty()) return media == "text/html" || media == "application/xhtml+xml";
  const UniqueFile file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f') return c == '<';
  }
  return false;
}

bool EndsWithJpgIgnoringCase(const std::string& path) {
  return path.size() >= 4 &&
         EqualsIgnoringCase(std::string_view(path).substr(path.size() - 4), ".jpg");
}

}  // namespace

// The file is only a stopover: the text ends up in PageText. Once Fetch has succeeded, recording
// the end of the transfer is done here, since only the content check tells whether it counts as a
// failure.
bool LoadPage(TWinHTTP& node) {
  const std::string path = node.FolderPath() + "/index.html";
  bool ok = Fetch(node, node.Url, path, TransferKind::kPage);
  // Without a download record there is no Content-Type to judge, and the page is accepted as it
  // came.
  if (ok && node.Download != nullptr && !IsHtmlResponse(node.Download->ContentType, path)) {
    // A picture or any other file answered for a page would become a page without entries.
    TransferFailure& failure = node.Download->Failure;
    // Cleared first, so that no detail of an earlier failure stays beside the new kind and text.
    failure = {};
    failure.kind = FailureKind::kNotHtml;
    failure.text = node.Download->ContentType;
    SetColourTree(node, kStateFailed);
    RecordFailedLoad(node, node.Url, TransferKind::kPage);
    RecordTransferEnded(node, node.Url);
    ok = false;
  } else if (ok) {
    RecordTransferEnded(node, node.Url);
  }
  if (ok) {
    node.PageText = ReadHtmlFile(path);
    if (node.PageText.empty()) node.Colour = kStateFailed;
  }
  // Removed on success and failure alike, and before the rmdir below, which can only remove an
  // empty folder. A folder that holds other files therefore stays.
  unlink(path.c_str());
  // A page of the root that failed leaves no empty numbered folder behind (a reload
  // makes it again).
  if (!ok && node.Depth == 1) rmdir(node.Tree().NumberedFolder(node.FolderNumber).c_str());
  // Set after a failure too, so that LoadPagesWalk can take the node again as a page.
  node.IsPage = 1;
  return ok;
}

// Unlike a page, the file stays at LocalPath. IsPage is cleared even after a failure, which leaves
// the node open to LoadImagesWalk for another try.
bool LoadImage(TWinHTTP& node) {
  const bool ok = Fetch(node, node.Url, node.LocalPath(), TransferKind::kPicture);
  node.IsPage = 0;
  return ok;
}

bool LoadThumbnail(TWinHTTP& node) {
  if (node.ThumbnailUrl.empty() || IsDone(node.Colour)) return false;
  const std::string name = SafeFileName(LastPathSegment(node.ThumbnailUrl));
  const std::string path = node.FolderPath() + "/" + name;
  if (!Fetch(node, node.ThumbnailUrl, path, TransferKind::kThumbnail)) return false;
  // Neutral says that the picture itself is still to be fetched: with a loaded colour, IsDone
  // would make LoadImagesWalk pass over the node.
  node.Colour = kStateNeutral;
  std::optional<PictureFormat> format = SniffFormat(path, name);
  // Decoded at the size it is shown at, and kept as bytes: a huge picture never stays
  // whole in memory. A picture cut short at its source still shows what arrived.
  std::vector<std::uint8_t> bytes;
  std::string error;
  // Stays false for an unknown format, an unreadable file or bytes that Load refuses; all three
  // end in the same clean-up below.
  bool ok = false;
  if (format && ReadPictureFile(path, bytes, error)) {
    ok =
        static_cast<bool>(node.Thumbnail.Load(node.Tree().Thumbnails(), std::move(bytes), *format));
  }
  if (!ok) {
    node.Thumbnail.Reset();
    MainConsole.PrintColor(kColourRed, "%s", Tr("erreur format jpeg\n", "error format jpeg\n"));
    if (node.Colour == kStateNeutral) node.Colour = kStateFailed;
  }
  // The file is kept only when the setting asks for it and the thumbnail could be loaded.
  if (!(node.Tree().Settings().keep_thumbnails && ok)) unlink(path.c_str());
  return ok;
}

bool LoadPagesWalk(TWinHTTP& node) {
  if (node.InBin) return true;
  WalkMark mark(node);
  bool ok = true;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr && !node.StopRequested;
       child = child->NextSibling()) {
    // The recursive call stands before `&& ok`, so a failed child does not keep its siblings from
    // being loaded.
    if (!child->InBin && Idle(*child)) ok = LoadPagesWalk(*child) && ok;
  }
  // The node's state is tested only now, after its children, because transfers below it take time
  // and the state may have changed. A failed page passes the test and is loaded again.
  if (!node.StopRequested && !node.IsRoot() && node.Colour != kStateLoaded &&
      node.Colour != kStateLoading && Idle(node) && node.IsPage && !node.InBin) {
    ok = LoadPage(node) && ok;
  }
  return !node.StopRequested && ok;
}

bool LoadImagesWalk(TWinHTTP& node) {
  if (node.InBin) return true;
  WalkMark mark(node);
  bool ok = true;
  // An exception ends the loop over this node's children but not the walks above: it turns into a
  // false result, and the node itself is still tried.
  try {
    for (TWinHTTP* child = node.FirstChild(); child != nullptr && !node.StopRequested;
         child = child->NextSibling()) {
      if (!child->InBin) ok = LoadImagesWalk(*child) && ok;
    }
  } catch (...) {
    ok = false;
  }
  if (!node.StopRequested && !node.IsRoot() && !IsDone(node.Colour) &&
      node.Colour != kStateLoading && !node.IsPage && Idle(node) && !node.InBin) {
    try {
      ok = LoadImage(node) && ok;
    } catch (...) {
      ok = false;
    }
  }
  return !node.StopRequested && ok;
}

bool LoadThumbnailsWalk(TWinHTTP& node) {
  if (node.InBin) return true;
  WalkMark mark(node);
  bool ok = true;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr && !node.StopRequested;
       child = child->NextSibling()) {
    if (!child->InBin) ok = LoadThumbnailsWalk(*child) && ok;
  }
  // Pages and the root are not filtered out here: LoadThumbnail itself turns away a node without a
  // thumbnail address.
  if (node.ImageControl == nullptr && !node.StopRequested && !node.InBin && Idle(node)) {
    ok = LoadThumbnail(node) && ok;
  }
  return !node.StopRequested && ok;
}

// Loads at most one thumbnail for each page of the root and returns how many succeeded, so
// repeated passes advance all pages side by side. It lowers the root's stop first; a stop raised
// during the pass ends it after the current page.
int ThumbnailPass(TWinHTTP& root) {
  root.StopRequested = false;
  int count = 0;
  for (TWinHTTP* page = root.FirstChild(); page != nullptr; page = page->NextSibling()) {
    if (page->InBin || !Idle(*page)) continue;
    TWinHTTP* candidate = nullptr;
    TWinHTTP* last_red = nullptr;
    // The first neutral child with a thumbnail address wins; without one, the last failed child
    // gets another try. Failed, neutral, failed picks the second child; failed, failed also picks
    // the second.
    for (TWinHTTP* child = page->FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (child->InBin || child->Thumbnail.Has()) continue;
      if (child->Colour == kStateLoading) {
        // One child in loading state makes the pass skip the whole page, even if a candidate was
        // already found.
        candidate = last_red = nullptr;
        break;
      }
      if (child->Colour == kStateFailed) last_red = child;
      if (candidate == nullptr && child->Colour == kStateNeutral && !child->ThumbnailUrl.empty()) {
        candidate = child;
      }
    }
    TWinHTTP* chosen = candidate != nullptr ? candidate : last_red;
    if (chosen != nullptr && chosen->ImageControl == nullptr) {
      try {
        if (LoadThumbnail(*chosen)) ++count;
      } catch (...) {
      }
    }
    if (root.StopRequested) break;
  }
  return count;
}

// Brings the colours of pictures in line with the disk, through the whole subtree, binned nodes
// included. Nothing is downloaded.
void RecheckImages(TWinHTTP& node) {
  if (!node.IsPage && !node.IsRoot()) {
    if (IsDone(node.Colour)) {
      // Only the loaded state is checked against LocalPath; moved pictures and copies keep their
      // colour.
      if (node.Colour == kStateLoaded && access(node.LocalPath().c_str(), F_OK) != 0) {
        node.Colour = kStateMoved;
      }
    } else {
      const std::string path = node.LocalPath();
      // Just names ending in ".jpg", in any case, can become loaded this way, because the end
      // marker shows that the file is complete. "a.gif" or "a.jpeg" keeps its state.
      if (EndsWithJpgIgnoringCase(path) && EndsWithJpegMarker(path)) node.Colour = kStateLoaded;
    }
  }
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    RecheckImages(*child);
  }
}

void DropThumbnails(TWinHTTP& node) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    DropThumbnails(*child);
  }
  // The board must drop the control while the node still points to it, so this comes before the
  // pointer is cleared.
  if (node.ImageControl != nullptr && node.Tree().board != nullptr) {
    node.Tree().board->DropImageControl(node);
  }
  node.ImageControl = nullptr;
  node.Thumbnail.Reset();
}

namespace {

// Hands a file or folder to the image editor, or to the default handler without one.
void ShowWithEditor(const HuntSettings& settings, const std::string& path) {
  if (settings.image_editor.empty()) {
    (void)OpenWithDefaultHandler(path);
  } else {
    (void)StartProgram(settings.image_editor, path);
  }
}

// Moved images and copies keep their file's path in Url.
bool UrlIsAPath(const TWinHTTP& node) {
  return node.Colour == kStateMoved || node.Colour == kStateCopy;
}

}  // namespace

void OpenNode(const TWinHTTP& node) {
  if (node.IsPage) {
    (void)OpenWithDefaultHandler(node.Url);
    return;
  }
  // When the file is not on disk nothing is opened and nothing is reported.
  const std::string file = UrlIsAPath(node) ? node.Url : node.LocalPath();
  if (access(file.c_str(), F_OK) == 0) ShowWithEditor(node.Tree().Settings(), file);
}

// Differs from OpenNode for pages only: their folder is shown instead of their address.
void ExploreNode(const TWinHTTP& node) {
  if (!node.IsPage) {
    OpenNode(node);
    return;
  }
  ShowWithEditor(node.Tree().Settings(), UrlIsAPath(node) ? node.Url : node.FolderPath());
}

// The root takes no prefix itself but passes it to everything below. The board is told after
// FilePrefix is set, and only for nodes at depth 2 or more.
void SetPrefixTree(TWinHTTP& node, const std::string& prefix) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    SetPrefixTree(*child, prefix);
  }
  if (node.IsRoot()) return;
  node.FilePrefix = prefix;
  if (node.Depth >= 2 && node.Tree().board != nullptr) node.Tree().board->PrefixSet(node, prefix);
}

// Replaces what stands before the first colon: prefix "b" turns "a:x.jpg" into "b:x.jpg", and
// "x.jpg" into the same. A colon at the very end does not count, so "a:" becomes "b:a:".
std::string PrefixedHint(std::string_view prefix, std::string_view old_hint) {
  const size_t colon = old_hint.find(':');
  if (colon != std::string_view::npos && colon + 1 < old_hint.size()) {
    old_hint.remove_prefix(colon + 1);
  }
  std::string hint(prefix);
  hint += ':';
  hint += old_hint;
  return hint;
}

}  // namespace glanoir
