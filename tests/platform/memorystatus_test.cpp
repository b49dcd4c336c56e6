/*
 * Checks the way from a meminfo text to the memory gauge. The text is parsed into a status of four
 * numbers, the status gives a percentage with a colour, and a smoother steadies successive
 * percentages. Parsing and gauge are driven by tables of cases, the smoother by a sequence of
 * readings in which order matters because it keeps earlier ones. The last test goes through real
 * files, one written here and the running system's own.
 */
#include "platform/memorystatus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// The values are strings so that a case can pass something that is no number. The parameters come
// in the order of the expected status, not of the text, and the text carries further lines that
// the parser has to pass over.
std::string MemInfo(const std::string& limit, const std::string& committed,
                    const std::string& total, const std::string& available) {
  return "MemTotal:       " + total +
         " kB\nMemFree:          1000 kB\nMemAvailable:   " + available +
         " kB\nSwapTotal:             0 kB\nCommitLimit:    " + limit +
         " kB\nCommitted_AS:   " + committed + " kB\nVmallocTotal:   34359738367 kB\n";
}

TEST(MemoryStatus, ParsesTheFourValues) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    MemoryStatus expected;
  };
  // The second expected number is derived: limit minus committed, 2000 - 500 = 1500, and 0 when
  // more is committed than the limit allows. The text without a final newline also has its lines
  // in another order and no unit after the last value. The overlong text has four good values, so
  // its length alone gets it refused.
  const Case cases[] = {
      {"plain", MemInfo("2000", "500", "4000", "1000"), true, {2000, 1500, 4000, 1000}},
      {"overcommitted", MemInfo("2000", "3000", "4000", "1000"), true, {2000, 0, 4000, 1000}},
      {"no newline at the end",
       "CommitLimit: 10 kB\nCommitted_AS: 4 kB\nMemTotal: 8 kB\nMemAvailable: 2",
       true,
       {10, 6, 8, 2}},
      {"missing MemAvailable",
       "CommitLimit: 10 kB\nCommitted_AS: 4 kB\nMemTotal: 8 kB\n",
       false,
       {}},
      {"not a number", MemInfo("lots", "500", "4000", "1000"), false, {}},
      {"overflowing", MemInfo("99999999999999999999999", "500", "4000", "1000"), false, {}},
      {"empty", "", false, {}},
      {"too long",
       MemInfo("2000", "500", "4000", "1000") + std::string(kMaxMemInfoBytes, ' '),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MemoryStatus> status = ParseMemInfo(c.text);
    ASSERT_EQ(status.has_value(), c.ok);
    // A refused text leaves the optional empty, so there are no values to compare.
    if (!c.ok) continue;
    EXPECT_EQ(status->page_file_total, c.expected.page_file_total);
    EXPECT_EQ(status->page_file_available, c.expected.page_file_available);
    EXPECT_EQ(status->virtual_total, c.expected.virtual_total);
    EXPECT_EQ(status->virtual_available, c.expected.virtual_available);
  }
}

