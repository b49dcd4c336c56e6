/*
 * Provides the window tests with a scripted web site, helpers that walk the hunt tree, and the
 * fixture that ties tree, workers, commands and refresh together. The site's handlers run on the
 * server's threads and share the gate and the trickle counter with the test under one mutex. The
 * fixture creates nodes under the command lock, because workers use the same tree. Tear-down
 * depends on its order: waiting requests are let go, workers are stopped and joined, and then the
 * tree is emptied.
 */
#include "tests/window/window_testutil.h"

#include "engine/http.h"
#include "engine/nodeops.h"
#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir::window_testing {

namespace {

// Shorter than kPatience (15 s against 20 s), so a transfer that nobody stops still ends within a
// test's wait.
constexpr auto kTrickleFor = std::chrono::seconds(15);

// The colour factors keep each channel within a byte: at most 23 * 9 = 207 and 15 * 13 = 195, so
// the casts lose nothing.
std::string SmallJpeg() {
  Bitmap24 picture = *Bitmap24::Create(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      picture.SetPixel(x, y, {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 13), 80});
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

}  // namespace

// The condition is tried before the clock is looked at, so one that already holds succeeds without
// a sleep. It runs on the calling thread, which lets a test do work in it, such as running a
// queue. It must take whatever locks its data needs.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The question is recorded before anything can throw, so a test sees it even when "Confirm" is
// listed in failing. on_confirm runs before the answer is read and may still change it.
bool TestWindow::Confirm(const std::string& text, const std::string& caption) {
  confirms.push_back(text + "|" + caption);
  if (on_confirm) on_confirm();
  for (const std::string& f : failing) {
    if (f == "Confirm") throw std::runtime_error("Confirm");
  }
  return confirm_answer;
}

// ---- the site ----

Site::Site() : jpeg_(SmallJpeg()), server_([this](httplib::Server& s) { Routes(s); }) {}

// Page 9 gives links to /pic/9_0.jpg up to /pic/9_2.jpg, each around the thumbnail of the same
// number.
std::string Site::GalleryText(int page) {
  std::string text = "<html><body>";
  for (int i = 0; i < kThumbnails; ++i) {
    const std::string n = std::to_string(page) + "_" + std::to_string(i);
    text += "<a href=\"/pic/" + n + ".jpg\"><img src=\"/thumb/" + n + ".jpg\"></a>\n";
  }
  return text + "</body></html>";
}

// The flag is set under the mutex, so a handler between its check and its wait cannot miss the
// wake-up. The gate stays open afterwards, and a second call changes nothing, which lets both the
// fixture and the site call it while closing.
void Site::OpenGate() {
  {
    std::lock_guard guard(mutex_);
    gate_open_ = true;
  }
  gate_opened_.notify_all();
}

// Arrivals are not removed when they are answered, so this counts waiting and served requests
// alike.
size_t Site::GateArrivals(const std::string& path) const {
  std::lock_guard guard(mutex_);
  size_t count = 0;
  for (const std::string& arrived : gate_arrivals_) count += arrived == path ? 1 : 0;
  return count;
}

size_t Site::TrickleBytesSent() const {
  std::lock_guard guard(mutex_);
  return trickle_sent_;
}

void Site::Routes(httplib::Server& s) {
  s.Get(R"(/g/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(GalleryText(std::stoi(request.matches[1])), "text/html");
  });
  // Each picture and thumbnail has the same bytes, whatever its name.
  s.Get(R"(/(pic|thumb)/.*\.jpg)", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(jpeg_, "image/jpeg");
  });
  // Records the arrival before waiting, so a test can see that a request is held. The wait gives
  // the mutex back, so several requests can stand here together. The answer is gallery 9 as HTML
  // even for a path ending in .jpg, and it is also sent when the wait runs out.
  s.Get(R"(/gate/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock guard(mutex_);
    gate_arrivals_.push_back(request.path);
    // Bounded, so that a failing test cannot hold the server for ever.
    gate_opened_.wait_for(guard, kPatience, [this] { return gate_open_; });
    response.set_content(GalleryText(9), "text/html");
  });
  s.Get("/trickle.jpg", [this](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/jpeg", [this](size_t, httplib::DataSink& sink) {
      const auto end = std::chrono::steady_clock::now() + kTrickleFor;
      while (std::chrono::steady_clock::now() < end) {
        // A failed write means that the client has gone; returning false ends the response. The
        // byte is counted only after it was accepted.
        if (!sink.write("x", 1)) return false;
        {
          std::lock_guard guard(mutex_);
          ++trickle_sent_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Marks the end of the chunked body; without it the server would call the provider again.
      sink.done();
      return true;
    });
  });
  // Link texts: two dates inside the criteria's range, one outside; one address that an
  // exclusion line written in lower case must catch in capitals.
  s.Get("/list.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><a href=\"/g/1.html\">01/06/2009</a>"
        "<a href=\"/g/2.html\">02/01/2008</a>"
        "<a href=\"/BANNER/g3.html\">01/06/2009</a>"
        "<a href=\"/g/4.html\">01/05/2009</a></html>",
        "text/html");
  });
  s.Get("/BANNER/g3.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(GalleryText(3), "text/html");
  });
  s.Get("/free.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><img src=\"/pic/f_0.jpg\"><img src=\"/pic/f_1.jpg\">"
        "<a href=\"/g/1.html\"><img src=\"/thumb/1_0.jpg\"></a></html>",
        "text/html");
  });
  s.Get("/lists/m1.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><a href=\"/g/5.html\">a</a><a href=\"/gate/x.html\">b</a></html>",
                         "text/html");
  });
}

