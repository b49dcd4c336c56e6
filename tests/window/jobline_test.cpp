// The status bar's job line: its text in both languages, and what a running store gives it.
#include <gtest/gtest.h>

#include "engine/colours.h"
#include "support/console.h"
#include "tests/window/window_testutil.h"
#include "window/jobprogress.h"

namespace glanoir::window_testing {
namespace {

// Sets the program's language for one scope.
class Language {
 public:
  // The old value is read in the initialiser, before the body overwrites it; the destructor
  // depends on that order.
  explicit Language(bool french) : before_(LanguageFrench.load()) { LanguageFrench = french; }
  // Runs on every way out of the scope, including the early return of a failed ASSERT, so one
  // test's language does not leak into the next.
  ~Language() { LanguageFrench = before_; }
  // A copy would put the old language back a second time, possibly after another guard had set its
  // own.
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

 private:
  bool before_;
};

constexpr int64_t kMiB = 1024 * 1024;

TEST(JobLineText, SaysTheCountTheRateAndTheTimeLeftInTheUsersLanguage) {
  struct Case {
    const char* what;
    bool french;
    WorkerKind kind;
    int64_t done, total, bytes;
    double seconds;
    const char* line;
  };
  // The time left is the remaining count divided by the mean rate so far. With 1 of 1001 done in 5
  // s, 1000 more at 0.2 a second take 5000 s, which is 1:23:20. Rate and time drop out separately:
  // zero bytes leave out the rate, a finished or unstarted count leaves out the time, and 0.2 s of
  // work is too short for either.
  const Case cases[] = {
      // 312 of 2000 in 6.5 s: 1688 more at 48 a second is 35.2 s.
      {"store, French", true, WorkerKind::kImages, 312, 2000, 26'650'000, 6.5,
       "Enregistrement 312 / 2 000 — 3.9 Mo/s — reste 0:35"},
      {"store, English", false, WorkerKind::kImages, 312, 2000, 26'650'000, 6.5,
       "Storing 312 / 2,000 — 3.9 MB/s — 0:35 left"},
      {"rate from bytes over time", false, WorkerKind::kImages, 1, 3, 41 * kMiB, 10.0,
       "Storing 1 / 3 — 4.1 MB/s — 0:20 left"},
      {"no time left once all is done", false, WorkerKind::kImages, 3, 3, 3 * kMiB, 2.0,
       "Storing 3 / 3 — 1.5 MB/s"},
      {"nothing done yet: no time left", true, WorkerKind::kImages, 0, 5, 0, 4.0,
       "Enregistrement 0 / 5"},
      {"too early for a rate", false, WorkerKind::kImages, 2, 9, kMiB, 0.2, "Storing 2 / 9"},
      {"hours", false, WorkerKind::kImages, 1, 1001, kMiB, 5.0,
       "Storing 1 / 1,001 — 0.2 MB/s — 1:23:20 left"},
      {"hours, French", true, WorkerKind::kImages, 1, 1001, kMiB, 5.0,
       "Enregistrement 1 / 1 001 — 0.2 Mo/s — reste 1:23:20"},
      {"millions, English", false, WorkerKind::kPages, 1'234'567, 12'345'678, 0, 100.0,
       "Loading pages 1,234,567 / 12,345,678 — 15:00 left"},
      {"millions, French", true, WorkerKind::kPages, 1'234'567, 12'345'678, 0, 100.0,
       "Chargement des pages 1 234 567 / 12 345 678 — reste 15:00"},
      {"thumbnails", false, WorkerKind::kThumbnails, 10, 40, 2 * kMiB, 1.0,
       "Thumbnails 10 / 40 — 2.0 MB/s — 0:03 left"},
      {"a thumbnail column, French", true, WorkerKind::kThumbnailColumn, 999, 1000, 0, 999.0,
       "Miniatures 999 / 1 000 — reste 0:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must be set before JobLineText is called, and lasts until the end of this row.
    const Language language(c.french);
    JobState job;
    job.kind = c.kind;
    job.count = {c.done, c.total, c.bytes};
    job.seconds = c.seconds;
    EXPECT_EQ(JobLineText(job), c.line);
  }
}

TEST(GroupedCount, GroupsThousandsWithTheLanguagesSeparator) {
  struct Case {
    int64_t value;
    const char* french;
    const char* english;
  };
  // The values sit on both sides of each new group: 999 takes no separator and 1000 takes one,
  // 100000 gets none in front, and the minus sign of -4500 does not count as a digit.
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1 000", "1,000"},
      {12345, "12 345", "12,345"},
      {100000, "100 000", "100,000"},
      {1000000, "1 000 000", "1,000,000"},
      {-4500, "-4 500", "-4,500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      const Language french(true);
      EXPECT_EQ(GroupedCount(c.value), c.french);
    }
    const Language english(false);
    EXPECT_EQ(GroupedCount(c.value), c.english);
  }
}

using JobLineTest = WindowTest;

// Two pictures come at once, the third waits at the gate: the line counts the two with
// their bytes, and goes once the store has ended.
TEST_F(JobLineTest, AStoreShowsItsLineWhileItRunsAndCountsTheBytesOfWhatItStored) {
  const Language english(false);
  TWinHTTP* page = LoadedPage(site.Url("/g/1.html"), "");
  TWinHTTP* first = Image(*page, site.Url("/pic/1_0.jpg"));
  TWinHTTP* second = Image(*page, site.Url("/pic/1_1.jpg"));
  (void)Image(*page, site.Url("/gate/1_2.jpg"));
  // Takes the lock anew at each poll and releases it in between, so that work needing the lock can
  // go on during the wait.
  auto stored = [&] {
    const CommandLockHold hold(&lock);
    return first->Colour == kStateLoaded && second->Colour == kStateLoaded;
  };

  commands.SpeedButtonRecordClick();
  ASSERT_TRUE(WaitUntil(stored));
  // Once the third request is at the gate the job cannot end until OpenGate, so the counts read
  // below hold still at 2 of 3.
  ASSERT_TRUE(WaitUntil([&] { return site.GateArrivals("/gate/1_2.jpg") == 1; }));
  {
    const CommandLockHold hold(&lock);
    const std::optional<JobState> job = workers.Job();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->kind, WorkerKind::kImages);
    EXPECT_EQ(job->count.done, 2);
    EXPECT_EQ(job->count.total, 3);
    // The site serves the same JPEG for both pictures, hence twice its size.
    EXPECT_EQ(job->count.bytes, static_cast<int64_t>(2 * site.Jpeg().size()));
  }
  Refresh();
  ASSERT_FALSE(job_lines.empty());
  // A search limited to position 0 tests the beginning only; the rate and time after it depend on
  // how fast the run was.
  EXPECT_EQ(job_lines.back().rfind("Storing 2 / 3", 0), 0u) << job_lines.back();

