/*
 * Saves a node's subtree as nested binary records and builds the nodes again from such a stream.
 * Both directions go depth first, a record and then its children list, so the fields in
 * WriteRecord and ReadRecord must keep the same order. The version is not read here: the caller
 * passes it, and it decides how lists are delimited and whether link text is expected. Writing
 * carries on after a failure and reports it at the end, while reading stops at the first one.
 */
#include "engine/nodelist.h"

#include <climits>
#include <new>
#include <string>

#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "platform/picturecodec.h"
#include "support/ansiext.h"
#include "support/console.h"
#include "support/fileuti.h"

namespace glanoir {

namespace {

constexpr uint8_t kRecordMarker = 1;
constexpr uint8_t kEndMarker = 0;
// The most that ReadBytes adds to its buffer ahead of the data that fills it.
constexpr size_t kThumbnailChunk = 64 * 1024;

// Thumbnails are stored in the format their address names; BMP is matched with its
// comma like the others, so that bitmap thumbnails survive a save.
std::optional<PictureFormat> ThumbnailFormat(const std::string& thumbnail_url) {
  if (ExtensionInList(thumbnail_url, ".jpeg,.jpg,")) return PictureFormat::kJpeg;
  if (ExtensionInList(thumbnail_url, ".gif,")) return PictureFormat::kGif;
  if (ExtensionInList(thumbnail_url, ".bmp,")) return PictureFormat::kBmp;
  return std::nullopt;
}

// The thumbnail as shown: its own bytes when they are already that picture in the
// address's format, otherwise the shown picture encoded in that format.
bool WriteThumbnail(const TWinHTTP& node, std::ostream& stream) {
  // Stays empty without a source, without a known format or when encoding fails; the record then
  // holds size 0, which ReadThumbnail accepts as no thumbnail.
  std::vector<uint8_t> encoded_here;
  const std::vector<uint8_t>* bytes = &encoded_here;
  const std::optional<PictureFormat> format = ThumbnailFormat(node.ThumbnailUrl);
  const ThumbnailSource* source = node.Thumbnail.Source();
  if (source != nullptr && format.has_value()) {
    if (source->as_shown && source->format == *format) {
      bytes = &source->bytes;
    } else if (const std::shared_ptr<const Bitmap24> picture = node.Thumbnail.Picture()) {
      EncodeResult encoded = EncodePicture(*format, *picture);
      if (encoded) encoded_here = std::move(encoded.bytes);
    }
  }
  // Exactly 16777216 bytes (16 << 20) still pass; one byte more is stored as size 0. The limit
  // also keeps the cast to int32_t below from overflowing.
  if (bytes->size() > static_cast<size_t>(kMaxThumbnailBytes)) {
    encoded_here.clear();  // a reader would refuse it
    bytes = &encoded_here;
  }
  if (!WriteStreamInt32(stream, static_cast<int32_t>(bytes->size()))) return false;
  if (!bytes->empty()) {
    stream.write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size()));
  }
  return static_cast<bool>(stream);
}

// Each write stands before `&& ok`, so it is attempted even after an earlier one failed, and a
// single failure makes the result false.
bool WriteRecord(const TWinHTTP& node, std::ostream& stream) {
  bool ok = WriteStreamByte(stream, kRecordMarker);
  ok = WriteStreamString(stream, node.Url) && ok;
  ok = WriteStreamString(stream, node.ThumbnailUrl) && ok;
  ok = WriteStreamString(stream, node.PageText) && ok;
  ok = WriteStreamInt32(stream, node.FolderNumber) && ok;
  ok = WriteStreamString(stream, node.FilePrefix) && ok;
  ok = WriteStreamByte(stream, node.IsPage) && ok;
  ok = WriteStreamString(stream, node.LinkText) && ok;
  ok = WriteStreamInt32(stream, static_cast<int32_t>(node.Colour)) && ok;
  return WriteThumbnail(node, stream) && ok;
}

// Reads N bytes without trusting N: memory grows with what actually arrives.
bool ReadBytes(std::istream& stream, int32_t size, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // The size must not be negative, or this cast would make it huge; ReadThumbnail checks that
  // first. A size of 150000 is read as 65536, 65536 and 18928 bytes.
  size_t remaining = static_cast<size_t>(size);
  while (remaining > 0) {
    const size_t chunk = std::min(remaining, kThumbnailChunk);
    const size_t old_size = bytes.size();
    bytes.resize(old_size + chunk);
    stream.read(reinterpret_cast<char*>(bytes.data() + old_size),
                static_cast<std::streamsize>(chunk));
    if (static_cast<size_t>(stream.gcount()) != chunk) return false;
    remaining -= chunk;
  }
  return true;
}

