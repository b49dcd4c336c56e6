/*
 * Checks that scoring prepared signatures gives the very bits of TBmp::Correlate, pair by pair and
 * in batches. Samples builds one fixed list of 64 signatures, good and unusable, and the tests
 * prepare them and compare them with each other. Expected supplies the reference score, with -400
 * for a pair in which either side is not 300 bytes long. The remaining tests cover which
 * signatures can be prepared, the uniform flag, and how many scores a batch writes.
 */
#include "similarity/preparedsignature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "signature_samples.h"

namespace glanoir {
namespace {

using signaturetest::Channel;
using signaturetest::ConstantChannel;
using signaturetest::ImagePath;
using signaturetest::Inverted;
using signaturetest::MakeSignature;
using signaturetest::RandomChannel;
using signaturetest::WithCoefficient;

// Stricter than ==: it tells 0.0 from -0.0, and it accepts two nan values when their bits are the
// same.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a prepared pair must score: Correlate's score for whole signatures; nothing for a
// signature of another size, which Correlate would still score over its pixels.
double Expected(const TBmp& a, const TBmp& b, double threshold) {
  if (a.Size() != TBmp::kBytes || b.Size() != TBmp::kBytes) return -400.0;
  return a.Correlate(b, nullptr, threshold);
}

// Pictures alike to every degree, constant channels, uniform pictures, copies, real files,
// and signatures that cannot be prepared, spread so that they fall in every lane.
std::vector<TBmp> Samples() {
  std::mt19937 random(31);
  std::vector<TBmp> samples;
  const Channel blue = RandomChannel(random);
  const Channel green = RandomChannel(random);
  const Channel red = RandomChannel(random);
  samples.push_back(MakeSignature(blue, green, red));
  // A second copy of the first signature, so that a perfect match also occurs between two
  // different entries.
  samples.push_back(MakeSignature(blue, green, red));
  // The empty signature stands at index 2; ManyStopsAtTheShorterSpan relies on that place.
  samples.push_back(TBmp());
  for (const double r : {0.3, 0.6, 0.7, 0.8, 0.9, 0.95, 0.99}) {
    samples.push_back(MakeSignature(WithCoefficient(blue, RandomChannel(random), r),
                                    WithCoefficient(green, RandomChannel(random), r),
                                    WithCoefficient(red, RandomChannel(random), r)));
  }
  samples.push_back(MakeSignature(Inverted(blue), green, Inverted(red)));
  samples.push_back(MakeSignature(ConstantChannel(7), green, red));
  samples.push_back(MakeSignature(blue, ConstantChannel(255), red));
  samples.push_back(MakeSignature(ConstantChannel(0), ConstantChannel(0), ConstantChannel(0)));
  samples.push_back(
      MakeSignature(ConstantChannel(255), ConstantChannel(255), ConstantChannel(255)));
  for (int k = 0; k < 40; ++k) {
    // True for k = 5, 18 and 31. Each adds a signature of 150 bytes, or 50 pixels, which cannot be
    // prepared, and shifts the entries after it by one place.
    if (k % 13 == 5) {
      TBmp cut;
      cut.Assign(samples[0].Bytes().first(150));
      samples.push_back(cut);
    }
    samples.push_back(
        MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random)));
  }
  for (const char* file :
       {"jpeg/testorig.jpg", "jpeg/rgb.jpg", "gif/treescap.gif", "bmp/g/rgb24.bmp",
        "jpeg/peacock.default.jpeg", "jpeg/peacock.grayscale.jpeg"}) {
    samples.push_back(NewSignature(ImagePath(file), 10, 10));
  }
  return samples;
}

