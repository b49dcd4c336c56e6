#include "platform/gifcodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include <gif_lib.h>

namespace glanoir {
namespace {

constexpr int kGifMaxSide = 65535;
constexpr int kGifColours = 256;

struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// giflib's read callback; short reads tell it that the data has ended.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n =
      std::min(static_cast<std::size_t>(count), source->bytes.size() - source->position);
  if (n == 0) return 0;  // an empty input may have no data pointer at all
  std::memcpy(out, source->bytes.data() + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

struct GifReaderCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifReader = std::unique_ptr<GifFileType, GifReaderCloser>;

std::string GifMessage(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text != nullptr ? text : "unknown error");
}

DecodeResult Failure(std::string message) {
  return DecodeResult{std::nullopt, std::move(message), false};
}

// Skips the records before the first image; returns the transparent index that the last
// graphic control block before it named, or NO_TRANSPARENT_COLOR.
bool SkipToFirstImage(GifFileType* gif, int& transparent, std::string& error) {
  transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      error = GifMessage(gif->Error);
      return false;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) return true;
    if (type == TERMINATE_RECORD_TYPE) {
      error = "GIF: no picture in the file";
      return false;
    }
    if (type != EXTENSION_RECORD_TYPE) {
      error = "GIF: unexpected record";
      return false;
    }
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
      error = GifMessage(gif->Error);
      return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        transparent = control.TransparentColor;
      }
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
        error = GifMessage(gif->Error);
        return false;
      }
    }
  }
}

std::array<Bgr, kGifColours> MakePalette(const ColorMapObject* map) {
  std::array<Bgr, kGifColours> palette{};  // missing entries stay black
  if (map == nullptr || map->Colors == nullptr) return palette;
  const int count = std::min(map->ColorCount, kGifColours);
  for (int i = 0; i < count; ++i) {
    palette[i] = Bgr{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red};
  }
  return palette;
}

// Frame rows in the order the stream holds them (the four passes when interlaced).
std::vector<int> StreamRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

