// The DC-only scan against libjpeg: wherever the scan takes a file, DecodeJpeg must give what
// libjpeg gives, byte for byte; whatever the scan leaves (or must leave) goes to libjpeg.
#include "platform/jpegdc.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "picture_fixtures.h"
#include "platform/jpegcodec.h"

namespace glanoir {
namespace {

using picturetest::ReadImage;
using Bytes = std::vector<std::uint8_t>;

// --- Files written with libjpeg's compressor, in the settings a test asks for.

struct Sampling {
  // Horizontal and vertical sampling factors of one component, as libjpeg defines them: blocks per
  // MCU in each direction when the scan is interleaved.
  int h = 1;
  int v = 1;
};

struct WriteSettings {
  int width = 48;
  int height = 40;
  int components = 3;  // 1: grey
  // In the order Y, Cb, Cr (or R, G, B); a grey file uses the first entry alone.
  std::array<Sampling, 3> sampling = {{{2, 2}, {1, 1}, {1, 1}}};
  int quality = 75;
  // Zero writes no restart markers.
  unsigned restart_interval = 0;  // MCUs
  bool optimize = false;
  bool store_rgb = false;  // RGB in the file (Adobe marker) rather than YCbCr
  // Has no effect on grey files, because Compress looks at the component count first.
  bool input_ycc = false;  // the samples are YCbCr already
};

// Soft shading with grain, so that blocks carry AC coefficients.
Bytes GrainySamples(int width, int height, int components) {
  // The cast comes first so that the whole product is computed in size_t rather than int.
  Bytes samples(static_cast<std::size_t>(width) * height * components);
  std::uint32_t state = 12345;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c, ++i) {
        // A small generator that relies on unsigned wraparound. Its fixed seed gives the same
        // samples on each run, so a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        // The top five bits, 0 to 31, become a grain of -16 to 15.
        const int grain = static_cast<int>(state >> 27) - 16;
        // A slope that differs for each component and wraps at 256: x = 10, y = 2, c = 1 gives 40
        // + 8 + 70 = 118. No factor is negative for c up to 2, so the remainder is not either.
        const int shade = (x * (3 + c) + y * (5 - c) + c * 70) % 256;
        samples[i] = static_cast<std::uint8_t>(std::clamp(shade + grain, 0, 255));
      }
    }
  }
  return samples;
}

// The libjpeg struct must stay the first member: the error callback gets a pointer to it and casts
// that back to the whole object.
struct WriterError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. The library does not
// expect this function to return, so it jumps back to the setjmp in Compress.
void OnWriterError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<WriterError*>(info->err)->jump, 1);
}

// Owns the compressor state and the output buffer. It lives outside the frame of Compress, so its
// destructor still releases both after a longjmp, and its contents stay valid where changed locals
// might not.
struct Compressor {
  jpeg_compress_struct info{};
  WriterError error{};
  unsigned char* data = nullptr;
  unsigned long size = 0;
  bool created = false;
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (created) jpeg_destroy_compress(&info);
    // The memory destination allocates its buffer with malloc and leaves it to the caller;
    // destroying the compressor does not release it. A pointer that is still null is fine for
    // free.
    std::free(data);
  }
};

