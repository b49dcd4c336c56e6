#include "similarity/preparedsignature.h"

#include <algorithm>

#include "similarity/correlation.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glanoir {
namespace {

constexpr double kPixelCount = PreparedSignature::kPixels;

// The score from the sums of products, computed like TBmp::Correlate. `cross` gives the
// sum of products of a channel; green and red are asked for only when blue passes the
// limit. A form without signature has residues that are not numbers, hence kNoScore.
template <typename Cross>
double Score(const PreparedSignature& a, const PreparedSignature& b, double limit, Cross cross) {
  const double blue = ChannelCoefficient(a.Sum(0), b.Sum(0), a.Residue(0), b.Residue(0),
                                         static_cast<double>(cross(0)), kPixelCount);
  if (!(blue > limit)) return FinalScore(blue);
  const double green = ChannelCoefficient(a.Sum(1), b.Sum(1), a.Residue(1), b.Residue(1),
                                          static_cast<double>(cross(1)), kPixelCount);
  const double red = ChannelCoefficient(a.Sum(2), b.Sum(2), a.Residue(2), b.Residue(2),
                                        static_cast<double>(cross(2)), kPixelCount);
  return FinalScore(ChannelMean(blue, green, red));
}

// Signatures come from memory in an order the hardware does not foresee well (a few of
// the cache lines of each): they are fetched this many ahead, only their blue plane while
// pairs end on blue.
constexpr std::size_t kPrefetchAhead = 16;

// Each plane with its numbers is two cache lines.
inline void Prefetch(const PreparedSignature& b, bool colour) {
  for (int c = 0; c < (colour ? 3 : 1); ++c) {
    const std::uint8_t* lines = b.Plane(c);
    __builtin_prefetch(lines);
    __builtin_prefetch(lines + 64);
  }
}

// Scores others one by one with `cross`, the sum of products of two planes.
template <typename Cross>
void ManyOneByOne(const PreparedSignature& a, std::span<const PreparedSignature> others,
                  double limit, double* scores, Cross cross) {
  bool colour_wanted = true;
  for (std::size_t i = 0; i < others.size(); ++i) {
    const PreparedSignature& b = others[i];
    if (i + kPrefetchAhead < others.size()) Prefetch(others[i + kPrefetchAhead], colour_wanted);
    scores[i] = Score(a, b, limit, [&](int c) { return cross(a.Plane(c), b.Plane(c)); });
    colour_wanted = scores[i] > limit;
  }
}

std::uint32_t CrossPortable(const std::uint8_t* p, const std::uint8_t* q) {
  std::uint32_t sum = 0;
  for (int i = 0; i < PreparedSignature::kPlaneBytes; ++i) sum += unsigned{p[i]} * q[i];
  return sum;
}

void ManyPortable(const PreparedSignature& a, std::span<const PreparedSignature> others,
                  double limit, double* scores) {
  ManyOneByOne(a, others, limit, scores, CrossPortable);
}

bool HasAvx2() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

#if defined(__x86_64__)

constexpr int kBlocks = PreparedSignature::kPlaneBytes / 16;

// Sums of products by 16-bit multiply-adds: a product is at most 255 x 255 and a plane
// sums 100 of them, far from the 32-bit limit.
std::uint32_t CrossSse2(const std::uint8_t* p, const std::uint8_t* q) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int k = 0; k < kBlocks; ++k) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(p) + k);
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(q) + k);
    sum =
        _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)));
    sum =
        _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

void ManySse2(const PreparedSignature& a, std::span<const PreparedSignature> others, double limit,
              double* scores) {
  ManyOneByOne(a, others, limit, scores, CrossSse2);
}

// The AVX2 kernel scores four signatures at a time. Sums of products come from byte
// multiply-adds on the other signatures' planes as they lie in memory: the first image's
// values are split into nibbles (a = low + 16 high, both at most 15), which keeps every
// 16-bit partial sum below 2 x 255 x 15 x 4 = 30 600, exact. A plane is read as 128 bytes,
// the 112 of the plane and the channel's two numbers, which meet zero nibbles and add
// nothing. The coefficients then follow in 4-wide double arithmetic; division and square
// root are correctly rounded in both widths, so every lane gives the bits of one-pair code.

constexpr int kWideBlocks = 4;  // 32-byte blocks read per plane
static_assert(PreparedSignature::kPlaneBytes + 2 * sizeof(double) == kWideBlocks * 32);

struct NibblePlane {
  __m256i low[kWideBlocks];
  __m256i high[kWideBlocks];
};

