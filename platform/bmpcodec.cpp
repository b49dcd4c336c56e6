/*
 * Turns the bytes of a bitmap file into a Bitmap24 and writes one back out as a 24-bit file.
 * Decoding first fills a BmpHeader from the headers. It then creates the black picture, reads the
 * palette and draws either plain rows or RLE runs into it. The header readers return nullptr for
 * success or the text of the error. They must run in order, because the later steps index the
 * bytes without checks of their own and rely on the offsets and ranges settled before. The outer
 * functions turn a failed allocation into an error result.
 */
#include "platform/bmpcodec.h"

#include <array>
#include <bit>
#include <limits>
#include <new>

namespace glanoir {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr int kPaletteMax = 256;

using Bytes = std::span<const std::uint8_t>;
using Palette = std::array<Bgr, kPaletteMax>;

// Callers check that the bytes exist before reading them.
std::uint16_t U16(Bytes b, std::size_t at) {
  // Multi-byte fields are little-endian: bytes 0x36 0x01 give 0x0136, which is 310.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(Bytes b, std::size_t at) {
  // Each byte is widened to unsigned before its shift, because a byte promoted to int and shifted
  // by 24 could reach the sign bit.
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
std::int32_t I32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

// One colour channel given by a bit mask, scaled to 8 bits.
struct Channel {
  // Make fills these fields together, so mask equals max << shift; a default Channel is an absent
  // one and reads as 0.
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // largest value of the field; 0 for an absent channel

  // Splits a mask into its position and its field. For 0x03E0 the shift is 5 and the field 0x1F,
  // so max is 31. A zero mask is accepted as an absent channel; false means that the mask cannot
  // be used.
  static bool Make(std::uint32_t mask, int bits_per_pixel, Channel& out) {
    out = Channel{};
    if (mask == 0) return true;
    // A mask must not name bits beyond the pixel. The depth test comes first because shifting a
    // 32-bit value by 32 is undefined.
    if (bits_per_pixel < 32 && (mask >> bits_per_pixel) != 0) return false;
    const int shift = std::countr_zero(mask);
    const std::uint32_t field = mask >> shift;
    // Adding 1 to an unbroken run of ones clears it: 0x1F & 0x20 is 0. A field with a gap keeps a
    // bit: 0x15 & 0x16 is 0x14. A full 32-bit mask wraps to 0 and passes.
    if ((field & (field + 1)) != 0) return false;  // the bits must be contiguous
    out = Channel{mask, shift, field};
    return true;
  }
  std::uint8_t Value(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    // Fields of 8 bits or more keep their top 8 bits: a 10-bit 1023 is shifted right by 2 and
    // gives 255. An 8-bit field is shifted by 0 and stays unchanged.
    if (max >= 255) return static_cast<std::uint8_t>(v >> (std::bit_width(max) - 8));
    // Narrower fields are scaled with rounding, so that the largest value becomes exactly 255. In
    // a 5-bit field, 16 gives (4080 + 15) / 31 = 132 and 31 gives 255.
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }
};

// What the decoder knows about the file. Once ReadHeader has succeeded, width and height are
// positive, the direction of the rows lives in top_down alone, and pixel_offset lies inside the
// file and not before palette_start. The palette and pixel readers depend on this.
struct BmpHeader {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool top_down = false;
  int bits_per_pixel = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colours_used = 0;
  std::size_t palette_start = 0;
  int palette_entry_bytes = 4;
  std::size_t pixel_offset = 0;
  Channel red, green, blue;
};

// An accepted size also vouches for the fixed offsets in ReadGeometry. The smallest header, 12
// bytes, ends at file byte 26, just past the bit depth read at 24; a 16-byte one ends at 30, just
// past the depth read at 28.
bool KnownHeaderSize(std::uint32_t size) {
  switch (size) {
    case 12:   // OS/2 1.x
    case 16:   // OS/2 2.x, cut short
    case 40:   // Windows 3
    case 52:   // with colour masks
    case 56:   // with colour and alpha masks
    case 64:   // OS/2 2.x
    case 108:  // Windows 4
    case 124:  // Windows 5
      return true;
    default:
      return false;
  }
}

const char* ReadGeometry(Bytes b, BmpHeader& h) {
  // The 12-byte header has 16-bit unsigned sides, so its rows are never top-down, and its palette
  // entries are 3 bytes instead of 4. It has no compression field, so the default kBiRgb stays.
  if (h.header_size == 12) {
    h.width = U16(b, 18);
    h.height = U16(b, 20);
    h.bits_per_pixel = U16(b, 24);
    h.palette_entry_bytes = 3;
  } else {
    h.width = I32(b, 18);
    h.height = I32(b, 22);  // 64 bits: negating INT32_MIN must not overflow
    h.bits_per_pixel = U16(b, 28);
    // Shorter headers end before these fields. The defaults then stand: no compression, and 0
    // colours used, which ReadPalette takes as the full count for the depth.
    if (h.header_size >= 20) h.compression = U32(b, 30);
    if (h.header_size >= 36) h.colours_used = U32(b, 46);
  }
  if (h.width <= 0) return "bad width";
  if (h.height == 0) return "bad height";
  // The sign must be saved before it is removed, since later code expects a positive height.
  h.top_down = h.height < 0;
  if (h.top_down) h.height = -h.height;
  return nullptr;
}

// Checks the compression against the bit depth and reads the colour masks.
const char* ReadFormat(Bytes b, BmpHeader& h) {
  const bool os2 = h.header_size == 16 || h.header_size == 64;
  std::size_t masks_after_header = 0;
  const int bpp = h.bits_per_pixel;
  std::uint32_t masks[3] = {0, 0, 0};
  switch (h.compression) {
    case kBiRgb:
      if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return "unsupported bit depth";
      }
      // Without masks in the file, 16-bit pixels hold 5 bits per colour with the top bit unused,
      // and 32-bit pixels hold 8 bits per colour with the top byte unused. Lower depths and 24
      // bits leave the masks at zero, because DecodeRow does not use channels for them.
      if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
      break;
    case kBiRle8:
    case kBiRle4:
      if (bpp != (h.compression == kBiRle8 ? 8 : 4)) return "RLE with a wrong bit depth";
      // DecodeRle counts rows from the bottom, so the other direction is refused here.
      if (h.top_down) return "top-down RLE";
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      // The same compression number has another meaning in OS/2 headers, so it must not be read as
      // bit masks there.
      if (os2) return "OS/2 Huffman compression not supported";
      if (bpp != 16 && bpp != 32) return "bit masks with a wrong bit depth";
      // Behind a 40-byte header the masks are extra data, three or four of 4 bytes, and push the
      // palette back. Longer headers contain them at the same file offset, 54, so nothing is added
      // and one read serves both layouts.
      if (h.header_size == kInfoHeaderBytes) {
        masks_after_header = h.compression == kBiBitfields ? 12 : 16;
      }
      // The earlier length check covered the header alone, which for 40 bytes ends at 54; the
      // three masks reach to 66.
      if (b.size() < kFileHeaderBytes + kInfoHeaderBytes + 12) return "file too short";
      for (int i = 0; i < 3; ++i) masks[i] = U32(b, kFileHeaderBytes + kInfoHeaderBytes + 4 * i);
      break;
    case kBiJpeg:
      return os2 ? "OS/2 RLE24 compression not supported" : "embedded JPEG not supported";
    case kBiPng:
      return "embedded PNG not supported";
    default:
      return "unknown compression";
  }
  if (!Channel::Make(masks[0], bpp, h.red) || !Channel::Make(masks[1], bpp, h.green) ||
      !Channel::Make(masks[2], bpp, h.blue)) {
    return "bad bit masks";
  }
  // For example, a 40-byte header with three masks puts the palette at 14 + 40 + 12 = 66.
  h.palette_start = kFileHeaderBytes + h.header_size + masks_after_header;
  return nullptr;
}

// Checks the signature and the header length before handing over to ReadGeometry and then
// ReadFormat. ReadFormat needs the bit depth and row direction found by ReadGeometry, and the
// offset check needs the palette_start that ReadFormat sets.
const char* ReadHeader(Bytes b, BmpHeader& h) {
  if (b.size() < kFileHeaderBytes + 4 || b[0] != 'B' || b[1] != 'M') return "not a bitmap file";
  h.header_size = U32(b, kFileHeaderBytes);
  if (!KnownHeaderSize(h.header_size)) return "unknown header size";
  if (b.size() < kFileHeaderBytes + h.header_size) return "file too short";
  if (const char* error = ReadGeometry(b, h)) return error;
  if (const char* error = ReadFormat(b, h)) return error;
  const std::uint32_t offset = U32(b, 10);
  // With both tests passed, pixel_offset - palette_start and b.size() - pixel_offset cannot wrap
  // below zero, and at least one byte of pixel data exists.
  if (offset < h.palette_start) return "pixel offset inside the headers";
  if (offset >= b.size()) return "no pixel data";
  h.pixel_offset = offset;
  return nullptr;
}

// Entries beyond what the header declares, what the depth can index, or what lies
// before the pixels stay black.
Palette ReadPalette(Bytes b, const BmpHeader& h) {
  Palette palette{};
  if (h.bits_per_pixel > 8) return palette;
  std::uint64_t count = std::uint64_t{1} << h.bits_per_pixel;
  if (h.colours_used != 0 && h.colours_used < count) count = h.colours_used;
  // The gap between headers and pixels bounds the palette. With 4-byte entries, a palette at 54
  // and pixels at 118 leave room for 16 entries, even if the depth allows 256. This bound also
  // keeps the reads inside the file.
  const std::uint64_t room = (h.pixel_offset - h.palette_start) / h.palette_entry_bytes;
  if (room < count) count = room;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = h.palette_start + i * h.palette_entry_bytes;
    palette[i] = Bgr{b[at], b[at + 1], b[at + 2]};
  }
  return palette;
}

