// TBmp, the signature of an image: its reduction to a few pixels (10 x 10 in this system,
// 300 bytes), rows top first, pixels left to right as blue, green, red; and the score that
// tells how alike two images are. A signature owns its bytes; an empty one has not been
// computed yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace glanoir {

class TBmp {
 public:
  // Side and byte count of the signatures the system stores.
  static constexpr int kSide = 10;
  static constexpr std::size_t kBytes = std::size_t{kSide} * kSide * 3;

  // Computes the signature of the image file (ReduceImageFile) and stores its rows,
  // replacing any previous signature. Sides that ReduceImageFile refuses leave it empty.
  void Load(const std::string& path, int height, int width);

  // The linear correlation of the two signatures' pixels, per channel, averaged: 1.0 for
  // identical signatures. A channel that is constant in either signature counts 1.0, so a
  // uniform signature scores 1.0 against anything. The blue channel is computed first; when
  // its coefficient is not above 3 x threshold - 2 the pair cannot score above the
  // threshold and the blue coefficient alone is returned. kNoScore (-400) when no score can
  // be computed: this signature is empty, or `other` has fewer bytes. With `result`, it
  // receives "%6.2f=%6.2f+%6.2f+%6.2f" of score, blue, green and red (0.00 for a channel
  // not computed, "nan" for a value that is not a number). Symmetric in its two signatures.
  [[nodiscard]] double Correlate(const TBmp& other, std::string* result, double threshold) const;

  // Writes all the bytes in one block; false on a short write or for an empty signature.
  [[nodiscard]] bool Write(std::FILE* file) const;
  [[nodiscard]] bool Write(std::ostream& stream) const;
  // Reads kBytes bytes at the current position; false on a short read, which leaves the
  // signature empty (to be computed again) rather than partly filled. Prints nothing.
  [[nodiscard]] bool Read(std::FILE* file);
  [[nodiscard]] bool Read(std::istream& stream);

  [[nodiscard]] bool Empty() const { return pixels_.empty(); }
  [[nodiscard]] std::size_t Size() const { return pixels_.size(); }
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return pixels_; }
  // Replaces the signature by these bytes (an empty span clears it).
  void Assign(std::span<const std::uint8_t> bytes);
  void Clear() { pixels_.clear(); }

  // True when the signature has at least one pixel and all its pixels are the same colour
  // (each of blue, green and red constant): what a missing or undecodable file gives.
  // Such a signature scores 1.0 against anything, so searches must not take it as similar.
  [[nodiscard]] bool IsUniform() const;

  friend bool operator==(const TBmp&, const TBmp&) = default;

 private:
  std::vector<std::uint8_t> pixels_;
};

// A new signature of the image file, computed by TBmp::Load.
[[nodiscard]] TBmp NewSignature(const std::string& path, int height, int width);

}  // namespace glanoir
