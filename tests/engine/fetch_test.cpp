/*
 * Runs Fetch against local servers and checks what it leaves behind: the result, the node's colour
 * and record, the busy counts, the file and the hold on the command lock. The fixture makes a root
 * and a page, under which the tests hang nodes that point at a test server. The server's handlers
 * note the requests they serve in a Recorder, which the tests read back or use to delay a reply.
 * Fetch is entered with the command lock held and gives it up while bytes travel, so handlers,
 * stopping threads and the event pump can take it meanwhile.
 */
#include "engine/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/downloader.h"
#include "engine/http.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "support/commandlock.h"
#include "tests/common/tempdir.h"
#include "tests/platform/cannedserver.h"
#include "tests/platform/testproxy.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

using std::chrono::steady_clock;
using testing::ReadFile;
using testing::TempDir;

// Bounds every wait of a test, so that a fault shows as a failure and never as a hang.
constexpr std::chrono::seconds kWaitLimit{10};
// How long a stopped transfer may take to end: a correctness bound, far above the
// second that the client needs to notice a stop on a silent connection.
constexpr std::chrono::seconds kStopBound{5};

// Polls every 5 ms on the calling thread. The condition is tested before the clock, so it runs at
// least once, and one that already holds returns without any sleep.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto give_up = steady_clock::now() + kWaitLimit;
  while (!condition()) {
    if (steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Holds a server handler until the test opens it; it gives up by itself after
// kWaitLimit, so that a failing test never keeps its server from stopping.
class Gate {
 public:
  // Opening is final and may come before anyone waits: the flag keeps it, where a bare
  // notification would be lost. A second call changes nothing, which the fixture's destructor
  // relies on.
  void Open() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate covers a gate that is already open as well as spurious wake-ups. The result is
    // ignored, so after the limit the handler goes on as if the gate had been opened.
    opened_.wait_for(hold, kWaitLimit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Aborts the node's download when the test's own stop has not ended it in kWaitLimit,
// so that a stop that goes unheard fails the test instead of hanging it.
class Watchdog {
 public:
  // The thread keeps references to the lock and the node, so both must outlive the watchdog.
  // Declare it around the fetch and before the command lock is taken.
  Watchdog(CommandLock& lock, TWinHTTP& node)
      : thread_([this, &lock, &node] {
          std::unique_lock<std::mutex> hold(mutex_);
          // True means that the destructor has run in time. Because done_ is the predicate, a
          // destructor that runs before this wait begins is noticed too.
          if (ended_.wait_for(hold, kWaitLimit, [this] { return done_; })) return;
          // Given up before the command lock is awaited, so that the destructor can still set
          // done_ without waiting for that lock.
          hold.unlock();
          const CommandLockHold locked(&lock);
          // The record may not exist yet if Fetch never got that far; the command lock keeps the
          // pointer steady between the test and the call.
          if (node.Download != nullptr) Abort(*node.Download);
        }) {}
  // The join also waits for an abort that is already under way, so neither the node nor the lock
  // is touched by the thread after this returns.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest exists
};

// One request as a handler saw it. httplib gives an empty string for an absent header, so an empty
// field stands for a header that was not sent.
struct Seen {
  std::string path;
  std::string referer;
  std::string agent;
  std::string via;
};

// What the server's handlers saw, and what a test wants them to do meanwhile.
class Recorder {
 public:
  void Note(const httplib::Request& request) {
    // Handlers run on the server's threads while the test reads on its own, so the list is used
    // only under the mutex.
    std::lock_guard<std::mutex> hold(mutex_);
    seen_.push_back({request.path, request.get_header_value("Referer"),
                     request.get_header_value("User-Agent"), request.get_header_value("Via")});
  }
  // Returns a copy, so the caller can go through it while further requests are being noted.
  std::vector<Seen> All() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }
  size_t CountOf(const std::string& path) const {
    std::lock_guard<std::mutex> hold(mutex_);
    size_t count = 0;
    for (const Seen& seen : seen_) count += seen.path == path ? 1 : 0;
    return count;
  }
  void SetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(mutex_);
    hook_ = std::move(hook);
  }
  // The hook is copied under the mutex and called outside it. A hook may wait for the command lock
  // for seconds; with the mutex held, other handlers could not note their requests and the test
  // could not read them.
  void RunHook() {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      hook = hook_;
    }
    if (hook) hook();
  }

  // Outside the mutex, as it brings its own: waiting on it must not block Note.
  Gate gate;

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::function<void()> hook_;
};

httplib::Server::Handler Text(std::string body) {
  // The handler owns its body, because it is called long after this function has returned.
  return [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "text/plain");
  };
}

