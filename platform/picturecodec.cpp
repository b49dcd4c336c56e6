/*
 * Routes each picture to the JPEG, GIF or BMP codec by its format, and adds what the codecs share:
 * bounded file reading and fitting into a box. DecodePictureFile reads the bytes and passes them
 * to DecodePicture, which sends GIF and BMP with a box through DecodeIntoBox and everything else
 * straight to DecodeWhole. Failures come back as error texts in the results. The only shared state
 * is the mutex that DecodeIntoBox holds while it decodes and resamples.
 */
#include "platform/picturecodec.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/bmpcodec.h"
#include "platform/gifcodec.h"
#include "platform/jpegcodec.h"
#include "support/uniquefile.h"

namespace glanoir {
namespace {

// The whole file, or an error text; refuses files above kMaxPictureFileBytes.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const UniqueFile file = OpenFile(path, "rb");
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  // Read in blocks rather than trusting a size reported before reading.
  constexpr std::size_t kBlock = 1 << 16;
  std::uint8_t block[kBlock];
  for (;;) {
    const std::size_t n = std::fread(block, 1, kBlock, file.get());
    // Checked before the insert, so bytes never grows beyond the limit.
    if (bytes.size() + n > kMaxPictureFileBytes) {
      error = "file too large: " + path;
      return false;
    }
    bytes.insert(bytes.end(), block, block + n);
    // A short block means either the end of the file or a read error; ferror below tells them
    // apart.
    if (n < kBlock) break;
  }
  if (std::ferror(file.get())) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// Whole GIF and BMP pictures decoded only to be fitted into a box: one at a time, so
// that threads fitting huge pictures at once never hold several full decodes together.
std::mutex whole_decode_mutex;

bool Fits(PictureSize size, PictureSize box) {
  return (box.width <= 0 || size.width <= box.width) &&
         (box.height <= 0 || size.height <= box.height);
}

DecodeResult DecodeWhole(PictureFormat format, std::span<const std::uint8_t> bytes,
                         const DecodeOptions& options) {
  switch (format) {
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes, options);
    case PictureFormat::kGif:
      return DecodeGif(bytes, options);
    case PictureFormat::kBmp:
      return DecodeBmp(bytes, options);
  }
  return DecodeResult{std::nullopt, "unknown picture format", false};
}

// GIF and BMP into a box: decoded whole, then resampled.
DecodeResult DecodeIntoBox(PictureFormat format, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options) {
  const std::optional<PictureSize> size = PictureSizeOf(format, bytes);
  // A picture whose headers show that it fits needs no resampling and is decoded without waiting
  // for the lock. An unreadable size goes on to the locked path, where the decoder gives the
  // result.
  if (size && Fits(*size, options.fit_into_box)) return DecodeWhole(format, bytes, options);
  std::lock_guard guard(whole_decode_mutex);
  DecodeResult result = DecodeWhole(format, bytes, options);
  if (!result.picture) return result;
  // The target comes from the decoded picture, not the headers, so it also holds when no size
  // could be read from them.
  const PictureSize whole{result.picture->Width(), result.picture->Height()};
  const PictureSize target = FitIntoBox(whole, options.fit_into_box);
  if (target == whole) return result;
  try {
    // The full picture and the fitted one exist together here, which is why the lock is still
    // held.
    std::optional<Bitmap24> fitted = result.picture->StretchTo(target.width, target.height);
    if (!fitted) return DecodeResult{std::nullopt, "picture too large", false};
    // Only the picture is replaced: partial and error stay, so a damaged picture is still marked
    // after fitting.
    result.picture = std::move(fitted);
  } catch (const std::bad_alloc&) {
    return DecodeResult{std::nullopt, "out of memory", false};
  }
  return result;
}

}  // namespace

PictureSize FitIntoBox(PictureSize size, PictureSize box) {
  if (size.width <= 0 || size.height <= 0 || Fits(size, box)) return size;
  // In 64 bits even 2 * h * box.width plus half the divisor fits for the largest int sides.
  const std::int64_t w = size.width, h = size.height;
  // Whichever side the box holds tighter decides; the other is rounded to the nearest.
  const bool by_width = box.height <= 0 || (box.width > 0 && std::int64_t{box.width} * h <=
                                                                 std::int64_t{box.height} * w);
  if (by_width) {
    // Adding w before dividing by 2 * w rounds to nearest: 4000x3000 into 800x800 gives (4800000 +
    // 4000) / 8000 = 600.
    const std::int64_t side = (2 * h * box.width + w) / (2 * w);
    // A very flat picture would round to 0: 10000x2 into 100x100 gives 10400 / 20000, raised to 1.
    return {box.width, static_cast<int>(std::max<std::int64_t>(side, 1))};
  }
  const std::int64_t side = (2 * w * box.height + h) / (2 * h);
  return {static_cast<int>(std::max<std::int64_t>(side, 1)), box.height};
}

std::optional<PictureSize> PictureSizeOf(PictureFormat format,
                                         std::span<const std::uint8_t> bytes) {
  switch (format) {
    case PictureFormat::kJpeg:
      return JpegSize(bytes);
    case PictureFormat::kGif:
      return GifSize(bytes);
    case PictureFormat::kBmp:
      return BmpSize(bytes);
  }
  return std::nullopt;
}

DecodeResult DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes,
                           const DecodeOptions& options) {
  // One positive side is enough to ask for fitting; the other then sets no bound.
  const bool fitting = options.fit_into_box.width > 0 || options.fit_into_box.height > 0;
  if (fitting && format != PictureFormat::kJpeg) return DecodeIntoBox(format, bytes, options);
  // libjpeg-turbo fits a JPEG into the box itself, while it decodes.
  return DecodeWhole(format, bytes, options);
}

bool ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  // ReadWholeFile appends, so what the caller's vector held before must go first.
  bytes.clear();
  try {
    return ReadWholeFile(path, bytes, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory reading " + path;
    return false;
  }
}

DecodeResult DecodePictureFile(PictureFormat format, const std::string& path,
                               const DecodeOptions& options) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  try {
    // The try covers the reading alone, so its message names the file; decoding runs after it, on
    // a view of bytes, which must outlive the call.
    if (!ReadWholeFile(path, bytes, error)) return DecodeResult{std::nullopt, error, false};
  } catch (const std::bad_alloc&) {
    return DecodeResult{std::nullopt, "out of memory reading " + path, false};
  }
  return DecodePicture(format, bytes, options);
}

EncodeResult EncodePicture(PictureFormat format, const Bitmap24& picture) {
  switch (format) {
    case PictureFormat::kJpeg:
      return EncodeJpeg(picture);
    case PictureFormat::kGif:
      return EncodeGif(picture);
    case PictureFormat::kBmp:
      return EncodeBmp(picture);
  }
  // The error text is what makes the result false, since EncodeResult tests error and not bytes.
  return EncodeResult{{}, "unknown picture format"};
}

}  // namespace glanoir