// Keeps only plain values on its frame, so that libjpeg's longjmp skips no destructor.
bool Compress(Compressor* c, const WriteSettings* s, const std::uint8_t* samples) {
  // The error handler has to be in place before jpeg_create_compress, which can already report an
  // error.
  c->info.err = jpeg_std_error(&c->error.pub);
  c->error.pub.error_exit = OnWriterError;
  // Returns 0 on the direct call and 1 when the error callback jumps here; cleanup is left to the
  // Compressor's destructor.
  if (setjmp(c->error.jump)) return false;
  // Set before the call, so that a creation that fails halfway is still destroyed. The struct
  // starts zeroed, which lets the destroy call cope with a memory manager that was never made.
  c->created = true;
  jpeg_create_compress(&c->info);
  jpeg_mem_dest(&c->info, &c->data, &c->size);
  c->info.image_width = static_cast<JDIMENSION>(s->width);
  c->info.image_height = static_cast<JDIMENSION>(s->height);
  c->info.input_components = s->components;
  // Must be known before jpeg_set_defaults, which derives the file's colour space and components
  // from it.
  c->info.in_color_space =
      s->components == 1 ? JCS_GRAYSCALE : (s->input_ycc ? JCS_YCbCr : JCS_RGB);
  jpeg_set_defaults(&c->info);
  // Comes before the loop over the components, because choosing a colour space resets their
  // sampling factors.
  if (s->store_rgb) jpeg_set_colorspace(&c->info, JCS_RGB);
  // TRUE caps the quantiser values at 255, as baseline files require; this matters at low quality.
  jpeg_set_quality(&c->info, s->quality, TRUE);
  for (int i = 0; i < s->components; ++i) {
    c->info.comp_info[i].h_samp_factor = s->sampling[i].h;
    c->info.comp_info[i].v_samp_factor = s->sampling[i].v;
  }
  c->info.restart_interval = s->restart_interval;
  c->info.optimize_coding = s->optimize ? TRUE : FALSE;
  jpeg_start_compress(&c->info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(s->width) * s->components;
  while (c->info.next_scanline < c->info.image_height) {
    // The API wants a pointer to non-const samples although the compressor does not write to them.
    // The library advances next_scanline itself, which is what ends the loop.
    JSAMPROW row = const_cast<std::uint8_t*>(samples + stride * c->info.next_scanline);
    jpeg_write_scanlines(&c->info, &row, 1);
  }
  jpeg_finish_compress(&c->info);
  return true;
}

// An empty result means that libjpeg refused the settings; callers assert on that before using the
// bytes.
Bytes Write(const WriteSettings& settings, const Bytes& samples) {
  auto compressor = std::make_unique<Compressor>();
  if (!Compress(compressor.get(), &settings, samples.data())) return {};
  // The bytes are copied before the compressor is destroyed and its buffer freed.
  return Bytes(compressor->data, compressor->data + compressor->size);
}

Bytes Write(const WriteSettings& settings) {
  return Write(settings, GrainySamples(settings.width, settings.height, settings.components));
}

// --- The comparison every test makes.

DecodeOptions EighthScale() {
  DecodeOptions options;
  options.min_width = options.min_height = 1;  // the smallest scale, 1/8, always
  return options;
}

// Compares the error text as well, so a file that neither side can read must be refused with the
// same words.
void ExpectSame(const DecodeResult& a, const DecodeResult& b) {
  EXPECT_EQ(a.picture, b.picture);
  EXPECT_EQ(a.partial, b.partial);
  EXPECT_EQ(a.error, b.error);
}

// Whether the DC-only scan took the file; in any case DecodeJpeg must equal libjpeg, and the
// scan's own result too when it took the file.
bool MatchesLibjpeg(const Bytes& bytes, const DecodeOptions& options = EighthScale()) {
  // The library's own result serves as the reference for both comparisons below.
  const DecodeResult library = DecodeJpegWithLibjpeg(bytes, options);
  const std::optional<DecodeResult> scan = DecodeJpegByDcScan(bytes, options);
  {
    SCOPED_TRACE("DecodeJpeg");
    ExpectSame(DecodeJpeg(bytes, options), library);
  }
  // False means that the scan left the file alone, not that something differed: differences are
  // reported by the EXPECT checks. Callers compare the return value with the path they expect for
  // the file.
  if (!scan) return false;
  SCOPED_TRACE("the DC scan alone");
  // The scan may not accept a file that libjpeg cannot decode at all.
  EXPECT_TRUE(library) << library.error;
  ExpectSame(*scan, library);
  return true;
}

struct FixtureCase {
  const char* file;
  bool taken;
};

// Baseline files of every sampling the fixtures have (4:2:0, 4:2:2, 1x3, 4x1/2x1/2x2), grey,
// RGB, restarts, 16-bit quantisers, odd segment orders and extra data after the picture are
// taken; progressive, arithmetic, CMYK/YCCK, multi-scan, missing Huffman tables, truncated
// data, junk that libjpeg warns about and unreadable files are left to libjpeg.
TEST(JpegDcTest, FixturesMatchLibjpeg) {
  const FixtureCase cases[] = {
      {"testorig.jpg", true},
      {"peacock.default.jpeg", true},
      {"hippopotamus.jpeg", true},
      {"jpg-size-1x1.jpg", true},
      {"peacock.grayscale.jpeg", true},
      {"grayscale_16x24_sampling2x2.jpg", true},
      {"peacock.s2x1-422.jpeg", true},
      {"peacock.s1x3.jpeg", true},
      {"peacock.s-very-weird.jpeg", true},
      {"restarts.jpg", true},
      {"16bit-qtables.jpg", true},
      {"rgb.jpg", true},
      {"hippopotamus-sof-dht-swap.jpeg", true},
      {"hippopotamus-bad-comment-length.jpeg", true},
      {"extraneous-data.jpg", true},
      {"peacock.progressive.jpeg", false},
      {"non-interleaved-mcu.jpg", false},
      {"testimgari.jpg", false},
      {"jpg-cmyk-1.jpg", false},
      {"pil_sample_cmyk.jpg", false},
      {"mjpeg.jpg", false},
      {"junk_jpeg_header.jpg", false},
      {"peacock.default.truncated.jpeg", false},
      {"peacock.progressive.truncated.jpeg", false},
      {"monkey12.jpg", false},
      {"missing-sof.jpg", false},
      {"missing-sos.jpg", false},
      {"empty.jpg", false},
      {"null_height.jpg", false},
      {"max_size.jpg", false},
      {"derive-huffman-codes-overflow.jpg", false},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadImage("jpeg/" + std::string(c.file));
    // At the 1/8 scale, the result also tells whether the fast path was used. Without this check,
    // a scan that declined every file would still pass the comparison.
    EXPECT_EQ(MatchesLibjpeg(bytes), c.taken);
    // Other scales are never the scan's.
    EXPECT_FALSE(MatchesLibjpeg(bytes, DecodeOptions{}));
  }
}

struct WrittenCase {
  const char* name;
  WriteSettings settings;
};

WriteSettings With(int width, int height, std::array<Sampling, 3> sampling) {
  WriteSettings s;
  s.width = width;
  s.height = height;
  s.sampling = sampling;
  return s;
}

WriteSettings Grey(int width, int height, Sampling sampling = {1, 1}) {
  WriteSettings s;
  s.width = width;
  s.height = height;
  s.components = 1;
  // The last two entries merely fill the array, since Compress reads as many as there are
  // components.
  s.sampling = {{sampling, {1, 1}, {1, 1}}};
  return s;
}

// Works on its own copy and returns it, so that a preset can be varied inside the initialiser of a
// table.
template <typename Change>
WriteSettings Changed(WriteSettings s, Change change) {
  change(s);
  return s;
}

constexpr std::array<Sampling, 3> k444 = {{{1, 1}, {1, 1}, {1, 1}}};
constexpr std::array<Sampling, 3> k422 = {{{2, 1}, {1, 1}, {1, 1}}};
// One MCU covers 16 x 16 pixels and holds 4 + 1 + 1 = 6 blocks.
constexpr std::array<Sampling, 3> k420 = {{{2, 2}, {1, 1}, {1, 1}}};
constexpr std::array<Sampling, 3> k440 = {{{1, 2}, {1, 1}, {1, 1}}};
constexpr std::array<Sampling, 3> k411 = {{{4, 1}, {1, 1}, {1, 1}}};

TEST(JpegDcTest, WrittenFilesMatchLibjpeg) {
  // Luma 4x2 makes 4 x 2 + 1 + 1 = 10 blocks, the most an interleaved MCU may have. Odd sizes
  // leave MCUs partly outside the picture: 17 x 33 at 4:2:0 takes 2 x 3 MCUs of 16 x 16, with a
  // single pixel column and a single row reaching into the last ones.
  const WrittenCase cases[] = {
      {"4:4:4", With(64, 48, k444)},
      {"4:2:2", With(64, 48, k422)},
      {"4:2:0", With(64, 48, k420)},
      {"4:4:0", With(64, 48, k440)},
      {"4:1:1", With(64, 48, k411)},
      {"luma 4x2, ten blocks an MCU", With(70, 50, {{{4, 2}, {1, 1}, {1, 1}}})},
      {"luma 2x4", With(50, 70, {{{2, 4}, {1, 1}, {1, 1}}})},
      {"chroma denser than luma", With(40, 40, {{{1, 1}, {2, 2}, {2, 2}}})},
      {"Cb and Cr sampled differently", With(41, 39, {{{2, 2}, {1, 1}, {2, 1}}})},
      {"1x1", With(1, 1, k420)},
      {"9x7", With(9, 7, k420)},
      {"17x33", With(17, 33, k420)},
      {"17x33 4:2:2", With(17, 33, k422)},
      {"200x3 4:1:1", With(200, 3, k411)},
      {"3x200 4:4:0", With(3, 200, k440)},
      {"grey", Grey(33, 17)},
      {"grey 1x1", Grey(1, 1)},
      {"grey sampled 2x2", Grey(30, 22, {2, 2})},
      {"grey, restart every MCU", Changed(Grey(40, 24), [](auto& s) { s.restart_interval = 1; })},
      {"restart every MCU", Changed(With(40, 40, k420), [](auto& s) { s.restart_interval = 1; })},
      {"restart every 7 MCUs",
       Changed(With(90, 60, k420), [](auto& s) { s.restart_interval = 7; })},
      {"restart every 3 MCUs, 4:2:2",
       Changed(With(90, 60, k422), [](auto& s) { s.restart_interval = 3; })},
      {"optimised tables", Changed(With(64, 48, k420), [](auto& s) { s.optimize = true; })},
      {"optimised grey", Changed(Grey(64, 48), [](auto& s) { s.optimize = true; })},
      {"quality 10", Changed(With(64, 48, k420), [](auto& s) { s.quality = 10; })},
      {"quality 100", Changed(With(64, 48, k420), [](auto& s) { s.quality = 100; })},
      {"quality 100, 4:4:4", Changed(With(64, 48, k444), [](auto& s) { s.quality = 100; })},
      {"quality 100 optimised with restarts", Changed(With(96, 64, k420),
                                                      [](auto& s) {
                                                        // At quality 100 the quantisers are 1, so more and
                                                        // larger coefficients survive than at the default;
                                                        // own Huffman tables and restarts are added to that
                                                        // in one file.
                                                        s.quality = 100;
                                                        s.optimize = true;
                                                        s.restart_interval = 5;
                                                      })},
      {"RGB in the file", Changed(With(64, 48, k444), [](auto& s) { s.store_rgb = true; })},
      {"RGB subsampled", Changed(With(64, 48, k420), [](auto& s) { s.store_rgb = true; })},
      {"a photograph's size", With(1152, 864, k420)},
  };
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Write(c.settings);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(MatchesLibjpeg(bytes));
  }
}