void Routes(httplib::Server& server, Recorder& recorder) {
  // Wraps a handler so that the request is noted before the handler runs. Tests depend on this
  // order: a request for /slow counts as arrived while its reply is still held back. The server
  // keeps the reference to the recorder, which must therefore outlive it.
  const auto get = [&server, &recorder](const std::string& pattern,
                                        httplib::Server::Handler handler) {
    server.Get(pattern, [&recorder, handler = std::move(handler)](const httplib::Request& request,
                                                                  httplib::Response& response) {
      recorder.Note(request);
      handler(request, response);
    });
  };
  get("/length", Text("hello world"));
  get("/empty", Text(""));
  get("/demo/x.jpg", Text("demo"));
  get("/anon/.*", Text("anon"));
  get("/chunked", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      // Three chunks of 4, 4 and 5 bytes make 13. No length is announced, so the client knows the
      // end only from the closing chunk.
      sink.write("one ", 4);
      sink.write("two ", 4);
      sink.write("three", 5);
      sink.done();
      return true;
    });
  });
  get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  get("/moved", [](const httplib::Request&, httplib::Response& response) {
    // The redirect has a body of its own, so a client that saved it instead of the target's would
    // show in the file's contents.
    response.set_content("redirect body", "text/plain");
    response.set_redirect("/length");
  });
  // Half the body, then nothing until the gate opens.
  get("/slow", [&recorder](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain",
                                          [&recorder](size_t, httplib::DataSink& sink) {
                                            // The first 11 bytes go out before the wait, so the
                                            // client is in the middle of a body while the gate is
                                            // closed. The whole body has 22 bytes.
                                            sink.write("first-half ", 11);
                                            recorder.gate.Wait();
                                            sink.write("second-half", 11);
                                            sink.done();
                                            return true;
                                          });
  });
  // A byte now and then for kWaitLimit: the progress callback keeps running.
  get("/trickle", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      const auto end = steady_clock::now() + kWaitLimit;
      while (steady_clock::now() < end) {
        // The write fails once the client is gone, which frees the handler right after a stop
        // instead of at the end of kWaitLimit.
        if (!sink.write("x", 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      sink.done();
      return true;
    });
  });
  get("/hook", [&recorder](const httplib::Request&, httplib::Response& response) {
    // Runs before any reply is prepared, so the client is still waiting for headers while the hook
    // does its work.
    recorder.RunHook();
    response.set_content("hooked", "text/plain");
  });
}

