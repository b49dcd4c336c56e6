#include "platform/bitmap24.h"

#include <algorithm>
#include <new>

namespace glanoir {
namespace {

// How one destination pixel along an axis covers the source. Lengths are measured in
// units where a source pixel is `dest` long and a destination pixel `source` long,
// so every overlap is an integer and the weights of a destination pixel sum to `source`.
struct Taps {
  struct Span {
    int first = 0;
    int count = 0;
    std::size_t offset = 0;  // into weights
  };
  std::vector<Span> spans;
  std::vector<std::uint64_t> weights;
};

Taps MakeTaps(int source, int dest) {
  Taps taps;
  taps.spans.resize(static_cast<std::size_t>(dest));
  const auto n = static_cast<std::uint64_t>(source);
  const auto m = static_cast<std::uint64_t>(dest);
  for (std::uint64_t d = 0; d < m; ++d) {
    const std::uint64_t begin = d * n;
    const std::uint64_t end = (d + 1) * n;
    const std::uint64_t first = begin / m;
    const std::uint64_t last = (end - 1) / m;
    Taps::Span& span = taps.spans[d];
    span.first = static_cast<int>(first);
    span.count = static_cast<int>(last - first + 1);
    span.offset = taps.weights.size();
    for (std::uint64_t i = first; i <= last; ++i) {
      taps.weights.push_back(std::min(end, (i + 1) * m) - std::max(begin, i * m));
    }
  }
  return taps;
}

// One source row reduced (or widened) to the destination width: weighted channel sums.
void SpreadRow(const std::uint8_t* source, const Taps& taps, std::vector<std::uint64_t>& out) {
  for (std::size_t d = 0; d < taps.spans.size(); ++d) {
    const Taps::Span& span = taps.spans[d];
    std::uint64_t sums[3] = {0, 0, 0};
    for (int k = 0; k < span.count; ++k) {
      const std::uint8_t* pixel = source + static_cast<std::size_t>(span.first + k) * 3;
      const std::uint64_t weight = taps.weights[span.offset + k];
      for (int c = 0; c < 3; ++c) sums[c] += weight * pixel[c];
    }
    for (int c = 0; c < 3; ++c) out[d * 3 + c] = sums[c];
  }
}

}  // namespace

std::optional<Bitmap24> Bitmap24::Create(std::int64_t width, std::int64_t height,
                                         std::uint64_t max_pixels) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  // Each side alone is bounded first so that the product cannot wrap.
  if (w > max_pixels || h > max_pixels || w * h > max_pixels) return std::nullopt;
  if (w > static_cast<std::uint64_t>(INT32_MAX) || h > static_cast<std::uint64_t>(INT32_MAX)) {
    return std::nullopt;
  }
  Bitmap24 bitmap;
  try {
    bitmap.pixels_.assign(static_cast<std::size_t>(w * h * 3), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  bitmap.width_ = static_cast<int>(w);
  bitmap.height_ = static_cast<int>(h);
  return bitmap;
}

Bgr Bitmap24::Pixel(int x, int y) const {
  const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
  return Bgr{p[0], p[1], p[2]};
}

void Bitmap24::SetPixel(int x, int y, Bgr colour) {
  std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
  p[0] = colour.blue;
  p[1] = colour.green;
  p[2] = colour.red;
}

void Bitmap24::Fill(Bgr colour) {
  for (std::size_t i = 0; i < pixels_.size(); i += 3) {
    pixels_[i] = colour.blue;
    pixels_[i + 1] = colour.green;
    pixels_[i + 2] = colour.red;
  }
}

void Bitmap24::StretchDraw(const Bitmap24& source) {
  if (source.Empty() || Empty()) return;
  const Taps across = MakeTaps(source.width_, width_);
  const Taps down = MakeTaps(source.height_, height_);
  // Both sides are within the pixel cap, so sums of 255 x (source area) fit in 64 bits.
  const std::uint64_t total =
      static_cast<std::uint64_t>(source.width_) * static_cast<std::uint64_t>(source.height_);
  const std::size_t row_values = Stride();
  std::vector<std::uint64_t> spread(row_values);
  std::vector<std::uint64_t> sums(row_values);
  int spread_row = -1;  // the source row `spread` holds, reused across destination rows
  for (int y = 0; y < height_; ++y) {
    const Taps::Span& span = down.spans[static_cast<std::size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = 0; k < span.count; ++k) {
      const int source_row = span.first + k;
      if (source_row != spread_row) {
        SpreadRow(source.Row(source_row), across, spread);
        spread_row = source_row;
      }
      const std::uint64_t weight = down.weights[span.offset + k];
      for (std::size_t i = 0; i < row_values; ++i) sums[i] += weight * spread[i];
    }
    std::uint8_t* out = Row(y);
    for (std::size_t i = 0; i < row_values; ++i) {
      out[i] = static_cast<std::uint8_t>((sums[i] + total / 2) / total);
    }
  }
}

std::optional<Bitmap24> Bitmap24::StretchTo(std::int64_t width, std::int64_t height,
                                            std::uint64_t max_pixels) const {
  if (Empty()) return std::nullopt;
  std::optional<Bitmap24> result = Create(width, height, max_pixels);
  if (result) result->StretchDraw(*this);
  return result;
}

}  // namespace glanoir