// Flat 8x8 blocks at quality 100 carry their colour exactly; 256 x 256 blocks give every Y,
// every Cb and every Cr, in 65536 combinations, to the colour conversion.
TEST(JpegDcTest, EveryLevelOfEachChannelMatchesLibjpeg) {
  constexpr int kBlocks = 256;
  constexpr int kSide = kBlocks * 8;
  WriteSettings s = With(kSide, kSide, k444);
  // With quantisers of 1, the DC value of a flat block, 8 x (level - 128), is stored without
  // rounding.
  s.quality = 100;
  // The samples go into the file as they are; a conversion from RGB would not reach each
  // combination.
  s.input_ycc = true;
  Bytes samples(static_cast<std::size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      std::uint8_t* p = &samples[(static_cast<std::size_t>(y) * kSide + x) * 3];
      const int bx = x / 8;
      const int by = y / 8;
      p[0] = static_cast<std::uint8_t>(bx);
      p[1] = static_cast<std::uint8_t>(by);
      // Keeps the low eight bits: block column 3, row 2 gives 111 + 202 = 313, stored as 57. As 37
      // is odd, the 256 columns of one row give 256 different Cr values.
      p[2] = static_cast<std::uint8_t>(bx * 37 + by * 101);
    }
  }
  const Bytes bytes = Write(s, samples);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(MatchesLibjpeg(bytes));
}