// Every kernel gives, for every pair and threshold, the bits of TBmp::Correlate, wherever
// the pair falls in a batch.
TEST(PreparedSignatureTest, ScoresAreThoseOfCorrelate) {
  const std::vector<TBmp> samples = Samples();
  std::vector<PreparedSignature> prepared(samples.begin(), samples.end());
  std::vector<CorrelationKernel> kernels;
  for (const CorrelationKernel kernel :
       {CorrelationKernel::kPortable, CorrelationKernel::kSse2, CorrelationKernel::kAvx2}) {
    // A kernel needs instructions that the processor may not have, so the unavailable ones are
    // left out instead of being run.
    if (CorrelationKernelAvailable(kernel)) kernels.push_back(kernel);
  }
  EXPECT_TRUE(CorrelationKernelAvailable(BestCorrelationKernel()));
  const std::span<const PreparedSignature> all(prepared);
  std::vector<double> scores(prepared.size());
  for (const double threshold : {0.0, 0.5, 0.7, 0.9, 0.99, 1.0}) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (const CorrelationKernel kernel : kernels) {
        // Starting 0 to 3 entries in moves each later signature through the places of a group of
        // four. It also makes batches of 64, 63, 62 and 61, so the leftover after the last full
        // group takes every length from 0 to 3.
        for (std::size_t first = 0; first < 4; ++first) {
          SCOPED_TRACE(::testing::Message()
                       << "threshold " << threshold << " signature " << i << " kernel "
                       << static_cast<int>(kernel) << " from " << first);
          CorrelateMany(kernel, prepared[i], all.subspan(first), threshold, scores);
          for (std::size_t j = first; j < samples.size(); ++j) {
            const double expected = Expected(samples[i], samples[j], threshold);
            // The batch began at first, so the score of sample j stands at j - first. The entries
            // past the end of a shorter batch are stale and are not looked at.
            ASSERT_TRUE(SameBits(scores[j - first], expected))
                << j << ": " << scores[j - first] << " " << expected;
          }
        }
      }
      for (std::size_t j = 0; j < samples.size(); ++j) {
        // CorrelatePrepared takes no kernel, so it is checked outside the kernel loop.
        EXPECT_TRUE(SameBits(CorrelatePrepared(prepared[i], prepared[j], threshold),
                             Expected(samples[i], samples[j], threshold)));
      }
    }
  }
}

TEST(PreparedSignatureTest, OnlyWholeSignaturesArePrepared) {
  const TBmp picture = NewSignature(ImagePath("jpeg/testorig.jpg"), 10, 10);
  TBmp cut;
  cut.Assign(picture.Bytes().first(297));
  TBmp longer = picture;
  std::vector<std::uint8_t> bytes(picture.Bytes().begin(), picture.Bytes().end());
  bytes.push_back(0);
  longer.Assign(bytes);
  const PreparedSignature good(picture);
  // Without this, the -400 scores below could come from this side instead of from the bad one.
  ASSERT_TRUE(good.Valid());
  struct Case {
    const char* name;
    PreparedSignature prepared;
  };
  // The sizes tried are 0, 297, 301 and 192 bytes (8 x 8 x 3), on both sides of the 300 that can
  // be prepared.
  const Case cases[] = {
      {"default", PreparedSignature()},
      {"empty", PreparedSignature(TBmp())},
      {"short", PreparedSignature(cut)},
      {"long", PreparedSignature(longer)},
      {"another side", PreparedSignature(NewSignature(ImagePath("jpeg/testorig.jpg"), 8, 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.prepared.Valid());
    EXPECT_EQ(CorrelatePrepared(c.prepared, good, 0.9), -400.0);
    EXPECT_EQ(CorrelatePrepared(good, c.prepared, 0.9), -400.0);
  }
}

TEST(PreparedSignatureTest, KnowsUniformSignatures) {
  for (const TBmp& signature : Samples()) {
    // The list holds empty and cut signatures too: TBmp calls neither uniform, and their
    // unprepared forms must say the same.
    EXPECT_EQ(PreparedSignature(signature).IsUniform(), signature.IsUniform());
  }
  // A missing file still gives a full signature of one colour, so it can be prepared and is known
  // as uniform.
  EXPECT_TRUE(PreparedSignature(NewSignature("/no/such/file.jpg", 10, 10)).IsUniform());
}

// Only as many scores as there are signatures and room for are written.
TEST(PreparedSignatureTest, ManyStopsAtTheShorterSpan) {
  const std::vector<TBmp> samples = Samples();
  const std::vector<PreparedSignature> prepared(samples.begin(), samples.end());
  const std::span<const PreparedSignature> all(prepared);
  struct Case {
    std::size_t others;
    std::size_t room;
    std::size_t written;
  };
  // In turn: less room than signatures, fewer signatures than room, no signatures, and no room.
  const Case cases[] = {{prepared.size(), 3, 3}, {2, 5, 2}, {0, 5, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.others << " signatures, room for " << c.room);
    // 42 marks an untouched place, as no score can be above 1.
    std::vector<double> scores(5, 42.0);
    // Signature 2 is the empty one, so each score written is -400 and surely differs from the
    // mark.
    CorrelateMany(prepared[2], all.first(c.others), 0.5, std::span<double>(scores).first(c.room));
    for (std::size_t i = 0; i < scores.size(); ++i) {
      EXPECT_EQ(scores[i] != 42.0, i < c.written) << i;
    }
  }
}

}  // namespace
}  // namespace glanoir