// ---- tree helpers ----

void CollectFinishedRecords(TWinHTTP& node) {
  // Only finished records are dropped, as a running transfer still uses its own. The walk goes
  // into binned nodes too.
  if (node.Download != nullptr && node.Download->Finished.load()) node.Download.reset();
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    CollectFinishedRecords(*child);
  }
}

// Looks at direct children only. The pointers stay owned by the tree, so the caller should hold
// the lock while using them.
std::vector<TWinHTTP*> LiveChildren(const TWinHTTP& node) {
  std::vector<TWinHTTP*> children;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (!child->InBin) children.push_back(child);
  }
  return children;
}

std::vector<std::string> LiveChildUrls(const TWinHTTP& node) {
  std::vector<std::string> urls;
  for (TWinHTTP* child : LiveChildren(node)) urls.push_back(child->Url);
  return urls;
}

// ---- the fixture ----

WindowTest::WindowTest(WorkerWalks walks)
    : tree(settings, lock),
      root(nullptr),
      workers(tree, {}, std::move(walks)),
      commands(tree, window, workers, std::chrono::milliseconds(20)),
      refresh(tree, workers, window, Hooks()) {
  settings.destination_folder = dir.Path();
  settings.user_agent = DefaultUserAgent();
  tree.downloader = &downloader;
  root = &tree.MakeRoot();
  // The console is global: it writes into this fixture's view until the destructor detaches it.
  MainConsole.AttachRichEdit(&console);
}

// The hooks look up board_update and selection_frame at each call, so a test can replace them
// between refreshes. The counters go up first, so a hook that throws is counted as well.
RefreshHooks WindowTest::Hooks() {
  RefreshHooks hooks;
  hooks.board_update = [this](TWinHTTP& at) {
    ++board_updates;
    if (board_update) board_update(at);
  };
  hooks.selection_frame = [this] {
    ++frames;
    if (selection_frame) selection_frame();
  };
  hooks.memory_status = [this] { return memory; };
  hooks.job_line = [this](const std::string& line) { job_lines.push_back(line); };
  return hooks;
}

// The gate opens first, or joining a worker held there could take up to kPatience. The console is
// detached only after the join, because workers print to it.
WindowTest::~WindowTest() {
  site.OpenGate();
  {
    // Released again before JoinAll: a worker that needs the lock to finish would otherwise never
    // be joined.
    const CommandLockHold hold(&lock);
    (void)Stop(*root);
  }
  workers.SetStopDown(true);
  workers.JoinAll();
  MainConsole.Detach();
  const CommandLockHold hold(&lock);
  tree.ClearTree();
  CollectFinishedRecords(*root);
  (void)tree.PurgeBin(0);
}

// Text and colour are set under the same hold as the creation, so no thread that respects the lock
// sees the page half made.
TWinHTTP* WindowTest::LoadedPage(const std::string& url, const std::string& text) {
  const CommandLockHold hold(&lock);
  TWinHTTP* page = TWinHTTP::Create(*root, 0, "", true, "", url);
  page->PageText = text;
  page->Colour = kStateLoaded;
  return page;
}

TWinHTTP* WindowTest::Page(const std::string& url) {
  const CommandLockHold hold(&lock);
  return TWinHTTP::Create(*root, 0, "", true, "", url);
}

TWinHTTP* WindowTest::Image(TWinHTTP& parent, const std::string& url,
                            const std::string& thumbnail) {
  const CommandLockHold hold(&lock);
  return TWinHTTP::Create(parent, 0, "", false, thumbnail, url);
}

}  // namespace glanoir::window_testing
