/*
 * Turns a JPEG Huffman table into lookups indexed by the next bits of data, so that a short code
 * is resolved in one read and a longer one by a search over code lengths. Build checks the counts
 * first, because the fills that follow index their arrays without bounds tests. CachedLookup is
 * the entry point that reuses finished lookups: it compares whole tables, and builds on a miss in
 * place of the least recently used slot of its thread.
 */
#include "platform/jpegdchuffman.h"

#include <algorithm>
#include <memory>

namespace glanoir::jpegdc {
namespace {

constexpr unsigned kDcMaxSymbol = 15;
constexpr int kMaxSymbols = 256;

// The JPEG sign extension of `bits` read as a value of `size` bits.
int Extend(unsigned bits, unsigned size) {
  if (size == 0) return 0;
  const int value = static_cast<int>(bits);
  // Values whose top bit is clear are negative: with size 3, bits 5 stay 5, while bits 2 give 2 -
  // 8 + 1 = -5.
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

}  // namespace

bool HuffmanLookup::Build(const HuffmanSpec& spec, bool dc) {
  // libjpeg's checks (jpeg_make_d_derived_tbl): the counts must fit the table, and after the
  // codes of each length the next code must still fit in that length.
  int total = 0;
  std::int32_t code = 0;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    const int count = spec.counts[length];
    if (total + count > kMaxSymbols) return false;
    // Codes of one length are consecutive, so one difference maps them all to symbols. With two
    // codes of length 2 and one of length 3, the last is code 4, its offset is 2 - 4 = -2 and its
    // symbol index is 2.
    offset_[length] = total - code;
    max_code_[length] = count == 0 ? -1 : code + count - 1;
    total += count;
    code += count;
    if (code >= (std::int32_t{1} << length)) return false;
    code <<= 1;
  }
  if (dc) {
    for (int i = 0; i < total; ++i) {
      if (spec.symbols[i] > kDcMaxSymbol) return false;
    }
  }
  symbols_ = spec.symbols;
  if (dc) {
    FillDc(spec);
  } else {
    // FillSkips reads the symbols from ac_, so this must come first.
    FillAc(spec);
    FillSkips(spec);
  }
  return true;
}

namespace {

// Calls visit(code, length, symbol) for every code of at most max_length bits.
template <typename Visit>
void ForEachCode(const HuffmanSpec& spec, int max_length, Visit visit) {
  std::uint32_t code = 0;
  int index = 0;
  for (int length = 1; length <= max_length; ++length) {
    for (int n = 0; n < spec.counts[length]; ++n, ++code, ++index) {
      visit(code, length, spec.symbols[index]);
    }
    code <<= 1;
  }
}

}  // namespace

void HuffmanLookup::FillDc(const HuffmanSpec& spec) {
  // Indices that no short code covers keep 0, which tells the reader to use DecodeLong.
  dc_.fill(0);
  ForEachCode(spec, kDcLookupBits, [&](std::uint32_t code, int length, unsigned size) {
    const int free_bits = kDcLookupBits - length;
    // `low` runs through all the bits that can follow the code. For a code of 2 bits and size 3, 7
    // bits are free, the top 3 of them are the extra bits, and the entry drops 5 bits at once.
    for (std::uint32_t low = 0; low < (1u << free_bits); ++low) {
      std::uint32_t entry = static_cast<std::uint32_t>(length) | size << 8;
      if (static_cast<int>(size) <= free_bits) {
        const unsigned extra = (low >> (free_bits - size)) & ((1u << size) - 1);
        const auto value = static_cast<std::uint16_t>(Extend(extra, size));
        entry = static_cast<std::uint32_t>(length + static_cast<int>(size)) | kDcHasValue |
                size << 8 | std::uint32_t{value} << 16;
      }
      dc_[(code << free_bits) | low] = entry;
    }
  });
}

void HuffmanLookup::FillAc(const HuffmanSpec& spec) {
  ac_.fill(0);
  ForEachCode(spec, kAcLookupBits, [&](std::uint32_t code, int length, unsigned symbol) {
    const int free_bits = kAcLookupBits - length;
    const auto entry = static_cast<std::uint16_t>(length | symbol << 8);
    std::fill_n(ac_.begin() + (code << free_bits), std::size_t{1} << free_bits, entry);
  });
}

void HuffmanLookup::FillSkips(const HuffmanSpec& spec) {
  // The bits one whole symbol takes at the start of each index, 0 when it does not fit.
  std::array<std::uint8_t, std::size_t{1} << kAcLookupBits> whole{};
  ForEachCode(spec, kAcLookupBits, [&](std::uint32_t code, int length, unsigned symbol) {
    const int total = length + static_cast<int>(symbol & 0xF);
    if (total > kAcLookupBits) return;
    const int free_bits = kAcLookupBits - length;
    std::fill_n(whole.begin() + (code << free_bits), std::size_t{1} << free_bits,
                static_cast<std::uint8_t>(total));
  });
  constexpr std::uint32_t kIndexMask = (1u << kAcLookupBits) - 1;
  for (std::uint32_t i = 0; i <= kIndexMask; ++i) {
    unsigned used = 0;
    unsigned advance = 0;
    bool ends = false;
    for (;;) {
      // With `used` bits gone, what follows depends only on the bits still known if its
      // whole length fits in them.
      const std::uint32_t next = (i << used) & kIndexMask;
      const unsigned length = whole[next];
      // The shift brings in zeros at the bottom, which could look like a code; a symbol counts
      // only if it ends within the bits really known.
      if (length == 0 || length > kAcLookupBits - used) break;
      const unsigned symbol = AcSymbol(ac_[next]);
      if ((symbol & 0xF) == 0 && symbol != kZeroRunSymbol) {
        used += length;
        ends = true;
        break;
      }
      const unsigned step = symbol == kZeroRunSymbol ? kZeroRunAdvance : (symbol >> 4) + 1;
      // Stopping before this symbol leaves it to the next lookup and keeps the advance inside its
      // six-bit field.
      if (advance + step > kMaxSkipAdvance) break;
      advance += step;
      used += length;
    }
    // If code 00 is symbol 01 and code 01 is symbol 00, an index starting 00101 takes 3 + 2 bits,
    // advances 1 and ends the block: 5 | 1 << 6 | 1 << 12.
    skip_[i] = static_cast<std::uint16_t>(used == 0 ? kSkipUnusable << kSkipAdvanceShift
                                                    : used | advance << kSkipAdvanceShift |
                                                          (ends ? kSkipEndsBlock : 0));
  }
}

std::uint32_t HuffmanLookup::DecodeLong(std::uint64_t bits, int lookup_bits) const {
  // Starting above lookup_bits relies on the short lookup having failed: then the first length
  // whose largest code is not below these bits is the right one. Lengths without codes hold -1 and
  // cannot match.
  for (int length = lookup_bits + 1; length <= kMaxCodeBits; ++length) {
    const auto code = static_cast<std::int32_t>(bits >> (64 - length));
    if (code <= max_code_[length]) {
      return static_cast<std::uint32_t>(length) |
             std::uint32_t{symbols_[static_cast<std::size_t>(code + offset_[length])]} << 8;
    }
  }
  return 0;
}

namespace {

struct CacheSlot {
  HuffmanSpec spec;
  bool dc = false;
  std::uint64_t last_use = 0;
  std::unique_ptr<HuffmanLookup> lookup;
};

struct LookupCache {
  std::array<CacheSlot, kLookupCacheSize> slots;
  std::uint64_t clock = 0;
};

}  // namespace

const HuffmanLookup* CachedLookup(const HuffmanSpec& spec, bool dc) {
  thread_local LookupCache cache;
  ++cache.clock;
  CacheSlot* oldest = &cache.slots[0];
  for (CacheSlot& slot : cache.slots) {
    if (slot.lookup && slot.dc == dc && slot.spec == spec) {
      slot.last_use = cache.clock;
      return slot.lookup.get();
    }
    if (slot.last_use < oldest->last_use) oldest = &slot;  // empty slots are never used
  }
  // Built aside, so that a refused table evicts nothing and earlier pointers stay good. Storing it
  // below frees the lookup that the slot held.
  auto lookup = std::make_unique<HuffmanLookup>();
  if (!lookup->Build(spec, dc)) return nullptr;
  oldest->spec = spec;
  oldest->dc = dc;
  oldest->last_use = cache.clock;
  oldest->lookup = std::move(lookup);
  return oldest->lookup.get();
}

}  // namespace glanoir::jpegdc
