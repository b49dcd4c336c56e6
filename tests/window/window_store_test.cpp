// The window's store against a slow server on 127.0.0.1: the simultaneous downloads'
// count of transfers run at once, every picture stored, and the overall progress shown
// up to done == total.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "engine/colours.h"
#include "tests/window/window_testutil.h"

namespace glanoir::window_testing {
namespace {

// With 4 downloads at once and 150 ms for each picture, 12 pictures take three rounds, at least
// 450 ms. That leaves time for a refresh to see the job half done.
constexpr int kPictures = 12;
constexpr std::chrono::milliseconds kPictureDelay{150};

// Adds a second server that holds back each picture and keeps count of how many requests are
// inside its handler at the same moment.
class StoreTest : public WindowTest {
 protected:
  StoreTest()
      : slow_([this](httplib::Server& server) {
          server.Get(R"(/slow/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& r) {
            {
              // The mutex covers the counters but not the sleep. Held across the sleep, it would
              // let the handlers through one by one and the maximum would stay at 1.
              const std::lock_guard<std::mutex> hold(mutex_);
              most_at_once_ = std::max(most_at_once_, ++at_once_);
            }
            std::this_thread::sleep_for(kPictureDelay);
            {
              // Counted down before the response goes out. A client that asks for its next picture
              // after receiving this one is therefore not counted twice.
              const std::lock_guard<std::mutex> hold(mutex_);
              --at_once_;
            }
            r.set_content(site.Jpeg(), "image/jpeg");
          });
        }) {}

  int MostAtOnce() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return most_at_once_;
  }

  std::mutex mutex_;
  int at_once_ = 0;
  int most_at_once_ = 0;
  TestServer slow_;  // last: its handlers use the counters
};

TEST_F(StoreTest, TheSimultaneousDownloadsRunAtOnceAndTheProgressEndsFull) {
  ASSERT_TRUE(slow_.Running());
  // The node is made in the loaded state, so the address needs no route on the slow server.
  TWinHTTP* page = LoadedPage(slow_.Url("/gallery.html"), "");
  for (int n = 0; n < kPictures; ++n)
    Image(*page, slow_.Url("/slow/" + std::to_string(n) + ".jpg"));
  window.simultaneous = 4;
  commands.SpeedButtonRecordClick();
  EXPECT_EQ(workers.Count(WorkerKind::kImages), 4);
  Refresh();
  ASSERT_TRUE(window.progress.has_value()) << "the progress shows while the job runs";
  EXPECT_EQ(window.progress->second, kPictures);
  // This refresh comes right after the click, while the first pictures are still in their delay.
  EXPECT_LT(window.progress->first, kPictures);
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  // The window's progress changes only when a refresh sets it, so the final figures need one more
  // run after the workers have ended.
  Refresh();
  EXPECT_EQ(MostAtOnce(), 4) << "the server saw this many requests at once";
  ASSERT_TRUE(window.progress.has_value());
  EXPECT_EQ(window.progress->first, kPictures);
  EXPECT_EQ(window.progress->second, kPictures);
  const CommandLockHold hold(&lock);
  for (TWinHTTP* image : LiveChildren(*page)) {
    SCOPED_TRACE(image->Url);
    EXPECT_EQ(image->Colour, kStateLoaded);
    EXPECT_EQ(testing::ReadFile(image->LocalPath()), site.Jpeg());
  }
}

TEST_F(StoreTest, OneDownloadAtATimeWhenTheSettingSaysOne) {
  ASSERT_TRUE(slow_.Running());
  TWinHTTP* page = LoadedPage(slow_.Url("/gallery.html"), "");
  for (int n = 0; n < 4; ++n) Image(*page, slow_.Url("/slow/" + std::to_string(n) + ".jpg"));
  window.simultaneous = 1;
  commands.SpeedButtonRecordClick();
  ASSERT_TRUE(WaitNone(WorkerKind::kImages));
  EXPECT_EQ(MostAtOnce(), 1);
  Refresh();
  ASSERT_TRUE(window.progress.has_value());
  EXPECT_EQ(window.progress->first, 4);
  EXPECT_EQ(window.progress->second, 4);
}

}  // namespace
}  // namespace glanoir::window_testing