  // The board dropped the finished records: the bytes counted stay.
  {
    const CommandLockHold hold(&lock);
    // With the download record gone, the bytes can no longer be summed from the pictures and must
    // be kept by the job.
    EXPECT_EQ(first->Download, nullptr);
    EXPECT_EQ(workers.Job()->count.bytes, static_cast<int64_t>(2 * site.Jpeg().size()));
  }

  site.OpenGate();
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  Refresh();
  // The end of the job is delivered as an empty line, which clears the last text.
  EXPECT_EQ(job_lines.back(), "");
}

// What was stored before the job began is no part of it, bytes included.
TEST_F(JobLineTest, AJobCountsOnlyWhatItDid) {
  TWinHTTP* page = LoadedPage(site.Url("/g/2.html"), "");
  TWinHTTP* before = Image(*page, site.Url("/pic/2_0.jpg"));
  TWinHTTP* after = Image(*page, site.Url("/pic/2_1.jpg"));
  {
    const CommandLockHold hold(&lock);
    after->Colour = kStateLoading;  // as if another store had it: this one leaves it
  }
  commands.SpeedButtonRecordClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  {
    const CommandLockHold hold(&lock);
    ASSERT_EQ(before->Colour, kStateLoaded);
    // Makes the picture available to the second click, while the other one stays loaded and has
    // nothing left to store.
    after->Colour = kStateNeutral;
  }
  commands.SpeedButtonRecordClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  const CommandLockHold hold(&lock);
  ASSERT_EQ(after->Colour, kStateLoaded);
  // The finished job can still be read after its workers have ended. Had the first click's picture
  // been carried over, it would show 2 of 2 and twice the bytes.
  const std::optional<JobState> job = workers.Job();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->count.done, 1);
  EXPECT_EQ(job->count.total, 1);
  EXPECT_EQ(job->count.bytes, static_cast<int64_t>(site.Jpeg().size()));
}

}  // namespace
}  // namespace glanoir::window_testing