// `size` goes back to the caller for the observer, and keeps the stored size even when the bytes
// make no thumbnail. False means that the stream can no longer be followed, not that the picture
// is unusable.
bool ReadThumbnail(TWinHTTP& node, std::istream& stream, int32_t& size) {
  size = 0;
  if (!ReadStreamInt32(stream, size)) return false;
  if (size == 0) return true;
  if (size < 0 || size > kMaxThumbnailBytes) return false;
  std::vector<uint8_t> bytes;
  try {
    if (!ReadBytes(stream, size, bytes)) return false;
  } catch (const std::bad_alloc&) {
    MainConsole.Print("échec creation memorystream\n");
    return false;
  }
  // The bytes are already consumed here, so an address with another extension loses only its
  // thumbnail and the stream stands at the children list.
  const std::optional<PictureFormat> format = ThumbnailFormat(node.ThumbnailUrl);
  if (!format.has_value()) return true;
  // Not decoded here: its headers give the size for the layout, and the picture is
  // decoded when it is shown. Bytes without a readable size make no thumbnail.
  try {
    (void)node.Thumbnail.SetBytes(node.Tree().Thumbnails(), std::move(bytes), *format);
  } catch (const std::bad_alloc&) {
    node.Thumbnail.Reset();
  }
  return true;
}

bool ReadList(TWinHTTP& node, std::istream& stream, int version, int nesting,
              const NodeListProgress& progress, const NodeListObserver& observer);

// Reads one record and the children list after it; false at the first failed read.
bool ReadRecord(TWinHTTP& parent, std::istream& stream, int version, int nesting,
                const NodeListObserver& observer) {
  std::string url, thumbnail, page_text, prefix, link_text;
  int32_t folder_number = 0, colour = 0;
  uint8_t is_page = 0;
  // The && chain reads the fields in file order and stops at the first failure. For version 1 and
  // earlier the link text is not read and stays empty.
  bool ok = ReadStreamString(stream, url) && ReadStreamString(stream, thumbnail) &&
            ReadStreamString(stream, page_text) && ReadStreamInt32(stream, folder_number) &&
            ReadStreamString(stream, prefix) && ReadStreamByte(stream, is_page) &&
            (version <= 1 || ReadStreamString(stream, link_text)) &&
            ReadStreamInt32(stream, colour);
  if (!ok) return false;
  // Made only once all the fields before the thumbnail are read, so a record cut short there
  // leaves no node. One cut within its thumbnail or its children leaves the node in the tree.
  TWinHTTP* node = TWinHTTP::CreateStored(parent, folder_number, std::move(link_text), is_page != 0,
                                    std::move(thumbnail), std::move(url));
  node->Colour = static_cast<uint32_t>(colour);
  if (!prefix.empty()) SetPrefixTree(*node, prefix);
  (void)parent.FolderPath();
  node->PageText = std::move(page_text);
  int32_t thumbnail_bytes = 0;
  if (!ReadThumbnail(*node, stream, thumbnail_bytes)) return false;
  if (observer) observer(*node, static_cast<size_t>(thumbnail_bytes));
  HuntTree& tree = node->Tree();
  if (tree.board != nullptr && !tree.Detached(*node)) tree.board->LayoutFrom(node);
  // The empty progress keeps nested lists silent: only the outermost list moves the bar.
  return ReadList(*node, stream, version, nesting + 1, {}, observer);
}

// The outermost list has nesting 0, so levels 0 to 32 are read and a list at level 33 fails the
// whole read.
bool ReadList(TWinHTTP& node, std::istream& stream, int version, int nesting,
              const NodeListProgress& progress, const NodeListObserver& observer) {
  // A file cannot make the reader recurse deeper than any real hunt.
  if (nesting > kMaxNodeListNesting) return false;
  // From version 6 on the total is not known beforehand: this value stays as the loop's bound and
  // as the maximum given to the progress, and the end marker ends the list. Older files replace it
  // with their count, which must not be negative.
  int32_t count = INT32_MAX;
  if (version <= 5) {
    if (!ReadStreamInt32(stream, count) || count < 0) return false;
  }
  if (progress) progress(0, static_cast<size_t>(count));
  bool ok = true;
  for (int32_t index = 0; index < count; ++index) {
    if (version >= 6) {
      uint8_t marker = 0;
      if (!ReadStreamByte(stream, marker)) {
        ok = false;
        break;
      }
      if (marker == kEndMarker) break;
    }
    if (!ReadRecord(node, stream, version, nesting, observer)) {
      ok = false;
      break;
    }
    if (progress) progress(static_cast<size_t>(index) + 1, static_cast<size_t>(count));
  }
  // Depth 1 is a page of the root, so pending events are handled once after each such page whose
  // children were all read.
  if (ok && node.Depth == 1) node.Tree().ui.ProcessPendingEvents();
  return ok;
}

}  // namespace

bool WriteNodeList(const TWinHTTP& node, std::ostream& stream, const NodeListProgress& progress) {
  if (progress) progress(0, node.ChildCount());
  bool ok = true;
  size_t index = 0;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    // A binned child is left out with everything below it, but it still counts in the index, so
    // the progress reaches its maximum.
    if (!child->InBin) {
      ok = WriteRecord(*child, stream) && ok;
      ok = WriteNodeList(*child, stream) && ok;
    }
    ++index;
    if (progress) progress(index, node.ChildCount());
  }
  // Written even after a failure, and for a node without children too: an empty list is this
  // single byte.
  return WriteStreamByte(stream, kEndMarker) && ok;
}

bool ReadNodeList(TWinHTTP& node, std::istream& stream, int version,
                  const NodeListProgress& progress, const NodeListObserver& observer) {
  return ReadList(node, stream, version, 0, progress, observer);
}

}  // namespace glanoir