// Members are destroyed in reverse order, which their declarations rely on: the recorder outlives
// the server whose handlers use it, and the settings and the lock outlive the tree that is
// constructed from them.
class FetchTest : public ::testing::Test {
 protected:
  FetchTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    tree.downloader = &downloader;
    root = &tree.MakeRoot();
    page = Node(*root, true, "http://pages.test/gallery.html");
  }
  // Runs before the members are destroyed. A handler still waiting at the gate would otherwise
  // hold up the server's end until its own limit had passed.
  ~FetchTest() override { recorder.gate.Open(); }

  // Nodes are made under the command lock, as every change of the tree is.
  TWinHTTP* Node(TWinHTTP& parent, bool is_page, const std::string& url) {
    const CommandLockHold hold(&lock);
    return TWinHTTP::Create(parent, 0, "", is_page, "", url);
  }
  TWinHTTP* Image(const std::string& url) { return Node(*page, false, url); }
  // As the callers do: with the command lock held.
  bool LockedFetch(TWinHTTP& node, const std::string& path) {
    const CommandLockHold hold(&lock);
    return Fetch(node, node.Url, path);
  }
  // The id is taken here, so the calling thread becomes the user interface's and a worker asking
  // the same question gets false. The setting lasts until tree.ui is replaced.
  void ActAsUiThread(std::function<void()> pump) {
    tree.ui.is_ui_thread = [id = std::this_thread::get_id()] {
      return std::this_thread::get_id() == id;
    };
    tree.ui.process_pending_events = std::move(pump);
  }
  // Climbs from the page to the root. A transfer raises the counts of the nodes above it, and one
  // left over would make a branch look busy for good.
  void ExpectIdle() const {
    for (const TWinHTTP* at = page; at != nullptr; at = at->Parent()) {
      EXPECT_EQ(at->BusyCount.load(), 0) << "depth " << at->Depth;
    }
  }

  CurlGlobal curl;
  Recorder recorder;
  TestServer server{[this](httplib::Server& s) { Routes(s, recorder); }};
  Downloader downloader;  // after the server: its kept connections close first
  TempDir dir;
  HuntSettings settings;
  CommandLock lock{std::chrono::milliseconds(200)};
  HuntTree tree;
  TWinHTTP* root = nullptr;
  TWinHTTP* page = nullptr;
};

TEST_F(FetchTest, OutcomeColourFileAndCounts) {
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(downloader.Ready());
  // Ten bytes arrive of the 100 announced, which the record must show as 10 received and 100
  // expected.
  CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b",
                   CannedServer::After::Close);
  ASSERT_TRUE(cut.Running());
  struct Case {
    const char* name;
    std::string url;
    bool follow = true;
    bool use_client = true;
    bool attached = true;
    bool ok = false;
    std::optional<std::string> file;  // nullopt: no file left
    int64_t received = 0;
    int64_t expected = 0;
  };
  // The last two columns are the record's Received and Expected. Expected stays 0 when no length
  // is announced, as for the 13 chunked bytes. An empty body counts as a failure although the
  // status is 200, and the bodies of the 404 and of the redirect that is not followed are not
  // counted as received.
  const Case cases[] = {
      {"200 with length", server.Url("/length"), true, true, true, true, "hello world", 11, 11},
      {"chunked, complete", server.Url("/chunked"), true, true, true, true, "one two three", 13, 0},
      {"404", server.Url("/missing"), true, true, true, false, std::nullopt, 0, 0},
      {"redirect followed", server.Url("/moved"), true, true, true, true, "hello world", 11, 11},
      {"redirect not followed", server.Url("/moved"), false, true, true, false, std::nullopt, 0, 0},
      {"empty body", server.Url("/empty"), true, true, true, false, std::nullopt, 0, 0},
      {"body cut short", cut.Url("/cut"), true, true, true, false, std::nullopt, 10, 100},
      {"client not used", server.Url("/length"), true, false, true, false, std::nullopt, 0, 0},
      {"no downloader", server.Url("/length"), true, true, false, false, std::nullopt, 0, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.follow_redirections = c.follow;
    settings.use_client = c.use_client;
    tree.downloader = c.attached ? &downloader : nullptr;
    TWinHTTP* node = Image(c.url);
    // A child that is never fetched itself, to show that the colour spreads downwards.
    TWinHTTP* below = Node(*node, false, "http://pages.test/below.jpg");
    const std::string path = dir.File("file" + std::to_string(index++));
    // One server counts requests and the other connections. The sum grows when either is
    // contacted, which is all this test needs to know.
    const size_t requests_before = server.RequestCount() + cut.ConnectionCount();

    EXPECT_EQ(LockedFetch(*node, path), c.ok);

    const uint32_t colour = c.ok ? kStateLoaded : kStateFailed;
    EXPECT_EQ(node->Colour, colour);
    EXPECT_EQ(below->Colour, colour) << "the whole subtree";
    EXPECT_EQ(page->Colour, kStateNeutral) << "the parent keeps its colour";
    ExpectIdle();
    ASSERT_NE(node->Download, nullptr) << "the record stays for the board";
    const Http& record = *node->Download;
    EXPECT_TRUE(record.Finished);
    EXPECT_EQ(record.Succeeded, c.ok);
    EXPECT_FALSE(record.WorkerRunning);
    EXPECT_EQ(record.Received, c.received);
    EXPECT_EQ(record.Expected, c.expected);
    // Stays the address that was asked for, even after a redirect: for /moved it does not become
    // /length. It is also set when no request is made.
    EXPECT_EQ(record.EffectiveUrl, c.url);
    if (c.file) {
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(ReadFile(path), *c.file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << "a failed transfer leaves no file";
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".part")) << "nor its partial file";
    const bool requested = c.use_client && c.attached;
    // Tests for growth instead of an exact number, since a redirect that is followed costs two
    // requests.
    EXPECT_EQ(server.RequestCount() + cut.ConnectionCount() > requests_before, requested);
  }
}

