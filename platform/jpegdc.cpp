#include "platform/jpegdc.h"

#include <algorithm>

#include "platform/jpegdcbits.h"

namespace glanoir::jpegdc {
namespace {

constexpr int kDctSize = 8;
constexpr int kMaxSampling = 4;
constexpr int kMaxComponents = 3;
constexpr unsigned kLastPosition = 63;
constexpr int kRestartMarkers = 8;
constexpr int kFirstRestartMarker = 0xD0;
constexpr std::size_t kKeptEntropyBytes = std::size_t{16} << 20;

// The samples of one component at its scaled size, over whole MCUs (the blocks past the
// picture's edge that MCUs carry are decoded into the margin and never shown).
struct Plane {
  std::vector<std::uint8_t> samples;
  std::size_t stride = 0;
  int h_expand = 1;  // output pixels per sample, across and down
  int v_expand = 1;
};

// One block of each MCU: where it goes and how it is read.
struct BlockSlot {
  int component = 0;
  int scaled_size = 1;
  const HuffmanLookup* dc = nullptr;
  const HuffmanLookup* ac = nullptr;
  const QuantTable* quant = nullptr;
  std::uint8_t* plane = nullptr;
  std::size_t stride = 0;
  std::size_t offset = 0;        // from the MCU's corner
  std::size_t mcu_step = 0;      // from one MCU to the next one across
  std::size_t mcu_row_step = 0;  // from one row of MCUs to the next
};

struct Layout {
  int mcus_across = 0;
  int mcus_down = 0;
  std::vector<BlockSlot> slots;
  std::vector<Plane> planes;  // in frame order
};

int CeilDiv(std::int64_t a, std::int64_t b) { return static_cast<int>((a + b - 1) / b); }

int Extend(unsigned bits, unsigned size) {
  const int value = static_cast<int>(bits);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// 16 code bits and 15 extra bits: what one symbol may take, and less than a refill gives.
static_assert(BitCursor::kMinBits >= kMaxCodeBits + 15);

[[gnu::always_inline]] inline bool DecodeDc(BitCursor& cursor, const HuffmanLookup& table,
                                            int& difference) {
  cursor.Refill();
  std::uint32_t entry = table.Dc(cursor.bits);
  if ((entry & kDcHasValue) != 0) {
    cursor.Drop(entry & kDropMask);
    difference = DcValue(entry);
    return true;
  }
  if ((entry & kDropMask) == 0) {
    entry = table.DecodeLong(cursor.bits, kDcLookupBits);
    if (entry == 0) return false;  // no such code: libjpeg warns
  }
  cursor.Drop(entry & kDropMask);
  const unsigned size = DcSize(entry);
  difference = size == 0 ? 0 : Extend(cursor.Take(size), size);
  return true;
}

// The next AC symbol, its extra bits left in the cursor, which holds kMinBits bits.
[[gnu::always_inline]] inline bool DecodeAcSymbol(BitCursor& cursor, const HuffmanLookup& table,
                                                  unsigned& symbol) {
  std::uint32_t entry = table.Ac(cursor.bits);
  if ((entry & kDropMask) == 0) {
    entry = table.DecodeLong(cursor.bits, kAcLookupBits);
    if (entry == 0) return false;  // no such code: libjpeg warns
  }
  cursor.Drop(entry & kDropMask);
  symbol = AcSymbol(static_cast<std::uint16_t>(entry));
  return true;
}

// Applies one skip entry; true when it ends the block. False in `usable` when the entry
// could reach past the block's end (or covers no whole symbol).
[[gnu::always_inline]] inline bool ApplySkip(BitCursor& cursor, std::uint16_t skip,
                                             unsigned& position, bool& usable) {
  const unsigned advance = (skip >> kSkipAdvanceShift) & kSkipAdvanceMask;
  usable = position + advance <= kLastPosition;
  if (!usable) return false;
  cursor.Drop(skip & kDropMask);
  position += advance;
  return (skip & kSkipEndsBlock) != 0;
}

// Reads past the AC coefficients of a block, as libjpeg does when it does not want them:
// where a run of whole symbols cannot reach the end of the block, in one step.
[[gnu::always_inline]] inline bool SkipAc(BitCursor& cursor, const HuffmanLookup& table) {
  // A refill leaves kMinBits bits; two entries take 2 x 12 of them at most, so every other
  // lookup goes without one (the refill's load then stays off the lookups' path).
  static_assert(BitCursor::kMinBits - kAcLookupBits >= kAcLookupBits + 1);
  unsigned position = 1;
  for (;;) {
    bool usable = true;
    const std::uint16_t first = table.Skip(cursor.bits);
    cursor.Refill();
    if (ApplySkip(cursor, first, position, usable)) return true;
    if (usable) {
      if (ApplySkip(cursor, table.Skip(cursor.bits), position, usable)) return true;
      if (usable) continue;
      cursor.Refill();
    }
    unsigned symbol = 0;
    if (!DecodeAcSymbol(cursor, table, symbol)) return false;
    const unsigned size = symbol & 0xF;
    if (size == 0) {
      if (symbol != kZeroRunSymbol) return true;
      position += kZeroRunAdvance;
    } else {
      cursor.Drop(size);
      position += (symbol >> 4) + 1;
    }
    if (position > kLastPosition) return true;
  }
}

// Reads the AC coefficients of a block into the 2x2 transform.
[[gnu::always_inline]] inline bool DecodeAc(BitCursor& cursor, const HuffmanLookup& table,
                                            const QuantTable& quant, TwoByTwo& transform) {
  for (unsigned position = 1; position <= kLastPosition;) {
    cursor.Refill();
    unsigned symbol = 0;
    if (!DecodeAcSymbol(cursor, table, symbol)) return false;
    const unsigned size = symbol & 0xF;
    if (size == 0) {
      if (symbol != kZeroRunSymbol) return true;
      position += kZeroRunAdvance;
      continue;
    }
    const int value = Extend(cursor.Take(size), size);
    position += symbol >> 4;
    // libjpeg would pile such coefficients onto the last position; only damage does this.
    if (position > kLastPosition) return false;
    transform.Add(kNaturalOrder[position], value, quant);
    ++position;
  }
  return true;
}

// The MCUs of the scan, one restart interval (or the whole scan) per segment.
[[gnu::noinline]] bool DecodeEntropy(const Frame& frame, const EntropyData& data, Layout& layout) {
  const std::vector<EntropyData::Segment>& segments = data.Segments();
  if (segments.empty()) return false;
  std::size_t segment = 0;
  const std::uint8_t* begin = data.Bytes() + segments[0].begin;
  std::int64_t available = static_cast<std::int64_t>(segments[0].end - segments[0].begin) * 8;
  BitCursor cursor{0, 0, begin};
  // libjpeg keeps the predictions in int and stores their low 16 bits as the coefficient.
  std::array<std::uint32_t, kMaxComponents> prediction{};
  unsigned restarts_left = frame.restart_interval;
  TwoByTwo transform;
  for (int my = 0; my < layout.mcus_down; ++my) {
    for (int mx = 0; mx < layout.mcus_across; ++mx) {
      if (frame.restart_interval != 0) {
        if (restarts_left == 0) {
          // The interval's data must end within its last byte, on the expected RSTn.
          const std::int64_t left = available - cursor.Taken(begin);
          const int expected = kFirstRestartMarker + static_cast<int>(segment % kRestartMarkers);
          if (left >= 8 || segments[segment].marker != expected || segment + 1 >= segments.size()) {
            return false;
          }
          ++segment;
          begin = data.Bytes() + segments[segment].begin;
          available =
              static_cast<std::int64_t>(segments[segment].end - segments[segment].begin) * 8;
          cursor = BitCursor{0, 0, begin};
          prediction.fill(0);
          restarts_left = frame.restart_interval;
        }
        --restarts_left;
      }
      for (const BlockSlot& slot : layout.slots) {
        int difference = 0;
        if (!DecodeDc(cursor, *slot.dc, difference)) return false;
        prediction[slot.component] += static_cast<std::uint32_t>(difference);
        const auto dc = static_cast<std::int16_t>(prediction[slot.component]);
        std::uint8_t* out = slot.plane + slot.offset + slot.mcu_row_step * my + slot.mcu_step * mx;
        if (slot.scaled_size == 1) {
          if (!SkipAc(cursor, *slot.ac)) return false;
          *out = InverseDct1x1(dc, (*slot.quant)[0]);
        } else {
          transform.Start(dc, *slot.quant);
          if (!DecodeAc(cursor, *slot.ac, *slot.quant, transform) ||
              !transform.Finish(out, slot.stride)) {
            return false;
          }
        }
      }
      // Past the data libjpeg would have read zeros, and warned.
      if (cursor.Taken(begin) > available) return false;
    }
  }
  // The data must end on a marker: at the end of the file libjpeg warns.
  return segments[segment].marker != 0;
}

bool ValidComponents(const Frame& frame) {
  const std::size_t count = frame.components.size();
  if (count != (frame.colour == Colour::kGrey ? 1u : 3u) || frame.scan.size() != count) {
    return false;
  }
  std::array<bool, kMaxComponents> seen{};
  for (const int index : frame.scan) {
    if (index < 0 || static_cast<std::size_t>(index) >= count || seen[index]) return false;
    seen[index] = true;
  }
  for (const Component& c : frame.components) {
    if (c.h_samp < 1 || c.h_samp > kMaxSampling || c.v_samp < 1 || c.v_samp > kMaxSampling) {
      return false;
    }
    if (c.scaled_size != 1 && c.scaled_size != 2) return false;
    if (c.dc_table < 0 || c.dc_table >= kTableSlots || c.ac_table < 0 ||
        c.ac_table >= kTableSlots) {
      return false;
    }
  }
  return frame.image_width > 0 && frame.image_height > 0;
}

// The planes and the MCU's blocks as libjpeg lays them out: an interleaved scan's MCU holds
// h x v blocks of each component; a single component's scan has one block per MCU.
std::optional<Layout> PlanLayout(const Frame& frame, int width, int height) {
  if (!ValidComponents(frame)) return std::nullopt;
  int max_h = 1;
  int max_v = 1;
  for (const Component& c : frame.components) {
    max_h = std::max(max_h, c.h_samp);
    max_v = std::max(max_v, c.v_samp);
  }
  const bool interleaved = frame.components.size() > 1;
  Layout layout;
  layout.mcus_across = interleaved ? CeilDiv(frame.image_width, max_h * kDctSize)
                                   : CeilDiv(frame.image_width, kDctSize);
  layout.mcus_down = interleaved ? CeilDiv(frame.image_height, max_v * kDctSize)
                                 : CeilDiv(frame.image_height, kDctSize);
  layout.planes.resize(frame.components.size());
  int blocks = 0;
  for (std::size_t i = 0; i < frame.components.size(); ++i) {
    const Component& c = frame.components[i];
    const int h_group = c.h_samp * c.scaled_size;
    const int v_group = c.v_samp * c.scaled_size;
    // libjpeg refuses fractional upsampling.
    if (max_h % h_group != 0 || max_v % v_group != 0) return std::nullopt;
    Plane& plane = layout.planes[i];
    plane.h_expand = max_h / h_group;
    plane.v_expand = max_v / v_group;
    const int mcu_w = interleaved ? c.h_samp : 1;
    const int mcu_h = interleaved ? c.v_samp : 1;
    blocks += mcu_w * mcu_h;
    const std::uint64_t across = std::uint64_t(layout.mcus_across) * mcu_w * c.scaled_size;
    const std::uint64_t down = std::uint64_t(layout.mcus_down) * mcu_h * c.scaled_size;
    if (across * down > kMaxPlaneSamples) return std::nullopt;
    // Every output pixel must come from a sample of the plane.
    if (std::uint64_t((width - 1) / plane.h_expand) >= across ||
        std::uint64_t((height - 1) / plane.v_expand) >= down) {
      return std::nullopt;
    }
    plane.stride = across;
    plane.samples.assign(across * down, 0);
  }
  if (blocks > kMaxBlocksInMcu) return std::nullopt;
  for (const int index : frame.scan) {
    const Component& c = frame.components[index];
    const std::optional<HuffmanSpec>& dc = frame.dc_tables[c.dc_table];
    const std::optional<HuffmanSpec>& ac = frame.ac_tables[c.ac_table];
    if (!dc || !ac) return std::nullopt;
    BlockSlot slot;
    slot.component = index;
    slot.scaled_size = c.scaled_size;
    slot.dc = CachedLookup(*dc, true);
    slot.ac = CachedLookup(*ac, false);
    if (slot.dc == nullptr || slot.ac == nullptr) return std::nullopt;
    slot.quant = &c.quant;
    Plane& plane = layout.planes[index];
    slot.plane = plane.samples.data();
    slot.stride = plane.stride;
    const int mcu_w = interleaved ? c.h_samp : 1;
    const int mcu_h = interleaved ? c.v_samp : 1;
    const auto size = static_cast<std::size_t>(c.scaled_size);
    slot.mcu_step = mcu_w * size;
    slot.mcu_row_step = mcu_h * size * plane.stride;
    for (int by = 0; by < mcu_h; ++by) {
      for (int bx = 0; bx < mcu_w; ++bx) {
        slot.offset = by * size * plane.stride + bx * size;
        layout.slots.push_back(slot);
      }
    }
  }
  return layout;
}

// Upsampling at this scale is plain replication (libjpeg's fancy upsampling needs context
// rows, which it has no use for at 1/8), then the colour conversion.
void Compose(Colour colour, const Layout& layout, Bitmap24& picture) {
  const int width = picture.Width();
  const std::size_t count = layout.planes.size();
  std::array<std::vector<std::uint8_t>, kMaxComponents> wide;
  std::array<const std::uint8_t*, kMaxComponents> rows{};
  for (int y = 0; y < picture.Height(); ++y) {
    for (std::size_t c = 0; c < count; ++c) {
      const Plane& plane = layout.planes[c];
      const std::uint8_t* row =
          plane.samples.data() + plane.stride * static_cast<std::size_t>(y / plane.v_expand);
      if (plane.h_expand == 1) {
        rows[c] = row;
        continue;
      }
      wide[c].resize(static_cast<std::size_t>(width));
      for (int x = 0; x < width; ++x) wide[c][x] = row[x / plane.h_expand];
      rows[c] = wide[c].data();
    }
    std::uint8_t* out = picture.Row(y);
    switch (colour) {
      case Colour::kGrey:
        for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = rows[0][x];
        break;
      case Colour::kYCbCr:
        YccRowToBgr(rows[0], rows[1], rows[2], width, out);
        break;
      case Colour::kRgb:
        for (int x = 0; x < width; ++x, out += 3) {
          out[0] = rows[2][x];
          out[1] = rows[1][x];
          out[2] = rows[0][x];
        }
        break;
    }
  }
}

}  // namespace

bool DecodeDcScan(const Frame& frame, Bitmap24& picture) {
  if (frame.image_width <= 0 || frame.image_height <= 0 ||
      picture.Width() != CeilDiv(frame.image_width, kDctSize) ||
      picture.Height() != CeilDiv(frame.image_height, kDctSize)) {
    return false;
  }
  std::optional<Layout> layout = PlanLayout(frame, picture.Width(), picture.Height());
  if (!layout) return false;
  const std::uint64_t mcus = std::uint64_t(layout->mcus_across) * std::uint64_t(layout->mcus_down);
  const std::uint64_t intervals =
      frame.restart_interval == 0 ? 1
                                  : (mcus + frame.restart_interval - 1) / frame.restart_interval;
  // The buffer stays with the thread for the next file, unless it grew large.
  thread_local EntropyData data;
  const bool decoded =
      data.Load(frame.entropy, static_cast<std::size_t>(intervals), frame.restart_interval != 0) &&
      DecodeEntropy(frame, data, *layout);
  if (data.Capacity() > kKeptEntropyBytes) data = EntropyData();
  if (!decoded) return false;
  Compose(frame.colour, *layout, picture);
  return true;
}

}  // namespace glanoir::jpegdc