// Skips data sub-blocks up to their terminator; false when the data ends first.
bool SkipSubBlocks(std::span<const std::uint8_t> b, std::size_t& at) {
  while (at < b.size()) {
    const std::size_t length = b[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// giflib reads whole data sub-blocks and gives up on one cut short, which would lose
// every row of a truncated download. When the data ends inside the first frame's pixel
// data, this copy shortens the last sub-block to what arrived and closes the stream, so
// giflib decodes the rows that came and then reports the early end.
std::optional<std::vector<std::uint8_t>> CloseTruncatedFrame(std::span<const std::uint8_t> b) {
  constexpr std::size_t kHeaderBytes = 13;
  constexpr std::size_t kDescriptorBytes = 10;
  if (b.size() < kHeaderBytes) return std::nullopt;
  std::size_t at = kHeaderBytes;
  if (b[10] & 0x80) at += std::size_t{3} << ((b[10] & 7) + 1);
  while (at < b.size() && b[at] == 0x21) {
    at += 2;  // introducer and label
    if (!SkipSubBlocks(b, at)) return std::nullopt;
  }
  if (at >= b.size() || b[at] != 0x2C || at + kDescriptorBytes > b.size()) return std::nullopt;
  const std::uint8_t flags = b[at + 9];
  at += kDescriptorBytes;
  if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
  at += 1;  // LZW code size
  if (at > b.size()) return std::nullopt;
  while (at < b.size()) {
    const std::size_t length = b[at];
    if (length == 0) return std::nullopt;  // the frame's data is whole
    if (at + 1 + length > b.size()) break;
    at += 1 + length;
  }
  std::vector<std::uint8_t> closed(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
  if (at + 1 < b.size()) {
    closed.push_back(static_cast<std::uint8_t>(b.size() - at - 1));
    closed.insert(closed.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 1), b.end());
  }
  closed.push_back(0);     // block terminator
  closed.push_back(0x3B);  // trailer
  return closed;
}

// The screen the first frame is drawn on, clipped as DecodeFirstFrame clips it.
PictureSize ScreenOf(const GifFileType& gif, const GifImageDesc& frame) {
  std::int64_t width = gif.SWidth;
  std::int64_t height = gif.SHeight;
  if (width <= 0 || height <= 0) {
    // Kept within what a GIF screen can say; the frame is clipped to it like any other.
    width = std::min<std::int64_t>(std::int64_t{frame.Left} + frame.Width, kGifMaxSide);
    height = std::min<std::int64_t>(std::int64_t{frame.Top} + frame.Height, kGifMaxSide);
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

DecodeResult DecodeFirstFrame(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  GifSource source{bytes};
  int open_error = 0;
  GifReader gif(DGifOpen(&source, ReadGifBytes, &open_error));
  if (!gif) return Failure(GifMessage(open_error));

  int transparent = NO_TRANSPARENT_COLOR;
  std::string error;
  if (!SkipToFirstImage(gif.get(), transparent, error)) return Failure(error);
  // giflib reads the LZW code size here and rejects impossible ones before any pixel.
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Failure(GifMessage(gif->Error));

  const GifImageDesc frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return Failure("GIF: empty frame");
  if (std::uint64_t(frame.Width) * std::uint64_t(frame.Height) > options.max_pixels) {
    return Failure("GIF: frame too large");
  }
  const PictureSize screen = ScreenOf(*gif, frame);
  std::optional<Bitmap24> canvas =
      Bitmap24::Create(screen.width, screen.height, options.max_pixels);
  if (!canvas) return Failure("GIF: picture too large");

  const std::array<Bgr, kGifColours> global = MakePalette(gif->SColorMap);
  const bool has_background =
      gif->SColorMap != nullptr && gif->SBackGroundColor >= 0 &&
      gif->SBackGroundColor < std::min(gif->SColorMap->ColorCount, kGifColours);
  canvas->Fill(has_background ? global[static_cast<std::size_t>(gif->SBackGroundColor)] : Bgr{});
  const std::array<Bgr, kGifColours> palette =
      frame.ColorMap != nullptr ? MakePalette(frame.ColorMap) : global;

  DecodeResult result;
  if (frame.Left >= canvas->Width() || frame.Top >= canvas->Height()) {
    result.picture = std::move(canvas);  // the frame lies wholly off the screen
    return result;
  }
  const int visible_width = std::min(frame.Width, canvas->Width() - frame.Left);
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  int rows_done = 0;
  for (int frame_row : StreamRowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
      if (rows_done == 0) return Failure(GifMessage(gif->Error));
      result.partial = true;
      result.error = GifMessage(gif->Error);
      break;
    }
    ++rows_done;
    const int y = frame.Top + frame_row;
    if (y >= canvas->Height()) {
      if (!frame.Interlace) break;  // every later row is below the screen as well
      continue;
    }
    std::uint8_t* out = canvas->Row(y) + static_cast<std::size_t>(frame.Left) * 3;
    for (int x = 0; x < visible_width; ++x, out += 3) {
      const GifPixelType index = line[static_cast<std::size_t>(x)];
      if (index == transparent) continue;
      const Bgr colour = palette[index];
      out[0] = colour.blue;
      out[1] = colour.green;
      out[2] = colour.red;
    }
  }
  result.picture = std::move(canvas);
  return result;
}

}  // namespace

std::optional<PictureSize> GifSize(std::span<const std::uint8_t> bytes) {
  try {
    GifSource source{bytes};
    int open_error = 0;
    GifReader gif(DGifOpen(&source, ReadGifBytes, &open_error));
    if (!gif) return std::nullopt;
    int transparent = NO_TRANSPARENT_COLOR;
    std::string error;
    if (!SkipToFirstImage(gif.get(), transparent, error)) return std::nullopt;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
    const GifImageDesc frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0) return std::nullopt;
    const PictureSize screen = ScreenOf(*gif, frame);
    if (screen.width <= 0 || screen.height <= 0) return std::nullopt;
    return screen;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

DecodeResult DecodeGif(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  try {
    const std::optional<std::vector<std::uint8_t>> closed = CloseTruncatedFrame(bytes);
    if (!closed) return DecodeFirstFrame(bytes, options);
    DecodeResult result = DecodeFirstFrame(*closed, options);
    if (result && !result.partial) {
      result.partial = true;
      result.error = "GIF: the data ends inside the picture";
    }
    return result;
  } catch (const std::bad_alloc&) {
    return Failure("GIF: out of memory");
  }
}

namespace {

struct GifSink {
  std::vector<std::uint8_t> bytes;
};

// giflib's write callback: it must not throw into C, so a failed allocation becomes a
// short write, which giflib reports.
int WriteGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  if (count <= 0) return 0;
  try {
    sink->bytes.insert(sink->bytes.end(), data, data + count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return count;
}

struct GifWriterCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
using GifWriter = std::unique_ptr<GifFileType, GifWriterCloser>;

struct ColourMapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

struct IndexedPicture {
  std::vector<GifByteType> indices;
  std::array<GifColorType, kGifColours> colours{};
  int count = 0;
};

// The picture's own colours in order of first appearance, when there are at most 256.
bool IndexExactly(const Bitmap24& picture, IndexedPicture& out) {
  std::unordered_map<std::uint32_t, GifByteType> seen;
  out.indices.resize(static_cast<std::size_t>(picture.Width()) * picture.Height());
  std::size_t i = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x, p += 3) {
      const std::uint32_t key = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      auto found = seen.find(key);
      if (found == seen.end()) {
        if (out.count == kGifColours) return false;
        out.colours[out.count] = GifColorType{p[2], p[1], p[0]};
        found = seen.emplace(key, static_cast<GifByteType>(out.count++)).first;
      }
      out.indices[i++] = found->second;
    }
  }
  return true;
}

bool Quantise(const Bitmap24& picture, IndexedPicture& out) {
  const std::size_t n = static_cast<std::size_t>(picture.Width()) * picture.Height();
  std::vector<GifByteType> red(n), green(n), blue(n);
  std::size_t i = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* p = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x, p += 3, ++i) {
      blue[i] = p[0];
      green[i] = p[1];
      red[i] = p[2];
    }
  }
  out.indices.assign(n, 0);
  out.count = kGifColours;
  return GifQuantizeBuffer(static_cast<unsigned>(picture.Width()),
                           static_cast<unsigned>(picture.Height()), &out.count, red.data(),
                           green.data(), blue.data(), out.indices.data(),
                           out.colours.data()) == GIF_OK;
}

EncodeResult EncodeFailure(std::string message) { return EncodeResult{{}, std::move(message)}; }

}  // namespace

EncodeResult EncodeGif(const Bitmap24& picture) {
  if (picture.Empty()) return EncodeFailure("GIF: empty picture");
  if (picture.Width() > kGifMaxSide || picture.Height() > kGifMaxSide) {
    return EncodeFailure("GIF: picture too large");
  }
  IndexedPicture indexed;
  try {
    if (!IndexExactly(picture, indexed)) {
      indexed = IndexedPicture{};
      if (!Quantise(picture, indexed)) return EncodeFailure("GIF: colour reduction failed");
    }
  } catch (const std::bad_alloc&) {
    return EncodeFailure("GIF: out of memory");
  }
  // giflib wants a power of two, at least 2; the extra entries stay black.
  int map_size = 2;
  while (map_size < indexed.count) map_size *= 2;
  std::unique_ptr<ColorMapObject, ColourMapFree> map(
      GifMakeMapObject(map_size, indexed.colours.data()));
  if (!map) return EncodeFailure("GIF: out of memory");

  GifSink sink;
  int error = 0;
  GifWriter gif(EGifOpen(&sink, WriteGifBytes, &error));
  if (!gif) return EncodeFailure(GifMessage(error));
  if (EGifPutScreenDesc(gif.get(), picture.Width(), picture.Height(), 8, 0, map.get()) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, picture.Width(), picture.Height(), false, nullptr) ==
          GIF_ERROR) {
    return EncodeFailure(GifMessage(gif->Error));
  }
  const auto width = static_cast<std::size_t>(picture.Width());
  for (int y = 0; y < picture.Height(); ++y) {
    if (EGifPutLine(gif.get(), indexed.indices.data() + width * y, picture.Width()) == GIF_ERROR) {
      return EncodeFailure(GifMessage(gif->Error));
    }
  }
  // Closing writes the trailer, so its result matters; giflib frees the handle either way.
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) return EncodeFailure(GifMessage(error));
  return EncodeResult{std::move(sink.bytes), {}};
}

}  // namespace glanoir