// Converts one stored row to blue-green-red bytes. The caller guarantees that the whole input row
// is present and that out has room for width * 3 bytes.
void DecodeRow(const std::uint8_t* in, const BmpHeader& h, const Palette& palette,
               std::uint8_t* out) {
  const int bpp = h.bits_per_pixel;
  const auto width = static_cast<int>(h.width);
  for (int x = 0; x < width; ++x, out += 3) {
    Bgr colour;
    if (bpp <= 8) {
      const std::size_t bit = static_cast<std::size_t>(x) * bpp;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits per pixel, x = 3 starts
      // at bit 12, so it takes byte 1 shifted by 8 - 4 - 4 = 0, the low half. The index stays
      // below 256, the size of the palette.
      const int index = (in[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
      colour = palette[static_cast<std::size_t>(index)];
    } else if (bpp == 24) {
      colour = Bgr{in[x * 3], in[x * 3 + 1], in[x * 3 + 2]};
    } else {
      const std::uint8_t* p = in + static_cast<std::size_t>(x) * (bpp / 8);
      const std::uint32_t pixel =
          bpp == 16 ? std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) : U32(Bytes(p, 4), 0);
      colour = Bgr{h.blue.Value(pixel), h.green.Value(pixel), h.red.Value(pixel)};
    }
    out[0] = colour.blue;
    out[1] = colour.green;
    out[2] = colour.red;
  }
}

// Returns false when the file holds no complete row.
bool DecodeRows(Bytes b, const BmpHeader& h, const Palette& palette, Bitmap24& picture,
                bool& partial) {
  // Stored rows are padded to a multiple of 4 bytes. Five pixels at 24 bits need 120 bits: (120 +
  // 31) / 32 * 4 = 16 bytes. The sum is done in 64 bits because the width comes from the file.
  const std::uint64_t stride =
      (static_cast<std::uint64_t>(h.width) * h.bits_per_pixel + 31) / 32 * 4;
  // The division counts rows whose full padded length is present; a cut row at the end is not
  // decoded and stays black.
  const std::uint64_t rows_in_file = (b.size() - h.pixel_offset) / stride;
  const std::uint64_t rows = std::min<std::uint64_t>(rows_in_file, picture.Height());
  if (rows == 0) return false;
  partial = rows < static_cast<std::uint64_t>(picture.Height());
  for (std::uint64_t r = 0; r < rows; ++r) {
    // The first stored row is the bottom one unless the file is top-down, so a bottom-up file cut
    // short lacks its upper rows.
    const int y = h.top_down ? static_cast<int>(r) : picture.Height() - 1 - static_cast<int>(r);
    DecodeRow(b.data() + h.pixel_offset + r * stride, h, palette, picture.Row(y));
  }
  return true;
}

// Runs of RLE4/RLE8 data. Pixels that fall outside the picture are dropped; the data may
// stop at any byte. Returns true when an end-of-bitmap code or the last row was reached.
bool DecodeRle(Bytes b, const BmpHeader& h, const Palette& palette, Bitmap24& picture) {
  const bool nibbles = h.compression == kBiRle4;
  const Bytes data = b.subspan(h.pixel_offset);
  const std::int64_t width = picture.Width();
  const std::int64_t height = picture.Height();
  std::int64_t x = 0;
  std::int64_t y = 0;  // counted from the bottom row
  // Callers stop a run at the right edge, so pixels past it are simply not drawn.
  auto put = [&](unsigned index) {
    // The caller must have checked x < width and y < height. An index is at most 255, as it comes
    // from one byte or half of one, so the palette lookup stays in range.
    picture.SetPixel(static_cast<int>(x), static_cast<int>(height - 1 - y), palette[index]);
    ++x;
  };
  std::size_t at = 0;
  while (y < height) {
    // Each code takes two bytes. This test also catches a position that the padding of an absolute
    // run has moved past the end.
    if (at + 2 > data.size()) return false;
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      // An encoded run repeats one byte. In RLE4 its two halves alternate: count 5 with value 0x12
      // draws 1, 2, 1, 2, 1. At the right edge the rest is dropped and x stays there until an
      // end-of-line or delta code; runs do not wrap.
      for (unsigned k = 0; k < count && x < width; ++k) {
        put(nibbles ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      }
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (at + 2 > data.size()) return false;
      // A delta moves right and up without drawing, so skipped pixels stay black. It may take x
      // past the width, where runs draw nothing, or y past the height, which ends the loop.
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      // An absolute run holds value separate pixels. In RLE4, 5 pixels take 3 bytes plus 1 of
      // padding, so the position advances by 4. It advances by the full length even when the right
      // edge cut the drawing short, or the next code would be read from pixel data.
      const std::size_t bytes = nibbles ? (value + 1) / 2 : value;
      if (at + bytes > data.size()) return false;
      for (unsigned k = 0; k < value && x < width; ++k) {
        const unsigned byte = data[at + (nibbles ? k / 2 : k)];
        put(nibbles ? (k % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      at += bytes + (bytes % 2);  // absolute runs are padded to 16 bits
    }
  }
  return true;
}

// A result without a picture; damage that still leaves something to show is reported through
// partial instead.
DecodeResult Failure(const char* what) {
  return DecodeResult{std::nullopt, std::string("BMP: ") + what, false};
}

// Writes the low 16 bits, low byte first; higher bits are discarded.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Does the decoding and may throw std::bad_alloc, which DecodeBmp catches. The picture is created
// before any pixels are read, so max_pixels is enforced first, and its black start supplies the
// colour of whatever the data does not draw.
DecodeResult DecodeBmpUnguarded(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  BmpHeader header;
  if (const char* error = ReadHeader(bytes, header)) return Failure(error);
  std::optional<Bitmap24> picture =
      Bitmap24::Create(header.width, header.height, options.max_pixels);
  if (!picture) return Failure("picture too large");
  const Palette palette = ReadPalette(bytes, header);
  DecodeResult result;
  if (header.compression == kBiRle8 || header.compression == kBiRle4) {
    // Early-ending RLE data keeps what was drawn, and the result carries both a picture and an
    // error text. Plain rows behave the same, except that not even one complete row is a failure.
    if (!DecodeRle(bytes, header, palette, *picture)) {
      result.partial = true;
      result.error = "BMP: RLE data ends early";
    }
  } else if (!DecodeRows(bytes, header, palette, *picture, result.partial)) {
    return Failure("pixel data missing");
  } else if (result.partial) {
    result.error = "BMP: pixel data ends early";
  }
  result.picture = std::move(picture);
  return result;
}

EncodeResult EncodeBmpUnguarded(const Bitmap24& picture) {
  if (picture.Empty()) return EncodeResult{{}, "BMP: empty picture"};
  // Rows are padded to 4 bytes: a width of 5 gives 15 bytes, stored as 16 with 1 byte of padding.
  const std::uint64_t stride = (std::uint64_t{picture.Stride()} + 3) / 4 * 4;
  const std::uint64_t image_bytes = stride * static_cast<std::uint64_t>(picture.Height());
  const std::uint64_t file_bytes = kFileHeaderBytes + kInfoHeaderBytes + image_bytes;
  // The file size is stored in 32 bits. Checking the 64-bit total here makes the narrowing casts
  // below lossless, as image_bytes is smaller still.
  if (file_bytes > std::numeric_limits<std::uint32_t>::max()) {
    return EncodeResult{{}, "BMP: picture too large"};
  }
  EncodeResult result;
  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(static_cast<std::size_t>(file_bytes));
  out.push_back('B');
  out.push_back('M');
  PutU32(out, static_cast<std::uint32_t>(file_bytes));
  PutU32(out, 0);  // reserved
  // The pixels start at 14 + 40 = 54, directly after the headers, as there is no palette.
  PutU32(out, kFileHeaderBytes + kInfoHeaderBytes);
  PutU32(out, kInfoHeaderBytes);
  PutU32(out, static_cast<std::uint32_t>(picture.Width()));
  PutU32(out, static_cast<std::uint32_t>(picture.Height()));  // positive: bottom-up
  PutU16(out, 1);                                             // planes
  PutU16(out, 24);                                            // bits per pixel
  PutU32(out, kBiRgb);
  PutU32(out, static_cast<std::uint32_t>(image_bytes));
  PutU32(out, 0);  // horizontal resolution unknown
  PutU32(out, 0);  // vertical resolution unknown
  PutU32(out, 0);  // no palette
  PutU32(out, 0);
  const std::size_t padding = static_cast<std::size_t>(stride - picture.Stride());
  // The positive height written above promises bottom-up rows, so the loop runs from the last row
  // to the first.
  for (int y = picture.Height() - 1; y >= 0; --y) {
    out.insert(out.end(), picture.Row(y), picture.Row(y) + picture.Stride());
    out.insert(out.end(), padding, 0);
  }
  return result;
}

}  // namespace

DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  // Allocation failures in our own containers end here; none can arise inside the C
  // library's callbacks.
  try {
    return DecodeBmpUnguarded(bytes, options);
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  }
}

// Stops after the headers, so neither max_pixels nor the amount of pixel data is considered; a
// size returned here can still be refused by DecodeBmp.
std::optional<PictureSize> BmpSize(std::span<const std::uint8_t> bytes) {
  BmpHeader header;
  if (ReadHeader(bytes, header) != nullptr) return std::nullopt;
  constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
  // Removing the sign of the lowest 32-bit height gives 2147483648, one more than an int can hold.
  if (header.width > kLargest || header.height > kLargest) return std::nullopt;
  return PictureSize{static_cast<int>(header.width), static_cast<int>(header.height)};
}

EncodeResult EncodeBmp(const Bitmap24& picture) {
  // Allocation failures in our own containers end here; none can arise inside the C
  // library's callbacks.
  try {
    return EncodeBmpUnguarded(picture);
  } catch (const std::bad_alloc&) {
    return EncodeResult{{}, "BMP: out of memory"};
  }
}

}  // namespace glanoir
