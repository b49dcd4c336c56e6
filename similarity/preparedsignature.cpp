#include "similarity/preparedsignature.h"

#include <algorithm>

#include "similarity/correlation.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glanoir {
namespace {

constexpr double kPixelCount = PreparedSignature::kPixels;
constexpr int kBlocks = PreparedSignature::kPlaneBytes / 16;

// The score from the three sums of products, computed like TBmp::Correlate. `cross`
// gives the sum of products of a channel; it is called for green and red only when blue
// passes the rejection limit.
template <typename Cross>
double Score(const PreparedSignature& a, const PreparedSignature& b, double limit, Cross cross) {
  if (!a.Valid() || !b.Valid()) return kNoScore;
  const double blue = ChannelCoefficient(a.Sum(0), b.Sum(0), a.Residue(0), b.Residue(0),
                                         static_cast<double>(cross(0)), kPixelCount);
  if (!(blue > limit)) return FinalScore(blue);
  const double green = ChannelCoefficient(a.Sum(1), b.Sum(1), a.Residue(1), b.Residue(1),
                                          static_cast<double>(cross(1)), kPixelCount);
  const double red = ChannelCoefficient(a.Sum(2), b.Sum(2), a.Residue(2), b.Residue(2),
                                        static_cast<double>(cross(2)), kPixelCount);
  return FinalScore(ChannelMean(blue, green, red));
}

std::uint32_t CrossPortable(const std::uint8_t* p, const std::uint8_t* q) {
  std::uint32_t sum = 0;
  for (int i = 0; i < PreparedSignature::kPlaneBytes; ++i) sum += unsigned{p[i]} * q[i];
  return sum;
}

void ManyPortable(const PreparedSignature& a, std::span<const PreparedSignature> others,
                  double limit, double* scores) {
  for (const PreparedSignature& b : others) {
    *scores++ = Score(a, b, limit, [&](int c) { return CrossPortable(a.Plane(c), b.Plane(c)); });
  }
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

// Sums of products by 16-bit multiply-adds: a product is at most 255 x 255 and a plane
// sums 100 of them, far from the 32-bit limit.
std::uint32_t CrossSse2(const std::uint8_t* p, const std::uint8_t* q) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int k = 0; k < kBlocks; ++k) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(p) + k);
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(q) + k);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
}

void ManySse2(const PreparedSignature& a, std::span<const PreparedSignature> others, double limit,
              double* scores) {
  for (const PreparedSignature& b : others) {
    *scores++ = Score(a, b, limit, [&](int c) { return CrossSse2(a.Plane(c), b.Plane(c)); });
  }
}

// One image against many: its planes are widened to 16 bits once and stay in registers.
struct WidePlanes {
  __m256i blocks[3][kBlocks];
};

__attribute__((target("avx2"))) inline std::uint32_t CrossAvx2(const __m256i* wide,
                                                               const std::uint8_t* q) {
  __m256i sum = _mm256_setzero_si256();
  for (int k = 0; k < kBlocks; ++k) {
    const __m256i y =
        _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q) + k));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(wide[k], y));
  }
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
}

__attribute__((target("avx2"))) void ManyAvx2(const PreparedSignature& a,
                                              std::span<const PreparedSignature> others,
                                              double limit, double* scores) {
  WidePlanes wide;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kBlocks; ++k) {
      wide.blocks[c][k] =
          _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(a.Plane(c)) + k));
    }
  }
  for (const PreparedSignature& b : others) {
    *scores++ = Score(a, b, limit, [&](int c) { return CrossAvx2(wide.blocks[c], b.Plane(c)); });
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
  for (int c = 0; c < 3; ++c) {
    std::uint32_t sum = 0;
    std::uint32_t squares = 0;
    std::uint8_t* plane = planes_.data() + static_cast<std::size_t>(c) * kPlaneBytes;
    for (int i = 0; i < kPixels; ++i) {
      const std::uint8_t value = bytes[static_cast<std::size_t>(i) * 3 + c];
      plane[i] = value;
      sum += value;
      squares += unsigned{value} * value;
    }
    sums_[static_cast<std::size_t>(c)] = sum;
    residues_[static_cast<std::size_t>(c)] =
        ChannelResidue(static_cast<double>(sum), static_cast<double>(squares), kPixelCount);
  }
  valid_ = true;
  uniform_ = signature.IsUniform();
}

double CorrelatePrepared(const PreparedSignature& a, const PreparedSignature& b, double threshold) {
  double score = kNoScore;
  BestMany()(a, std::span<const PreparedSignature>(&b, 1), RejectionLimit(threshold), &score);
  return score;
}

void CorrelateMany(const PreparedSignature& a, std::span<const PreparedSignature> others,
                   double threshold, std::span<double> scores) {
  CorrelateMany(BestCorrelationKernel(), a, others, threshold, scores);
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
