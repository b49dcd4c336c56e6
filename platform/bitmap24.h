// A picture of 24-bit colour held as rows of blue-green-red bytes, top row first, with
// nothing between rows; the one resampling method that every stretch drawing uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace glanoir {

// Largest picture the program will allocate (8192 x 8192; 192 MiB of pixels). Every size
// that comes from a file is checked against it, in 64 bits, before any allocation.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

struct Bgr {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

class Bitmap24 {
 public:
  // An empty picture (0 x 0).
  Bitmap24() = default;

  // A black picture, or nothing when a side is not positive, width x height exceeds
  // max_pixels or the memory cannot be had.
  [[nodiscard]] static std::optional<Bitmap24> Create(std::int64_t width, std::int64_t height,
                                                      std::uint64_t max_pixels = kMaxPicturePixels);

  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] int Height() const { return height_; }
  [[nodiscard]] bool Empty() const { return width_ == 0; }
  // Bytes per row: three per pixel, no padding.
  [[nodiscard]] std::size_t Stride() const { return static_cast<std::size_t>(width_) * 3; }

  // Row y (0 = top) as Stride() bytes. y must be within the picture.
  [[nodiscard]] std::uint8_t* Row(int y) { return pixels_.data() + Stride() * y; }
  [[nodiscard]] const std::uint8_t* Row(int y) const { return pixels_.data() + Stride() * y; }
  // All rows, top row first.
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return pixels_; }

  // x and y must be within the picture.
  [[nodiscard]] Bgr Pixel(int x, int y) const;
  void SetPixel(int x, int y, Bgr colour);
  void Fill(Bgr colour);

  // Draws source stretched over the whole of this picture, aspect ratio not kept. Each
  // destination pixel is the area-weighted mean of the source pixels it covers, in
  // integer arithmetic, so one source always gives the same bytes. An empty source
  // leaves this picture as it was.
  void StretchDraw(const Bitmap24& source);
  // A new picture of the given size holding this one stretched (see StretchDraw);
  // nothing when this one is empty or the size is refused by Create.
  [[nodiscard]] std::optional<Bitmap24> StretchTo(
      std::int64_t width, std::int64_t height, std::uint64_t max_pixels = kMaxPicturePixels) const;

  friend bool operator==(const Bitmap24&, const Bitmap24&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace glanoir