// --- Damaged files: the scan must leave every one that libjpeg reads with a warning (or
// not at all), and anything it does take must still come out as libjpeg has it.

std::size_t Find(const Bytes& bytes, std::initializer_list<std::uint8_t> pattern,
                 std::size_t from = 0) {
  const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                              pattern.begin(), pattern.end());
  // Yields bytes.size() when the pattern is absent, so a caller that uses the result as an index
  // must know that it is there.
  return static_cast<std::size_t>(at - bytes.begin());
}

// Where the entropy-coded data starts: after the SOS segment.
std::size_t ScanStart(const Bytes& bytes) {
  const std::size_t sos = Find(bytes, {0xFF, 0xDA});
  // The big-endian length counts its own two bytes but not the marker. For three components it is
  // 12, so the data starts 14 bytes after the marker.
  return sos + 2 + (bytes[sos + 2] << 8 | bytes[sos + 3]);
}

struct DamageCase {
  const char* name;
  // A plain function pointer, which lambdas convert to only if they capture nothing. It takes the
  // file by value, so the originals stay intact for the next case.
  Bytes (*damage)(Bytes);
  std::optional<bool> taken;  // nothing: either way
  bool needs_restarts = false;
};

Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

TEST(JpegDcTest, DamagedFilesGoToLibjpeg) {
  WriteSettings settings = With(96, 64, k420);
  // 96 x 64 at 4:2:0 is 6 x 4 = 24 MCUs, so there are 12 intervals with 11 markers between them,
  // enough for the cases that look for the first two.
  settings.restart_interval = 2;
  static const Bytes kRestarts = Write(settings);
  settings.restart_interval = 0;
  static const Bytes kPlain = Write(settings);
  ASSERT_FALSE(kRestarts.empty() || kPlain.empty());
  const DamageCase cases[] = {
      {"the file itself", [](Bytes b) { return b; }, true},
      {"cut in the middle of the scan",
       [](Bytes b) { return Cut(b, ScanStart(b) + (b.size() - ScanStart(b)) / 2); }, false},
      {"cut one byte into the scan", [](Bytes b) { return Cut(b, ScanStart(b) + 1); }, false},
      {"no EOI: the data runs into the end of the file",
       [](Bytes b) { return Cut(b, b.size() - 2); }, false},
      {"FF at the very end", [](Bytes b) { return Cut(b, b.size() - 1); }, false},
      {"the last byte of data lost before EOI",
       [](Bytes b) {
         // The last two bytes are the EOI marker, so the third from the end is the final byte of
         // data.
         b.erase(b.end() - 3);
         return b;
       },
       false},
      {"the last byte of an interval lost",
       [](Bytes b) {
         // FF D1 is the second restart marker, so the byte before it closes the second interval.
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(Find(b, {0xFF, 0xD1}, ScanStart(b)) - 1));
         return b;
       },
       false, true},
      {"restart markers out of order",
       [](Bytes b) {
         // Restart markers count from D0 to D7 in turn, so D3 in the first place breaks the
         // sequence.
         b[Find(b, {0xFF, 0xD0}, ScanStart(b)) + 1] = 0xD3;
         return b;
       },
       false, true},
      {"a byte before a restart marker",
       [](Bytes b) {
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(Find(b, {0xFF, 0xD1}, ScanStart(b))),
                  0x5A);
         return b;
       },
       false, true},
      {"EOI in the middle of the scan",
       [](Bytes b) {
         const auto middle =
             static_cast<std::ptrdiff_t>(ScanStart(b) + (b.size() - ScanStart(b)) / 2);
         b.insert(b.begin() + middle, {0xFF, 0xD9});
         return b;
       },
       false},
      {"no Huffman tables (libjpeg uses the standard ones)",
       [](Bytes b) {
         // Erasing moves everything behind it, so the table and the start of the scan are both
         // looked up afresh in each round. Once no table is left, Find returns the file size,
         // which is not below ScanStart, and the loop ends.
         for (std::size_t at = Find(b, {0xFF, 0xC4}); at < ScanStart(b);
              at = Find(b, {0xFF, 0xC4})) {
           const std::size_t length = b[at + 2] << 8 | b[at + 3];
           // The two marker bytes are added to the length, which does not count them: a segment of
           // length 31 loses 33 bytes.
           b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
         }
         return b;
       },
       false},
      {"spectral selection that is not sequential",
       [](Bytes b) {
         // The scan header ends with Ss, Se and a byte for successive approximation, so Se is two
         // bytes before the data. A sequential scan needs 63 there; this writes 62.
         b[ScanStart(b) - 2] = 0x3E;  // Se
         return b;
       },
       false},
      {"data after EOI",
       [](Bytes b) {
         b.insert(b.end(), {0x12, 0xFF, 0x00, 0xFF, 0xD8, 0x34});
         return b;
       },
       true},
      {"fill bytes before EOI",
       [](Bytes b) {
         // JPEG allows a marker to be preceded by extra FF bytes, so this file is still valid.
         b.insert(b.end() - 2, {0xFF, 0xFF, 0xFF});
         return b;
       },
       true},
      {"garbage in the data",
       [](Bytes b) {
         // Changes one byte in 37 and stops short of the EOI marker. Flipped bits may decode as a
         // different valid picture or as an error, so no particular path is required, just
         // agreement with libjpeg.
         for (std::size_t at = ScanStart(b) + 5; at + 4 < b.size(); at += 37) b[at] ^= 0x5A;
         return b;
       },
       std::nullopt},
      {"zeros for the data's second half",
       [](Bytes b) {
         // The bound leaves the two bytes of the EOI marker in place.
         for (std::size_t at = ScanStart(b) + (b.size() - ScanStart(b)) / 2; at + 2 < b.size();
              ++at) {
           b[at] = 0;
         }
         return b;
       },
       std::nullopt},
  };
  for (const Bytes* original : {&kRestarts, &kPlain}) {
    SCOPED_TRACE(original == &kRestarts ? "with restarts" : "without restarts");
    for (const DamageCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Without restart markers Find would return the file size, and the damage functions would
      // then reach past the end.
      if (c.needs_restarts && original == &kPlain) continue;
      const bool taken = MatchesLibjpeg(c.damage(*original));
      // Tests whether an expectation is present, not its value: a case that expects false still
      // gets checked.
      if (c.taken) {
        EXPECT_EQ(taken, *c.taken);
      }
    }
  }
}

// Truncations at every length: the scan must never take a file libjpeg reads only in part.
TEST(JpegDcTest, EveryTruncationGoesToLibjpeg) {
  WriteSettings settings = With(40, 24, k420);
  // 40 x 24 at 4:2:0 has 3 x 2 = 6 MCUs, so the cuts fall before, inside and after one restart
  // marker.
  settings.restart_interval = 3;
  const Bytes whole = Write(settings);
  ASSERT_FALSE(whole.empty());
  // Starts with an empty file and ends with the one that lacks just the two bytes of EOI.
  for (std::size_t size = 0; size + 2 <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(MatchesLibjpeg(cut));
  }
}

}  // namespace
}  // namespace glanoir
