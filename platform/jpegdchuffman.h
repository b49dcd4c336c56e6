// The Huffman tables of a baseline JPEG scan as lookups on the next bits of entropy data, for
// the DC-only scan: DC differences (with their value when the extra bits fit too), AC symbols
// one at a time, and runs of whole AC symbols skipped in one step where the coefficients are
// not wanted. The lookups are small so that a scan's tables stay in the first-level cache.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glanoir::jpegdc {

// A table as a DHT segment holds it: how many codes have each length 1..16, then the symbols.
struct HuffmanSpec {
  std::array<std::uint8_t, 17> counts{};  // counts[0] is unused
  std::array<std::uint8_t, 256> symbols{};
  friend bool operator==(const HuffmanSpec&, const HuffmanSpec&) = default;
};

inline constexpr int kMaxCodeBits = 16;
inline constexpr int kDcLookupBits = 9;
inline constexpr int kAcLookupBits = 12;

// Every entry keeps the bits to drop in its low six bits (and nothing else there), so that a
// shift by the entry masked with kDropMask is one instruction: x86 masks shift counts alike.
inline constexpr unsigned kDropMask = 63;

// DC entries: the bits to drop (code and extra bits when kDcHasValue is set, else the code
// alone; 0 when the code is longer than the lookup), the size and the extended value.
inline constexpr std::uint32_t kDcHasValue = 1u << 6;
[[nodiscard]] inline unsigned DcSize(std::uint32_t entry) { return (entry >> 8) & 0xF; }
[[nodiscard]] inline int DcValue(std::uint32_t entry) {
  return static_cast<std::int16_t>(entry >> 16);
}

// AC symbol entries: the code's length (0 when longer than the lookup) and the symbol.
[[nodiscard]] inline unsigned AcSymbol(std::uint16_t entry) { return entry >> 8; }

// Skip entries: the bits of the whole symbols (codes and extra bits) they cover, how many
// coefficient positions those advance (kSkipUnusable when not even the first one fits) and
// whether the last is an end of block.
inline constexpr unsigned kSkipAdvanceShift = 6;
inline constexpr std::uint16_t kSkipAdvanceMask = 63;
inline constexpr std::uint16_t kSkipUnusable = 63;
inline constexpr std::uint16_t kSkipEndsBlock = 1u << 12;
// An entry never advances further than this, so that position + advance <= 63 says that the
// whole entry lies inside the block (positions start at 1).
inline constexpr unsigned kMaxSkipAdvance = 62;

// The AC symbol libjpeg takes for sixteen zero coefficients; any other symbol of size 0 ends
// the block.
inline constexpr unsigned kZeroRunSymbol = 0xF0;
inline constexpr unsigned kZeroRunAdvance = 16;

class HuffmanLookup {
 public:
  // False for the tables libjpeg refuses: more than 256 codes, counts that overflow their
  // lengths (an all-ones code included), or, for a DC table, a size above 15.
  [[nodiscard]] bool Build(const HuffmanSpec& spec, bool dc);

  [[nodiscard]] std::uint32_t Dc(std::uint64_t bits) const {
    return dc_[bits >> (64 - kDcLookupBits)];
  }
  [[nodiscard]] std::uint16_t Ac(std::uint64_t bits) const {
    return ac_[bits >> (64 - kAcLookupBits)];
  }
  [[nodiscard]] std::uint16_t Skip(std::uint64_t bits) const {
    return skip_[bits >> (64 - kAcLookupBits)];
  }
  // For a code at the top of `bits` that is longer than `lookup_bits`: its length | symbol
  // << 8, or 0 when no code of the table starts these bits.
  [[nodiscard]] std::uint32_t DecodeLong(std::uint64_t bits, int lookup_bits) const;

 private:
  void FillDc(const HuffmanSpec& spec);
  void FillAc(const HuffmanSpec& spec);
  void FillSkips(const HuffmanSpec& spec);

  std::array<std::uint32_t, std::size_t{1} << kDcLookupBits> dc_{};
  std::array<std::uint16_t, std::size_t{1} << kAcLookupBits> ac_{};
  std::array<std::uint16_t, std::size_t{1} << kAcLookupBits> skip_{};
  std::array<std::int32_t, kMaxCodeBits + 1> max_code_{};  // -1: no code of that length
  std::array<std::int32_t, kMaxCodeBits + 1> offset_{};    // symbol index minus code
  std::array<std::uint8_t, 256> symbols_{};
};

// Each thread keeps the lookups of the tables it saw last: most files share a few tables
// (the standard ones above all), and building one costs as much as decoding a small picture.
// Nothing when Build refuses the table. A pointer stays valid for the thread's next
// kLookupCacheSize - 1 calls at least.
inline constexpr std::size_t kLookupCacheSize = 8;
[[nodiscard]] const HuffmanLookup* CachedLookup(const HuffmanSpec& spec, bool dc);

}  // namespace glanoir::jpegdc