TEST_F(FetchTest, ReferrerIsTheParentsUrlAndTheAgentNamesTheProgram) {
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* name;
    bool under_root;
    std::string user_agent;  // setting
    std::string referer;     // expected
    std::string agent;       // expected part
  };
  const Case cases[] = {
      {"image of a page", false, "", "http://pages.test/gallery.html", "Glanoir/"},
      {"page under the root", true, "", "", "Glanoir/"},
      {"agent from the settings", false, "Custom agent/2", "http://pages.test/gallery.html",
       "Custom agent/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.user_agent = c.user_agent;
    TWinHTTP* node = c.under_root ? Node(*root, true, server.Url("/length"))
                                  : Image(server.Url("/length"));
    EXPECT_TRUE(LockedFetch(*node, dir.File("referred")));
    const std::vector<Seen> seen = recorder.All();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().referer, c.referer);
    // Position 0 means that the header begins with the expected part, so what follows the
    // program's name and slash may vary.
    EXPECT_EQ(seen.back().agent.find(c.agent), 0u) << seen.back().agent;
  }
}

TEST_F(FetchTest, ARecordStillOnTheNodeRefusesAtOnceAndChangesNothing) {
  ASSERT_TRUE(server.Running());
  for (const bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished, not yet collected" : "running");
    TWinHTTP* node = Image(server.Url("/length"));
    // A record made by hand stands in for an earlier transfer. Finished or not, it blocks the node
    // until it has been taken off.
    auto previous = std::make_shared<Http>();
    previous->Finished = finished;
    node->Download = previous;
    // This colour and the stop flag are values that an accepted fetch would overwrite, so finding
    // them untouched shows that the refusal came before any change.
    node->Colour = kStateMoved;
    node->StopRequested = true;
    const std::string path = dir.File(finished ? "finished" : "running");

    EXPECT_FALSE(LockedFetch(*node, path));

    EXPECT_EQ(node->Download, previous);
    EXPECT_EQ(node->Colour, kStateMoved);
    EXPECT_TRUE(node->StopRequested);
    ExpectIdle();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Covers both rounds: the refusals happened without a single request.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(FetchTest, AStopRequestedBeforeTheFetchIsCleared) {
  ASSERT_TRUE(server.Running());
  TWinHTTP* node = Image(server.Url("/length"));
  // Left over from an earlier stop. If it survived into the new transfer, that transfer would end
  // as soon as it began.
  node->StopRequested = true;
  EXPECT_TRUE(LockedFetch(*node, dir.File("after-stop")));
  EXPECT_FALSE(node->StopRequested);
  EXPECT_EQ(node->Colour, kStateLoaded);
}

// The lock is free while the bytes travel: the server's handler takes it and looks at the
// tree meanwhile. The caller holds it again afterwards, exactly as often as before.
TEST_F(FetchTest, TheCommandLockIsGivenUpDuringTheTransfer) {
  ASSERT_TRUE(server.Running());
  TWinHTTP* node = Image(server.Url("/hook"));
  TWinHTTP* below = Node(*node, false, "http://pages.test/below.jpg");
  // Written by the hook on a server thread before it releases the command lock. Fetch has to take
  // that lock again before it returns, so the test reads the values only after they are complete.
  bool taken = false;
  uint32_t node_colour = 0;
  uint32_t below_colour = 0;
  // Starts at -1, so that a hook that never got the lock cannot be mistaken for a count of zero.
  int32_t root_busy = -1;
  recorder.SetHook([&] {
    // With a limit, a Fetch that kept the lock leads to a failed expectation, where an unlimited
    // wait would block both sides.
    if (!lock.TakeFor(kWaitLimit)) return;
    taken = true;
    node_colour = node->Colour;
    below_colour = below->Colour;
    root_busy = root->BusyCount;
    lock.Release();
  });
  {
    const CommandLockHold hold(&lock);
    EXPECT_TRUE(Fetch(*node, node->Url, dir.File("hooked")));
    EXPECT_TRUE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.HoldCount(), 1u);
  }
  EXPECT_TRUE(taken) << "another thread took the lock during the transfer";
  EXPECT_EQ(node_colour, kStateLoading);
  EXPECT_EQ(below_colour, kStateLoading);
  EXPECT_EQ(root_busy, 1);
  ExpectIdle();

  // A caller holding the lock twice (a command inside a command) gets both holds back.
  TWinHTTP* nested = Image(server.Url("/length"));
  {
    // Giving up one hold of two would leave the lock taken, so Fetch has to release both before
    // the transfer and restore both afterwards.
    const CommandLockHold outer(&lock);
    const CommandLockHold inner(&lock);
    EXPECT_TRUE(Fetch(*nested, nested->Url, dir.File("nested")));
    EXPECT_EQ(lock.HoldCount(), 2u);
  }
  EXPECT_EQ(lock.HoldCount(), 0u);
}

// On the user interface's thread the request runs on a worker while events are processed:
// the server only finishes once the user interface has been pumped three times.
TEST_F(FetchTest, OnTheUiThreadEventsArePumpedWhileTheWorkerRuns) {
  ASSERT_TRUE(server.Running());
  TWinHTTP* node = Image(server.Url("/slow"));
  // Plain variables are enough here: the pump runs on the test's own thread, inside Fetch.
  int pumps = 0;
  bool locked_during_pump = false;
  ActAsUiThread([&] {
    // Remembers a hold seen in any round of the pump, not just in the last one.
    locked_during_pump = locked_during_pump || lock.HeldByCurrentThread();
    if (++pumps == 3) recorder.gate.Open();
  });
  EXPECT_TRUE(LockedFetch(*node, dir.File("pumped")));
  EXPECT_GE(pumps, 3);
  EXPECT_FALSE(locked_during_pump) << "events run with the lock given up";
  EXPECT_EQ(ReadFile(dir.File("pumped")), "first-half second-half");
  // By the time Fetch returns the worker has ended, so nothing writes to the record or the file
  // any more.
  EXPECT_FALSE(node->Download->WorkerRunning);
  EXPECT_TRUE(node->Download->Finished);
}

TEST_F(FetchTest, StopEndsATransferPromptly) {
  ASSERT_TRUE(server.Running());
  CannedServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789",
                       CannedServer::After::Hold);
  ASSERT_TRUE(stalled.Running());
  enum class How { EngineStop, FlagOnly };
  struct Case {
    const char* name;
    bool stalled;  // else the server keeps trickling bytes
    bool ui_thread;
    How how;
  };
  const Case cases[] = {
      {"Stop from another thread, silent server", true, false, How::EngineStop},
      {"flag from another thread, bytes flowing", false, false, How::FlagOnly},
      {"flag while the UI pumps, silent server", true, true, How::FlagOnly},
      {"Stop while the UI pumps, bytes flowing", false, true, How::EngineStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both servers keep their counts over the cases, so an arrival is a count above the one taken
    // here.
    const size_t before = c.stalled ? stalled.Requests().size() : recorder.CountOf("/trickle");
    const auto arrived = [&] {
      return (c.stalled ? stalled.Requests().size() : recorder.CountOf("/trickle")) > before;
    };
    TWinHTTP* node = Image(c.stalled ? stalled.Url("/stalled") : server.Url("/trickle"));
    // Two ways to stop: the engine's Stop, called under the command lock and expected to report
    // success, or just the node's flag, which is set without the lock and which the transfer has
    // to notice by itself.
    const auto stop = [&] {
      if (c.how == How::EngineStop) {
        const CommandLockHold hold(&lock);
        EXPECT_TRUE(Stop(*node));
      } else {
        node->StopRequested = true;
      }
    };
    // The clock's zero point means that no stop has been made yet.
    steady_clock::time_point stopped_at{};
    std::thread stopper;
    if (c.ui_thread) {
      ActAsUiThread([&] {
        // The pump runs many times during one fetch; the test on stopped_at makes it stop the
        // transfer just once, and only after the request has reached the server.
        if (stopped_at == steady_clock::time_point{} && arrived()) {
          stopped_at = steady_clock::now();
          stop();
        }
      });
    } else {
      // Without callbacks no thread counts as the user interface's. Fetch then blocks this thread,
      // so the stop has to come from another one.
      tree.ui = {};
      stopper = std::thread([&] {
        // Leaves stopped_at at zero when nothing arrives, which the assertion after the join
        // reports.
        if (!WaitUntil(arrived)) return;
        stopped_at = steady_clock::now();
        stop();
      });
    }
    bool fetched = true;
    {
      const Watchdog watchdog(lock, *node);
      fetched = LockedFetch(*node, dir.File("stopped"));
    }
    EXPECT_FALSE(fetched);
    // Taken before the join, so that the stopper's own ending is not counted as part of the
    // transfer's.
    const auto ended = steady_clock::now();
    if (stopper.joinable()) stopper.join();
    ASSERT_NE(stopped_at, steady_clock::time_point{}) << "the request never arrived";
    // The bound of 5 seconds lies below the 10 of kWaitLimit, so a transfer ended only by the
    // watchdog, or by the trickle running out, fails here.
    EXPECT_LT(ended - stopped_at, kStopBound);
    EXPECT_EQ(node->Colour, kStateFailed);
    EXPECT_TRUE(node->Download->Failed);
    EXPECT_TRUE(node->Download->Finished);
    ExpectIdle();
  }
}

// The second writer of a file is refused without opening it, so the first one's file is
// whole; the path is free again once the first transfer has ended.
TEST_F(FetchTest, ALocalPathIsHeldByOneTransferAtATime) {
  ASSERT_TRUE(server.Running());
  const std::string path = dir.File("shared.bin");
  TWinHTTP* first = Image(server.Url("/slow"));
  TWinHTTP* second = Image(server.Url("/length"));
  bool first_ok = false;
  // The worker holds the command lock only until its transfer starts, which is what lets the
  // second fetch begin on this thread.
  std::thread worker([&] { first_ok = LockedFetch(*first, path); });
  // Once the request has been noted, the first transfer is under way and holds its path. Without
  // this wait the second one could get there first.
  ASSERT_TRUE(WaitUntil([&] { return recorder.CountOf("/slow") == 1; }));
  // Another spelling of the same path must count as busy too, so paths are not compared letter by
  // letter.
  EXPECT_TRUE(downloader.PathBusy(dir.Path() + "/./shared.bin"));

  EXPECT_FALSE(LockedFetch(*second, path));
  EXPECT_EQ(second->Colour, kStateFailed);
  EXPECT_EQ(recorder.CountOf("/length"), 0u) << "no request for the refused transfer";
  recorder.gate.Open();
  // first_ok is written by the worker and may be read only after the join.
  worker.join();

  EXPECT_TRUE(first_ok);
  EXPECT_EQ(first->Colour, kStateLoaded);
  EXPECT_EQ(ReadFile(path), "first-half second-half");
  EXPECT_FALSE(downloader.PathBusy(path));
  // Uses the same path as before, to show that the finished transfer gave it up and that a new one
  // replaces the old contents.
  TWinHTTP* third = Image(server.Url("/length"));
  EXPECT_TRUE(LockedFetch(*third, path));
  EXPECT_EQ(ReadFile(path), "hello world");
}

TEST_F(FetchTest, DemonstrationAddressesGoThroughTheAnonymiser) {
  ASSERT_TRUE(server.Running());
  // Both prefixes lead to the same test server, so the path it notes tells which way a request
  // went.
  settings.demo_site_prefix = server.Url("/demo/");
  settings.anonymiser_prefix = server.Url("/anon/");
  const std::string demo = server.Url("/demo/x.jpg");
  std::string shouted = demo;
  // Only the scheme is changed, from http to HTTP. The server is still reached, but the address no
  // longer begins with the configured prefix, so it goes out directly.
  shouted.replace(0, 4, "HTTP");
  struct Case {
    const char* name;
    bool anonymous;
    std::string address;
    std::string effective;
    std::string path;  // as the server saw it
  };
  // The anonymiser's prefix is put before the whole address, scheme included. The server therefore
  // sees /anon/ followed by the full demonstration address as the path.
  const Case cases[] = {
      {"demonstration site", true, demo, settings.anonymiser_prefix + demo, "/anon/" + demo},
      {"anonymous off", false, demo, demo, "/demo/x.jpg"},
      {"another site", true, server.Url("/length"), server.Url("/length"), "/length"},
      {"prefix compared exactly", true, shouted, shouted, "/demo/x.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.anonymous = c.anonymous;
    TWinHTTP* node = Image(c.address);
    EXPECT_TRUE(LockedFetch(*node, dir.File("anon")));
    EXPECT_EQ(node->Download->EffectiveUrl, c.effective);
    const std::vector<Seen> seen = recorder.All();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, c.path);
  }
}

TEST_F(FetchTest, TheProxyIsUsedOnlyWhenItsServerIsSet) {
  ASSERT_TRUE(server.Running());
  const TestProxy proxy;
  ASSERT_TRUE(proxy.Running()) << proxy.Log();
  struct Case {
    const char* name;
    std::string proxy_server;
    bool via_proxy;
  };
  const Case cases[] = {
      {"proxy set", "127.0.0.1", true},
      {"no proxy server: port and credentials unused", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.proxy_server = c.proxy_server;
    // Port and credentials are set in both rounds, so the empty server name alone has to keep the
    // proxy out.
    settings.proxy_port = proxy.Port();
    settings.proxy_user = "nobody";
    settings.proxy_password = "secret";
    TWinHTTP* node = Image(server.Url("/length"));
    EXPECT_TRUE(LockedFetch(*node, dir.File("proxied"))) << proxy.Log();
    const std::vector<Seen> seen = recorder.All();
    ASSERT_FALSE(seen.empty());
    // A proxy adds itself to the Via header of what it forwards; a direct request arrives without
    // that header.
    EXPECT_EQ(seen.back().via.find("tinyproxy") != std::string::npos, c.via_proxy)
        << seen.back().via;
  }
}

TEST_F(FetchTest, FetchesToOneHostShareAConnection) {
  for (const bool ui_thread : {false, true}) {
    SCOPED_TRACE(ui_thread ? "workers of the UI thread" : "inline");
    // Each round has its own recorder, server and downloader, so the counts start at zero and no
    // connection is carried over. The downloader is declared after the server, so its kept
    // connection is closed first.
    Recorder seen;
    const TestServer host([&seen](httplib::Server& s) { Routes(s, seen); });
    ASSERT_TRUE(host.Running());
    Downloader shared;
    tree.downloader = &shared;
    // An empty pump will do, since this server answers without waiting for anything from the test.
    if (ui_thread) ActAsUiThread([] {});
    for (const char* name : {"one", "two", "three"}) {
      TWinHTTP* node = Image(host.Url("/length"));
      EXPECT_TRUE(LockedFetch(*node, dir.File(name)));
    }
    EXPECT_EQ(host.RequestCount(), 3u);
    // Three requests over one connection: it has to be kept by the downloader between fetches. In
    // the second round it must also pass from one worker to the next.
    EXPECT_EQ(host.ConnectionCount(), 1u);
    tree.downloader = &downloader;  // `shared` goes at the end of this round
  }
}

}  // namespace
}  // namespace glanoir
