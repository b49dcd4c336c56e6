#include "platform/memorystatus.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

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
    if (!c.ok) continue;
    EXPECT_EQ(status->page_file_total, c.expected.page_file_total);
    EXPECT_EQ(status->page_file_available, c.expected.page_file_available);
    EXPECT_EQ(status->virtual_total, c.expected.virtual_total);
    EXPECT_EQ(status->virtual_available, c.expected.virtual_available);
  }
}

TEST(MemoryStatus, GaugeIsTheSmallerPercentageWithItsColour) {
  struct Case {
    MemoryStatus status;
    uint32_t percent;
    uint32_t colour;
  };
  const Case cases[] = {
      {{1000, 150, 1000, 400}, 15, kGaugeFuchsia},  // 15 % page file, 40 % virtual
      {{1000, 900, 1000, 50}, 5, kGaugeRed},
      {{1000, 999, 1000, 95}, 9, kGaugeRed},  // the division rounds down
      {{1000, 100, 1000, 500}, 10, kGaugeFuchsia},
      {{1000, 290, 1000, 500}, 29, kGaugeYellow},
      {{1000, 300, 1000, 500}, 30, kGaugeLime},
      {{1000, 0, 1000, 500}, 0, kGaugeRed},       // committed above the limit
      {{0, 0, 1000, 400}, 40, kGaugeLime},        // no page file total
      {{99, 99, 1000, 250}, 25, kGaugeYellow},    // a total without a hundredth
      {{0, 0, 0, 0}, 100, kGaugeLime},            // nothing known
      {{1000, 500, 1000, 5000}, 50, kGaugeLime},  // available above the total
      // Unsigned division of a hundredth: 199 / (1999 / 100) = 199 / 19.
      {{1999, 199, 4000, 4000}, 10, kGaugeFuchsia},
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

TEST(MemoryStatus, ReadsAFileAndThisMachine) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("meminfo"), MemInfo("8000", "2000", "4000", "3000"));
  const std::optional<MemoryStatus> status = ReadMemoryStatus(dir.File("meminfo"));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->page_file_available, 6000u);
  EXPECT_FALSE(ReadMemoryStatus(dir.File("missing")).has_value());

  const std::optional<MemoryStatus> here = ReadMemoryStatus();
  ASSERT_TRUE(here.has_value()) << "/proc/meminfo has the four values on Linux";
  EXPECT_GT(here->virtual_total, 0u);
  EXPECT_LE(here->virtual_available, here->virtual_total);
}

}  // namespace
}  // namespace glanoir
