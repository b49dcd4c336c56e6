// The pieces of the DC-only scan on inputs small enough to reason about: Huffman lookups,
// the entropy-coded data's destuffing and segments, the bit cursor and the 2x2 transform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/jpegdcbits.h"
#include "platform/jpegdchuffman.h"
#include "platform/jpegdcpixels.h"

namespace glanoir::jpegdc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each pair is a code length in bits and the number of codes of that length; lengths left out keep
// the spec's default. Symbols are given in code order, shortest codes first. A count has to fit a
// byte, so 255 is the most one pair can carry. The copy has no bound of its own: the symbols must
// fit the spec's array.
HuffmanSpec Spec(std::vector<std::pair<int, int>> counts, Bytes symbols) {
  HuffmanSpec spec;
  for (const auto& [length, count] : counts) spec.counts[length] = static_cast<std::uint8_t>(count);
  std::copy(symbols.begin(), symbols.end(), spec.symbols.begin());
  return spec;
}

// The standard luminance DC table: 00 is size 0, 010 ... 110 sizes 1 ... 5, then one code
// each of 4 ... 9 bits.
HuffmanSpec LuminanceDc() {
  return Spec({{2, 1}, {3, 5}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

// Left-aligns a code the way the lookups read it, first bit in bit 63: Top(0b0101, 4) puts 0101
// into bits 63 to 60. The count must be 1 to 64, since a shift by 64 is undefined.
std::uint64_t Top(std::uint64_t bits, int count) { return bits << (64 - count); }

struct BuildCase {
  const char* name;
  HuffmanSpec spec;
  bool dc;
  bool accepted;
};

TEST(JpegDcHuffmanTest, RefusesTheTablesLibjpegRefuses) {
  // Codes are handed out in rising order, so the counts alone decide whether the last code is all
  // ones. One code each of 1 and 2 bits gives 0 and 10; two of 3 bits then give 110 and 111, which
  // is refused, while one gives just 110. The 257 codes take little of the code space, so it is
  // their number that is refused. The last two rows share one spec and differ in the DC flag,
  // which is what limits the symbol's size.
  const BuildCase cases[] = {
      {"standard luminance DC", LuminanceDc(), true, true},
      {"no codes at all", HuffmanSpec{}, false, true},
      {"257 codes", Spec({{15, 2}, {16, 255}}, {}), false, false},
      {"two codes of one bit", Spec({{1, 2}}, {1, 2}), false, false},
      {"an all-ones code", Spec({{1, 1}, {2, 1}, {3, 2}}, {1, 2, 3, 4}), false, false},
      {"all-ones just avoided", Spec({{1, 1}, {2, 1}, {3, 1}}, {1, 2, 3}), false, true},
      {"DC size 16", Spec({{2, 2}}, {3, 16}), true, false},
      {"the same symbols as AC", Spec({{2, 2}}, {3, 16}), false, true},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanLookup lookup;
    EXPECT_EQ(lookup.Build(c.spec, c.dc), c.accepted);
  }
}

struct DcCase {
  std::uint64_t bits;  // at the top, `count` of them
  int count;
  unsigned length;  // code and extra bits
  int value;
};

TEST(JpegDcHuffmanTest, DcEntriesHoldLengthAndValue) {
  HuffmanLookup lookup;
  ASSERT_TRUE(lookup.Build(LuminanceDc(), true));
  // Extra bits below half their range stand for negative values: 100 is size 3, its extra bits 011
  // are 3, below 4, so the value is 3 - 7 = -4 and the length 3 + 3 = 6. With size 5, 11111 is 31
  // and 00000 is 0 - 31 = -31.
  const DcCase cases[] = {{0b00, 2, 2, 0},         {0b010'1, 4, 4, 1},       {0b010'0, 4, 4, -1},
                          {0b110'11111, 8, 8, 31}, {0b110'00000, 8, 8, -31}, {0b011'10, 5, 5, 2},
                          {0b100'011, 6, 6, -4}};
  for (const DcCase& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::uint32_t entry = lookup.Dc(Top(c.bits, c.count));
    // The value may be read from an entry just when this flag is set, so a missing flag ends the
    // test before DcValue is called.
    ASSERT_NE(entry & kDcHasValue, 0u);
    EXPECT_EQ(entry & kDropMask, c.length);
    EXPECT_EQ(DcValue(entry), c.value);
  }
  // Size 11 (code 111111110, 9 bits) does not fit its value in the lookup.
  const std::uint32_t entry = lookup.Dc(Top(0b111111110, 9));
  // Without the flag the length covers the code alone, 9 bits, and the 11 extra bits are left for
  // the caller to read.
  EXPECT_EQ(entry & kDcHasValue, 0u);
  EXPECT_EQ(entry & kDropMask, 9u);
  EXPECT_EQ(DcSize(entry), 11u);
}

struct SkipCase {
  const char* name;
  std::uint64_t bits;  // 12 bits
  unsigned length;
  unsigned advance;
  bool ends;
};

// AC codes 00 (one coefficient of size 1), 01 (end of block), 10 (sixteen zeros) and 110
// (run 14, size 3).
TEST(JpegDcHuffmanTest, SkipEntriesCoverWholeSymbolsWithinTheBlock) {
  HuffmanLookup lookup;
  ASSERT_TRUE(lookup.Build(Spec({{2, 3}, {3, 1}}, {0x01, 0x00, 0xF0, 0xE3}), false));
  // Length adds up codes with their extra bits, advance adds up runs with their coefficients. In
  // the first row 00+1, 00+0 and 01 take 3 + 3 + 2 = 8 bits and pass two coefficients. Three zero
  // runs make 48; a fourth would make 64, so the entry stops at 6 bits though more codes follow.
  // Code 110 with its three extra bits passes 14 + 1 = 15. The last row starts with 111, which
  // begins no code here.
  const SkipCase cases[] = {
      {"two coefficients, then the end", 0b001'000'01'0000, 8, 2, true},
      {"the end at once", 0b01'0000000000, 2, 0, true},
      {"zero runs stop before passing 62", 0b10'10'10'10'10'10, 6, 48, false},
      {"a run and its value", 0b110'101'01'0000, 8, 15, true},
      {"a symbol cut by the window", 0b001'001'001'001, 12, 4, false},
      {"no whole symbol", 0b1110'00000000, 0, kSkipUnusable, false},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are written as 12 binary digits, so they line up with the top of the word as long
    // as kAcLookupBits is 12.
    const std::uint16_t skip = lookup.Skip(Top(c.bits, kAcLookupBits));
    EXPECT_EQ(skip & kDropMask, c.length);
    // The shift binds tighter than the mask, so this reads (skip >> shift) & mask.
    EXPECT_EQ(skip >> kSkipAdvanceShift & kSkipAdvanceMask, c.advance);
    EXPECT_EQ((skip & kSkipEndsBlock) != 0, c.ends);
  }
}

// An entry whose length bits are zero tells the caller that the lookup has no answer, and
// DecodeLong then takes over from the same left-aligned bits.
TEST(JpegDcHuffmanTest, LongCodesDecodeBeyondTheLookup) {
  // One code of each length L = 1 ... 16: L - 1 ones, then a zero.
  std::vector<std::pair<int, int>> counts;
  Bytes symbols;
  for (int length = 1; length <= 16; ++length) {
    counts.push_back({length, 1});
    // The symbol equals the code's length, so a wrong symbol and a wrong length both show up
    // against the same number.
    symbols.push_back(static_cast<std::uint8_t>(length));
  }
  HuffmanLookup lookup;
  ASSERT_TRUE(lookup.Build(Spec(counts, symbols), false));
  for (int length = kAcLookupBits + 1; length <= 16; ++length) {
    SCOPED_TRACE(length);
    // For length 13 this is 8192 - 2 = 8190, twelve ones and a zero. The 16-bit code ends in a
    // zero too, which leaves all ones without a code for the last check.
    const std::uint64_t code = (std::uint64_t{1} << length) - 2;  // length - 1 ones, then 0
    EXPECT_EQ(lookup.Ac(Top(code, length)) & kDropMask, 0u);
    const std::uint32_t entry = lookup.DecodeLong(Top(code, length), kAcLookupBits);
    EXPECT_EQ(entry & kDropMask, static_cast<unsigned>(length));
    EXPECT_EQ(entry >> 8, static_cast<unsigned>(length));
  }
  EXPECT_EQ(lookup.DecodeLong(~std::uint64_t{0}, kAcLookupBits), 0u);  // no such code
}

// Segments and markers run in parallel, one marker for the end of each segment. Marker 0 means
// that the data ran out before one came. The interval count is an upper bound: fewer segments may
// come back.
struct SegmentsCase {
  const char* name;
  Bytes data;
  std::size_t intervals;
  bool restarts;
  std::vector<Bytes> segments;
  std::vector<int> markers;
};

TEST(JpegDcBitsTest, EntropyDataTakesOutStuffingAndCutsAtMarkers) {
  // A stuffed FF 00 becomes a plain FF, and further FF bytes before the 00 or before a marker code
  // are dropped. An empty interval still gets its segment, so later intervals keep their numbers.
  const SegmentsCase cases[] = {
      {"ends on EOI", {0x12, 0x34, 0xFF, 0xD9}, 1, false, {{0x12, 0x34}}, {0xD9}},
      {"stuffed FF", {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9}, 1, false, {{0x12, 0xFF, 0x34}}, {0xD9}},
      {"FF FF 00 is one FF",
       {0x12, 0xFF, 0xFF, 0x00, 0x34, 0xFF, 0xD9},
       1,
       false,
       {{0x12, 0xFF, 0x34}},
       {0xD9}},
      {"fill bytes before a marker", {0x12, 0xFF, 0xFF, 0xFF, 0xD9}, 1, false, {{0x12}}, {0xD9}},
      {"end of the file", {0x12, 0x34}, 1, false, {{0x12, 0x34}}, {0}},
      {"FF at the end of the file", {0x12, 0xFF, 0xFF}, 1, false, {{0x12}}, {0}},
      {"RST ends the data without restarts", {0x01, 0xFF, 0xD0, 0x02}, 1, false, {{0x01}}, {0xD0}},
      {"restart intervals",
       {0x01, 0xFF, 0xD0, 0x02, 0xFF, 0xD1, 0x03, 0xFF, 0xD9},
       3,
       true,
       {{0x01}, {0x02}, {0x03}},
       {0xD0, 0xD1, 0xD9}},
      {"no more intervals than asked",
       {0x01, 0xFF, 0xD0, 0x02, 0xFF, 0xD1, 0x03},
       2,
       true,
       {{0x01}, {0x02}},
       {0xD0, 0xD1}},
      {"another marker ends them all",
       {0x01, 0xFF, 0xC4, 0x02, 0xFF, 0xD0},
       3,
       true,
       {{0x01}},
       {0xC4}},
      {"empty interval", {0xFF, 0xD0, 0x02, 0xFF, 0xD9}, 2, true, {{}, {0x02}}, {0xD0, 0xD9}},
  };
  for (const SegmentsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EntropyData data;
    ASSERT_TRUE(data.Load(c.data, c.intervals, c.restarts));
    // The loop indexes by the expected size, so a shorter result must stop the test here.
    ASSERT_EQ(data.Segments().size(), c.segments.size());
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      const EntropyData::Segment& s = data.Segments()[i];
      EXPECT_EQ(Bytes(data.Bytes() + s.begin, data.Bytes() + s.end), c.segments[i]);
      EXPECT_EQ(s.marker, c.markers[i]);
    }
    // Zeros follow the data for the cursor's loads past its end.
    const std::size_t end = data.Segments().back().end;
    EXPECT_EQ(Bytes(data.Bytes() + end, data.Bytes() + end + kPaddingBytes),
              Bytes(kPaddingBytes, 0));
  }
}

TEST(JpegDcBitsTest, CursorTakesBitsInOrderAndCountsThem) {
  EntropyData data;
  ASSERT_TRUE(
      data.Load(Bytes{0xA5, 0x5A, 0xFF, 0x00, 0x81, 0x7E, 0xC3, 0x3C, 0x99, 0x66, 0xF0}, 1, false));
  const std::uint8_t* begin = data.Bytes();
  BitCursor cursor{0, 0, begin};
  // Without the stuffed 00 the data is A5 5A FF 81 7E C3 3C 99 66 F0, 80 bits. The takes add up to
  // 65, more than a 64-bit word holds, so later refills have to bring in new bytes. The last take
  // joins 99 to the top bit of 66: 1 0011 0010 is 0x132.
  const std::pair<unsigned, unsigned> takes[] = {{4, 0xA},    {8, 0x55},    {12, 0xAFF}, {1, 1},
                                                 {15, 0x17E}, {16, 0xC33C}, {9, 0x132}};
  std::int64_t taken = 0;
  for (const auto& [n, value] : takes) {
    // Refill comes before each take, since it is what guarantees kMinBits; Take can then be asked
    // for up to 16 bits here.
    cursor.Refill();
    EXPECT_GE(cursor.count, BitCursor::kMinBits);
    EXPECT_EQ(cursor.Take(n), value);
    taken += n;
    EXPECT_EQ(cursor.Taken(begin), taken);
  }
}

// libjpeg's 2x2 transform of a block with nothing but its DC gives its 1x1 transform's
// sample; values out of the SIMD version's range are refused.
TEST(JpegDcPixelsTest, FlatTwoByTwoBlocksEqualTheirOneByOneSample) {
  QuantTable quant{};
  for (const std::uint16_t q : {1, 2, 7, 16}) {
    quant[0] = q;
    // Division truncates toward zero, so the product stays within -1024 to 1023: for q = 7, dc
    // runs from -146 to 146 and the product from -1022 to 1022.
    for (int dc = -1024 / q; dc <= 1023 / q; ++dc) {
      TwoByTwo transform;
      transform.Start(static_cast<std::int16_t>(dc), quant);
      // Four different starting values, so a sample that Finish leaves unwritten cannot pass for a
      // flat block.
      std::uint8_t out[4] = {1, 2, 3, 4};
      ASSERT_TRUE(transform.Finish(out, 2));
      const std::uint8_t sample = InverseDct1x1(static_cast<std::int16_t>(dc), q);
      ASSERT_EQ(Bytes(out, out + 4), Bytes(4, sample)) << dc << " x " << q;
    }
  }
  quant[0] = 255;
  TwoByTwo transform;
  // 2047 * 255 = 521985, far beyond the products tried above; Finish reports it by returning
  // false.
  transform.Start(2047, quant);
  std::uint8_t out[4] = {};
  EXPECT_FALSE(transform.Finish(out, 2));
}

}  // namespace
}  // namespace glanoir::jpegdc