__attribute__((target("avx2"))) NibblePlane MakeNibblePlane(const std::uint8_t* plane) {
  alignas(32) std::uint8_t low[kWideBlocks * 32] = {};
  alignas(32) std::uint8_t high[kWideBlocks * 32] = {};
  for (int i = 0; i < PreparedSignature::kPixels; ++i) {
    low[i] = plane[i] & 15;
    high[i] = plane[i] >> 4;
  }
  NibblePlane nibbles;
  for (int k = 0; k < kWideBlocks; ++k) {
    nibbles.low[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(low) + k);
    nibbles.high[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(high) + k);
  }
  return nibbles;
}

// Eight 32-bit partial sums of products of one plane.
__attribute__((target("avx2"))) inline __m256i CrossLanes(const NibblePlane& a,
                                                          const std::uint8_t* q) {
  __m256i low = _mm256_setzero_si256();
  __m256i high = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int k = 0; k < kWideBlocks; ++k) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q) + k);
    low = _mm256_add_epi16(low, _mm256_maddubs_epi16(y, a.low[k]));
    high = _mm256_add_epi16(high, _mm256_maddubs_epi16(y, a.high[k]));
  }
  return _mm256_add_epi32(_mm256_madd_epi16(low, _mm256_set1_epi16(1)),
                          _mm256_madd_epi16(high, _mm256_set1_epi16(16)));
}

__attribute__((target("avx2"))) inline std::uint32_t CrossAvx2(const NibblePlane& a,
                                                               const std::uint8_t* q) {
  const __m256i sum = CrossLanes(a, q);
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

// The sums of products of channel c of b[0] ... b[3], as four doubles.
__attribute__((target("avx2"))) inline __m256d Cross4(const NibblePlane& a,
                                                      const PreparedSignature* b, int c) {
  const __m256i s0 = CrossLanes(a, b[0].Plane(c));
  const __m256i s1 = CrossLanes(a, b[1].Plane(c));
  const __m256i s2 = CrossLanes(a, b[2].Plane(c));
  const __m256i s3 = CrossLanes(a, b[3].Plane(c));
  const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
  const __m128i sums =
      _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  return _mm256_cvtepi32_pd(sums);
}

// ChannelCoefficient, lane by lane.
__attribute__((target("avx2"))) inline __m256d Coefficient4(__m256d sum_a, __m256d residue_a,
                                                            const PreparedSignature* b, int c,
                                                            __m256d products) {
  const __m256d n = _mm256_set1_pd(kPixelCount);
  const __m256d sum_b = _mm256_set_pd(b[3].Sum(c), b[2].Sum(c), b[1].Sum(c), b[0].Sum(c));
  const __m256d residue_b =
      _mm256_set_pd(b[3].Residue(c), b[2].Residue(c), b[1].Residue(c), b[0].Residue(c));
  const __m256d numerator = _mm256_sub_pd(products, _mm256_div_pd(_mm256_mul_pd(sum_a, sum_b), n));
  const __m256d root = _mm256_sqrt_pd(_mm256_mul_pd(residue_a, residue_b));
  const __m256d zero = _mm256_setzero_pd();
  const __m256d constant =
      _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::quiet_NaN()),
                       _mm256_set1_pd(1.0), _mm256_cmp_pd(numerator, zero, _CMP_EQ_OQ));
  return _mm256_blendv_pd(_mm256_div_pd(numerator, root), constant,
                          _mm256_cmp_pd(root, zero, _CMP_EQ_OQ));
}

__attribute__((target("avx2"))) void ManyAvx2(const PreparedSignature& a,
                                              std::span<const PreparedSignature> others,
                                              double limit, double* scores) {
  NibblePlane wide[3];
  __m256d sum_a[3];
  __m256d residue_a[3];
  for (int c = 0; c < 3; ++c) {
    wide[c] = MakeNibblePlane(a.Plane(c));
    sum_a[c] = _mm256_set1_pd(a.Sum(c));
    residue_a[c] = _mm256_set1_pd(a.Residue(c));
  }
  const __m256d limit4 = _mm256_set1_pd(limit);
  const __m256d third = _mm256_set1_pd(1.0 / 3.0);
  const __m256d no_score = _mm256_set1_pd(kNoScore);
  const std::size_t count = others.size();
  bool colour_wanted = true;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const PreparedSignature* b = others.data() + i;
    if (i + kPrefetchAhead + 4 <= count) {
      for (int k = 0; k < 4; ++k) Prefetch(b[kPrefetchAhead + k], colour_wanted);
    }
    const __m256d blue = Coefficient4(sum_a[0], residue_a[0], b, 0, Cross4(wide[0], b, 0));
    const __m256d pass = _mm256_cmp_pd(blue, limit4, _CMP_GT_OQ);
    __m256d score = blue;
    colour_wanted = _mm256_movemask_pd(pass) != 0;
    if (colour_wanted) {
      const __m256d green = Coefficient4(sum_a[1], residue_a[1], b, 1, Cross4(wide[1], b, 1));
      const __m256d red = Coefficient4(sum_a[2], residue_a[2], b, 2, Cross4(wide[2], b, 2));
      const __m256d mean = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(red, green), blue), third);
      score = _mm256_blendv_pd(blue, mean, pass);
    }
    score = _mm256_blendv_pd(score, no_score, _mm256_cmp_pd(score, score, _CMP_UNORD_Q));
    _mm256_storeu_pd(scores + i, score);
  }
  for (; i < count; ++i) {
    const PreparedSignature& b = others[i];
    scores[i] = Score(a, b, limit, [&](int c) { return CrossAvx2(wide[c], b.Plane(c)); });
  }
}

