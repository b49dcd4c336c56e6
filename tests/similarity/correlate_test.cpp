/*
 * Checks the score and the text that TBmp::Correlate gives for two signatures, against
 * coefficients worked out separately by Pearson. The score is the mean over blue, green and red,
 * unless blue alone shows that the pair cannot pass the threshold, in which case the blue
 * coefficient is returned. Tests that need the whole mean pass threshold 0, which turns that early
 * exit off. The others look at the edges: constant channels, missing pixels, pairs close to the
 * rejection bound, and the order of the two signatures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "signature_samples.h"
#include "similarity/bmp.h"

namespace glanoir {
namespace {

using signaturetest::Channel;
using signaturetest::ConstantChannel;
using signaturetest::Inverted;
using signaturetest::MakeSignature;
using signaturetest::Pearson;
using signaturetest::RandomChannel;
using signaturetest::WithCoefficient;

// One call's two results, so that a test can compare the number and its printed form together.
struct Scored {
  double score;
  std::string text;
};

Scored Correlate(const TBmp& a, const TBmp& b, double threshold) {
  Scored scored;
  scored.score = a.Correlate(b, &scored.text, threshold);
  return scored;
}

TEST(CorrelateTest, IdenticalSignaturesScoreExactlyOne) {
  std::mt19937 random(11);
  // At threshold 1.0 the blue bound 3x - 2 is 1.0 too, yet the text must still show all three
  // channels.
  for (const double threshold : {0.0, 0.5, 0.9, 1.0}) {
    for (int k = 0; k < 20; ++k) {
      SCOPED_TRACE(::testing::Message() << "threshold " << threshold << " sample " << k);
      const TBmp a =
          MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));
      const Scored scored = Correlate(a, a, threshold);
      // Compared exactly, not within a tolerance: rounding must not leave a signature at 0.9999
      // against itself.
      EXPECT_EQ(scored.score, 1.0);
      EXPECT_EQ(scored.text, "  1.00=  1.00+  1.00+  1.00");
    }
  }
}

// The score is the mean of three Pearson coefficients, computed here by deviations from
// the means; the text shows each of them.
TEST(CorrelateTest, ScoresTheMeanOfTheChannelCoefficients) {
  std::mt19937 random(12);
  for (int k = 0; k < 50; ++k) {
    SCOPED_TRACE(k);
    const Channel blue = RandomChannel(random);
    const Channel green = RandomChannel(random);
    const Channel red = RandomChannel(random);
    // The wanted blue coefficient climbs from 0.5 at k = 0 to 0.941 at k = 49, while the inverted
    // red stays at -1.
    const Channel other_blue = WithCoefficient(blue, RandomChannel(random), 0.5 + k * 0.009);
    const Channel other_green = RandomChannel(random);
    const Channel other_red = Inverted(red);
    const TBmp a = MakeSignature(blue, green, red);
    const TBmp b = MakeSignature(other_blue, other_green, other_red);
    // The coefficients are measured on the finished channels; the one asked of WithCoefficient is
    // not exact enough for the 1e-12 tolerance below.
    const double rb = Pearson(blue, other_blue);
    const double rg = Pearson(green, other_green);
    const double rr = Pearson(red, other_red);
    // Threshold 0 keeps the early exit out; at 0.9 a blue of 0.5 would end the computation before
    // green and red.
    const Scored scored = Correlate(a, b, 0);
    EXPECT_NEAR(scored.score, (rb + rg + rr) / 3, 1e-12);
    char expected[64];
    // Four fields of six columns and three signs make 27 characters, which the buffer holds with
    // room to spare.
    std::snprintf(expected, sizeof expected, "%6.2f=%6.2f+%6.2f+%6.2f", scored.score, rb, rg, rr);
    EXPECT_EQ(scored.text, expected);
  }
}

// A channel constant in either image counts 1.0, whatever the other image holds, so a
// uniform signature (a missing or undecodable file) scores 1.0 against anything.
TEST(CorrelateTest, ConstantChannelsCountOne) {
  std::mt19937 random(13);
  const Channel blue = RandomChannel(random);
  const Channel green = RandomChannel(random);
  const Channel red = RandomChannel(random);
  const TBmp picture = MakeSignature(blue, green, red);
  const TBmp uniform = MakeSignature(ConstantChannel(0), ConstantChannel(0), ConstantChannel(0));
  const TBmp grey = MakeSignature(ConstantChannel(128), ConstantChannel(128), ConstantChannel(128));
  const TBmp flat_blue = MakeSignature(ConstantChannel(200), Inverted(green), red);
  // The signatures are held by reference, so the named ones above have to outlive the table.
  struct Case {
    const char* name;
    const TBmp& a;
    const TBmp& b;
    double threshold;
    double score;
    std::string text;
  };
  // Blue counts 1, inverted green gives -1 and the unchanged red gives 1, so the mean is 1/3,
  // printed as 0.33.
  const double mean_with_flat_blue = (1.0 + Pearson(green, Inverted(green)) + 1.0) / 3;
  const std::vector<Case> cases = {
      {"uniform against a picture", uniform, picture, 0.9, 1.0, "  1.00=  1.00+  1.00+  1.00"},
      {"picture against uniform", picture, uniform, 0.9, 1.0, "  1.00=  1.00+  1.00+  1.00"},
      {"uniform against itself", uniform, uniform, 0.9, 1.0, "  1.00=  1.00+  1.00+  1.00"},
      {"two uniform colours", uniform, grey, 0.9, 1.0, "  1.00=  1.00+  1.00+  1.00"},
      {"one constant channel", flat_blue, picture, 0, mean_with_flat_blue,
       "  0.33=  1.00+ -1.00+  1.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scored scored = Correlate(c.a, c.b, c.threshold);
    EXPECT_DOUBLE_EQ(scored.score, c.score);
    EXPECT_EQ(scored.text, c.text);
  }
}

TEST(CorrelateTest, NoScoreWithoutEnoughPixels) {
  std::mt19937 random(14);
  const TBmp picture =
      MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));
  TBmp shorter;
  // 297 bytes are 99 pixels, one short of the 100 in the picture.
  shorter.Assign(picture.Bytes().first(297));
  const TBmp empty;
  struct Case {
    const char* name;
    const TBmp& a;
    const TBmp& b;
  };
  const Case cases[] = {
      {"empty signature", empty, picture},
      {"both empty", empty, empty},
      {"other signature shorter", picture, shorter},
      {"other signature empty", picture, empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scored scored = Correlate(c.a, c.b, 0.9);
    // No coefficient goes below -1, so -400 cannot be mistaken for a real score and stays under
    // every threshold used here. The text is no print of this number: it shows nan for the score
    // and for blue.
    EXPECT_EQ(scored.score, -400.0);
    EXPECT_EQ(scored.text, "   nan=   nan+  0.00+  0.00");
  }
  // A longer other signature is read only as far as the first one goes.
  EXPECT_EQ(shorter.Correlate(picture, nullptr, 0.9), 1.0);
}

// The blue channel decides alone when the pair cannot reach the threshold any more:
// blue at or below 3x - 2 (0.7 for x = 0.9). Blue 0.75 with green and red at 0.99 has a
// mean of 0.91, above 0.9, and must be computed whole.
TEST(CorrelateTest, RejectsOnBlueOnlyPairsThatCannotPass) {
  std::mt19937 random(15);
  const Channel blue = RandomChannel(random);
  const Channel green = RandomChannel(random);
  const Channel red = RandomChannel(random);
  const TBmp a = MakeSignature(blue, green, red);
  // Green and red are made once and shared by the cases, so that blue is the channel that decides
  // between them.
  const Channel similar_green = WithCoefficient(green, RandomChannel(random), 0.99);
  const Channel similar_red = WithCoefficient(red, RandomChannel(random), 0.99);
  struct Case {
    double blue;
    double threshold;
    // True when all three channels are computed; false when blue alone settles the result.
    bool whole;
    std::string text;
  };
  // Green and red add at most 2, so the mean is at most (blue + 2) / 3. For blue 0.65 that is
  // 0.883, under 0.9, and the pair is dropped. For threshold 0.8 the bound is 0.4: blue 0.55 goes
  // on and 0.35, which reaches 0.783 at best, does not. For threshold 0 the bound is -2, below any
  // coefficient.
  const Case cases[] = {
      {0.75, 0.9, true, "  0.91=  0.75+  0.99+  0.99"},
      {0.85, 0.9, true, "  0.94=  0.85+  0.99+  0.99"},
      {0.65, 0.9, false, "  0.65=  0.65+  0.00+  0.00"},
      {0.55, 0.8, true, "  0.84=  0.55+  0.99+  0.99"},
      {0.35, 0.8, false, "  0.35=  0.35+  0.00+  0.00"},
      {0.05, 0.0, true, "  0.68=  0.05+  0.99+  0.99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "blue " << c.blue << " threshold " << c.threshold);
    const Channel other_blue = WithCoefficient(blue, RandomChannel(random), c.blue);
    const TBmp b = MakeSignature(other_blue, similar_green, similar_red);
    const double rb = Pearson(blue, other_blue);
    const double mean = (rb + Pearson(green, similar_green) + Pearson(red, similar_red)) / 3;
    const Scored scored = Correlate(a, b, c.threshold);
    // A rejected pair returns its blue coefficient in place of the mean, and the text shows 0.00
    // for the two channels that were skipped.
    EXPECT_NEAR(scored.score, c.whole ? mean : rb, 1e-12);
    EXPECT_EQ(scored.text, c.text);
    if (c.whole) {
      EXPECT_EQ(scored.score > c.threshold, mean > c.threshold);
    } else {
      // The returned blue is at most 3x - 2, and that is at most x for any threshold x up to 1, so
      // a rejected pair cannot look like a match.
      EXPECT_LE(scored.score, c.threshold);
    }
  }
}

// At threshold 0 nothing is rejected, not even a blue channel that is exactly inverted.
TEST(CorrelateTest, ThresholdZeroAlwaysComputesEveryChannel) {
  std::mt19937 random(16);
  const Channel blue = RandomChannel(random);
  const Channel green = RandomChannel(random);
  const Channel red = RandomChannel(random);
  const TBmp a = MakeSignature(blue, green, red);
  const TBmp b = MakeSignature(Inverted(blue), green, red);
  // The bound is -2 here, and a blue of -1 is still above it.
  const Scored scored = Correlate(a, b, 0);
  EXPECT_NEAR(scored.score, 1.0 / 3, 1e-12);
  EXPECT_EQ(scored.text, "  0.33= -1.00+  1.00+  1.00");
  // The same pair at 0.9 has a bound of 0.7, so blue ends it at once and its -1 becomes the score.
  const Scored rejected = Correlate(a, b, 0.9);
  EXPECT_NEAR(rejected.score, -1.0, 1e-12);
  EXPECT_EQ(rejected.text, " -1.00= -1.00+  0.00+  0.00");
}

// Over pairs of every degree of likeness and every threshold: a pair whose whole score is
// above the threshold gets that score, and any other result is not above the threshold.
TEST(CorrelateTest, NoPairAboveTheThresholdIsLost) {
  std::mt19937 random(17);
  int rejected = 0;
  for (int k = 0; k < 400; ++k) {
    const Channel blue = RandomChannel(random);
    const Channel green = RandomChannel(random);
    const Channel red = RandomChannel(random);
    // Runs from 0.3 to 0.993 in steps of 0.007 and repeats every 100 pairs. Blue is aimed at 0.8
    // of it, at most about 0.79, so at threshold 0.95, where the bound is 0.85, even the most
    // alike pairs meet the early exit.
    const double likeness = 0.3 + 0.7 * (k % 100) / 100.0;
    const TBmp a = MakeSignature(blue, green, red);
    const TBmp b = MakeSignature(WithCoefficient(blue, RandomChannel(random), likeness * 0.8),
                                 WithCoefficient(green, RandomChannel(random), likeness),
                                 WithCoefficient(red, RandomChannel(random), likeness));
    const double whole = a.Correlate(b, nullptr, 0);
    for (const double threshold : {0.5, 0.7, 0.8, 0.9, 0.95}) {
      SCOPED_TRACE(::testing::Message() << "pair " << k << " threshold " << threshold);
      const double score = a.Correlate(b, nullptr, threshold);
      if (whole > threshold) {
        // Equality is exact: the threshold may decide whether green and red are computed, but must
        // not change a bit of the result.
        EXPECT_EQ(score, whole);
      } else {
        EXPECT_TRUE(score == whole || score <= threshold) << score << " whole " << whole;
        // Counted when the score differs from the whole one, which shows that the exit was taken.
        if (score != whole) ++rejected;
      }
    }
  }
  EXPECT_GT(rejected, 0);  // the early exit was exercised
}

TEST(CorrelateTest, IsSymmetric) {
  std::mt19937 random(18);
  for (int k = 0; k < 100; ++k) {
    SCOPED_TRACE(k);
    const Channel blue = RandomChannel(random);
    const TBmp a = MakeSignature(blue, RandomChannel(random), RandomChannel(random));
    const TBmp b = MakeSignature(WithCoefficient(blue, RandomChannel(random), 0.8),
                                 RandomChannel(random), RandomChannel(random));
    std::string ab;
    std::string ba;
    // At threshold 0.5 the bound is -0.5, well under the blue of about 0.8, so both orders compute
    // the three channels. The scores must agree to the last bit, not just closely.
    EXPECT_EQ(a.Correlate(b, &ab, 0.5), b.Correlate(a, &ba, 0.5));
    EXPECT_EQ(ab, ba);
  }
}

}  // namespace
}  // namespace glanoir
