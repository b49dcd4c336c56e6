// The entropy-coded data of a JPEG scan as libjpeg reads it, for the DC-only scan: FF 00 (and
// FF FF ... 00) is one FF byte, markers cut the data into restart intervals, and the first
// marker that is no expected RSTn, or the end of the file, ends it. libjpeg reads zeros past
// the end of an interval's data and warns when it takes one of them, so the scan declines a
// file whose reading goes past the data (BitCursor::Taken says how far it went).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace glanoir::jpegdc {

// libjpeg refuses MCUs of more blocks.
inline constexpr int kMaxBlocksInMcu = 10;
// The most bytes one MCU can take: each block has at most 64 symbols (the DC and 63 AC),
// each at most 16 code bits and 15 extra bits.
inline constexpr std::size_t kMaxMcuBytes = kMaxBlocksInMcu * 64 * (16 + 15) / 8 + 1;
// Zeros after the data, so that a cursor may load eight bytes at any place it reaches while
// decoding one MCU past the end, before the check that follows each MCU.
inline constexpr std::size_t kPaddingBytes = 4096;
static_assert(kPaddingBytes >= kMaxMcuBytes + 2 * sizeof(std::uint64_t));
// Entropy-coded data beyond this is left to libjpeg.
inline constexpr std::size_t kMaxEntropyBytes = std::size_t{1} << 28;

class EntropyData {
 public:
  struct Segment {
    std::size_t begin = 0;  // offsets into Bytes()
    std::size_t end = 0;
    int marker = 0;  // that ends the segment; 0 at the end of the file
  };

  // Reads the data of at most `intervals` restart intervals (1 without restarts, when any
  // marker ends the data). False when the data is too long.
  [[nodiscard]] bool Load(std::span<const std::uint8_t> data, std::size_t intervals, bool restarts);
  [[nodiscard]] const std::uint8_t* Bytes() const { return bytes_.data(); }
  [[nodiscard]] const std::vector<Segment>& Segments() const { return segments_; }
  [[nodiscard]] std::size_t Capacity() const { return bytes_.capacity(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<Segment> segments_;
};

// The next bits of a segment, kept in three values that a caller's loop holds in registers.
struct BitCursor {
  std::uint64_t bits = 0;  // the next bits at the top
  int count = 0;           // how many of them are loaded
  const std::uint8_t* next = nullptr;

  // Afterwards at least kMinBits bits are loaded. Branch-free: bits below `count` already
  // hold either zeros or these very bytes.
  static constexpr int kMinBits = 56;
  [[gnu::always_inline]] void Refill() {
    std::uint64_t word;
    std::memcpy(&word, next, sizeof word);
    bits |= __builtin_bswap64(word) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  // n < 64 bits, at most `count`.
  void Drop(unsigned n) {
    bits <<= n;
    count -= static_cast<int>(n);
  }
  // 1 <= n <= 16.
  [[nodiscard]] unsigned Take(unsigned n) {
    const auto value = static_cast<unsigned>(bits >> (64 - n));
    Drop(n);
    return value;
  }
  // Bits taken since `begin`, where the cursor started with nothing loaded.
  [[nodiscard]] std::int64_t Taken(const std::uint8_t* begin) const {
    return (next - begin) * 8 - count;
  }
};

}  // namespace glanoir::jpegdc