#endif

using ManyFunction = void (*)(const PreparedSignature&, std::span<const PreparedSignature>, double,
                              double*);

ManyFunction ManyOf(CorrelationKernel kernel) {
  switch (kernel) {
#if defined(__x86_64__)
    case CorrelationKernel::kAvx2:
      return ManyAvx2;
    case CorrelationKernel::kSse2:
      return ManySse2;
#else
    case CorrelationKernel::kAvx2:
    case CorrelationKernel::kSse2:
#endif
    case CorrelationKernel::kPortable:
      break;
  }
  return ManyPortable;
}

ManyFunction BestMany() {
  static const ManyFunction best = ManyOf(BestCorrelationKernel());
  return best;
}

}  // namespace

PreparedSignature::PreparedSignature(const TBmp& signature) {
  if (signature.Size() != TBmp::kBytes) return;
  const std::span<const std::uint8_t> bytes = signature.Bytes();
  for (std::size_t c = 0; c < 3; ++c) {
    ChannelBlock& channel = channels_[c];
    std::uint32_t sum = 0;
    std::uint32_t squares = 0;
    for (std::size_t i = 0; i < kPixels; ++i) {
      const std::uint8_t value = bytes[i * 3 + c];
      channel.plane[i] = value;
      sum += value;
      squares += unsigned{value} * value;
    }
    channel.sum = sum;
    channel.residue =
        ChannelResidue(static_cast<double>(sum), static_cast<double>(squares), kPixelCount);
  }
  valid_ = true;
  uniform_ = signature.IsUniform();
}

double CorrelatePrepared(const PreparedSignature& a, const PreparedSignature& b, double threshold) {
  // One pair does not repay the set-up of the wide kernel.
#if defined(__x86_64__)
  const auto cross = CrossSse2;
#else
  const auto cross = CrossPortable;
#endif
  return Score(a, b, RejectionLimit(threshold),
               [&](int c) { return cross(a.Plane(c), b.Plane(c)); });
}

void CorrelateMany(const PreparedSignature& a, std::span<const PreparedSignature> others,
                   double threshold, std::span<double> scores) {
  const std::size_t count = std::min(others.size(), scores.size());
  BestMany()(a, others.first(count), RejectionLimit(threshold), scores.data());
}

void CorrelateMany(CorrelationKernel kernel, const PreparedSignature& a,
                   std::span<const PreparedSignature> others, double threshold,
                   std::span<double> scores) {
  if (!CorrelationKernelAvailable(kernel)) kernel = CorrelationKernel::kPortable;
  const std::size_t count = std::min(others.size(), scores.size());
  ManyOf(kernel)(a, others.first(count), RejectionLimit(threshold), scores.data());
}

bool CorrelationKernelAvailable(CorrelationKernel kernel) {
  switch (kernel) {
    case CorrelationKernel::kPortable:
      return true;
    case CorrelationKernel::kSse2:
#if defined(__x86_64__)
      return true;
#else
      return false;
#endif
    case CorrelationKernel::kAvx2: {
      static const bool available = HasAvx2();
      return available;
    }
  }
  return false;
}

CorrelationKernel BestCorrelationKernel() {
  if (CorrelationKernelAvailable(CorrelationKernel::kAvx2)) return CorrelationKernel::kAvx2;
  if (CorrelationKernelAvailable(CorrelationKernel::kSse2)) return CorrelationKernel::kSse2;
  return CorrelationKernel::kPortable;
}

}  // namespace glanoir