// The gauge is the share of memory available; the commit charge, which overcommitted
// memory makes swing far above what is used, plays no part.
TEST(MemoryStatus, GaugeIsTheShareOfMemoryAvailableWithItsColour) {
  struct Case {
    MemoryStatus status;
    uint32_t percent;
    uint32_t colour;
  };
  // Percent is available / (total / 100) in whole numbers, capped at 100: 95 / 10 gives 9, and
  // 5000 / 10 = 500 becomes 100. A total below 100 has a hundredth of 0, which cannot divide, and
  // gives 100. In the last row the exact share is 9.95 %, but 199 / 19 gives 10, which moves the
  // colour from red to fuchsia. Yellow ends at 29, lime starts at 30.
  const Case cases[] = {
      {{1000, 150, 1000, 400}, 40, kGaugeLime},  // 15 % of the commit limit left: no matter
      {{1000, 900, 1000, 50}, 5, kGaugeRed},
      {{1000, 999, 1000, 95}, 9, kGaugeRed},  // the division rounds down
      {{1000, 100, 1000, 150}, 15, kGaugeFuchsia},
      {{1000, 290, 1000, 290}, 29, kGaugeYellow},
      {{1000, 300, 1000, 300}, 30, kGaugeLime},
      {{1000, 0, 1000, 500}, 50, kGaugeLime},     // committed above the limit: no matter
      {{0, 0, 1000, 400}, 40, kGaugeLime},        // no page file total
      {{0, 0, 99, 10}, 100, kGaugeLime},          // a total without a hundredth
      {{0, 0, 0, 0}, 100, kGaugeLime},            // nothing known
      {{1000, 500, 1000, 5000}, 100, kGaugeLime}, // available above the total
      // Unsigned division of a hundredth: 199 / (1999 / 100) = 199 / 19.
      {{4000, 4000, 1999, 199}, 10, kGaugeFuchsia},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.status.page_file_available << "/" << c.status.page_file_total << " "
                 << c.status.virtual_available << "/" << c.status.virtual_total);
    const MemoryGauge gauge = FreeMemoryGauge(c.status);
    EXPECT_EQ(gauge.percent, c.percent);
    EXPECT_EQ(gauge.colour, c.colour);
  }
}

// Readings that wander by a few points under a steady load move the gauge less; a real
// fall shows within the smoother's readings.
TEST(MemoryStatus, TheSmootherDampsWanderingAndFollowsAFall) {
  MemoryGaugeSmoother smoother;
  EXPECT_EQ(smoother.Add(80), 80u) << "the first reading shows at once";
  // The extremes start at the opposite ends of the scale, so the first shown value replaces both
  // and the unsigned difference below cannot wrap.
  uint32_t lowest = 100, highest = 0;
  const uint32_t wandering[] = {76, 84, 77, 83, 78, 82, 76, 84, 79, 81, 77, 83, 80, 76, 84, 78,
                                82, 77, 83, 80};  // 10 s of readings, 500 ms apart
  for (const uint32_t reading : wandering) {
    const uint32_t shown = smoother.Add(reading);
    lowest = std::min(lowest, shown);
    highest = std::max(highest, shown);
  }
  // The readings themselves span 76 to 84, eight points; what is shown may span five at most.
  EXPECT_LE(highest - lowest, 5u) << "shown " << lowest << " to " << highest;
  uint32_t shown = 0;
  // kReadings equal readings push out whatever came before, so nothing of the 80s is left in the
  // last result.
  for (size_t i = 0; i < MemoryGaugeSmoother::kReadings; ++i) shown = smoother.Add(10);
  EXPECT_EQ(shown, 10u) << "a fall shows whole after the smoother's readings";
  // Counted as 100, the reading lies 90 above the steady 10 and lifts the gauge by 23, about a
  // quarter of the gap. Taken as 150 it would lift it further.
  EXPECT_EQ(smoother.Add(150), 33u) << "readings above 100 count as 100";
}

TEST(MemoryStatus, ReadsAFileAndThisMachine) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("meminfo"), MemInfo("8000", "2000", "4000", "3000"));
  const std::optional<MemoryStatus> status = ReadMemoryStatus(dir.File("meminfo"));
  ASSERT_TRUE(status.has_value());
  // 8000 - 2000, the limit less the commit charge.
  EXPECT_EQ(status->page_file_available, 6000u);
  EXPECT_FALSE(ReadMemoryStatus(dir.File("missing")).has_value());

  // This machine's numbers are not known beforehand, so the checks are relations that hold on a
  // working system.
  const std::optional<MemoryStatus> here = ReadMemoryStatus();
  ASSERT_TRUE(here.has_value()) << "/proc/meminfo has the four values on Linux";
  EXPECT_GT(here->virtual_total, 0u);
  EXPECT_LE(here->virtual_available, here->virtual_total);
}

}  // namespace
}  // namespace glanoir
