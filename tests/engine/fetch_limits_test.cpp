// Transfers against servers that misbehave on purpose: bodies that never end, silences
// before and after the headers, a slow trickle, a full disk and a missing folder. Each
// must end at its limit with its reason, and leave no file that could pass for a picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/downloader.h"
#include "engine/fetch.h"
#include "engine/http.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "tests/common/consolecapture.h"
#include "tests/common/tempdir.h"
#include "tests/platform/cannedserver.h"
#include "tests/platform/testports.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

using std::chrono::steady_clock;
using testing::ReadFile;
using testing::TempDir;

// Bounds what a server sends, so that a transfer that ignores its cap still ends.
constexpr size_t kEndlessBound = size_t{64} << 20;
// Far above the idle limit plus the second the client may take to notice it.
constexpr std::chrono::seconds kStallBound{6};

void Routes(httplib::Server& server) {
  server.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/jpeg", [](size_t, httplib::DataSink& sink) {
      const std::string block(64 * 1024, 'x');
      // 64 MiB in blocks of 64 KiB makes 1024 writes, far beyond the caps of 1 and 2 MB set by the
      // fixture. A write fails once the client has closed the connection, and returning false then
      // ends the handler early.
      for (size_t sent = 0; sent < kEndlessBound; sent += block.size()) {
        if (!sink.write(block.data(), block.size())) return false;
      }
      sink.done();
      return true;
    });
  });
  server.Get("/announced", [](const httplib::Request&, httplib::Response& response) {
    // A body set whole is sent with its Content-Length, so the client can learn from the headers
    // that 3 MiB exceed the picture cap of 2 MB.
    response.set_content(std::string(size_t{3} << 20, 'y'), "image/jpeg");
  });
  // A byte every 300 ms for about two seconds: slow, never silent for a whole second.
  server.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/jpeg", [](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 7; ++i) {
        if (!sink.write("t", 1)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      sink.done();
      return true;
    });
  });
  server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("complete", "image/jpeg");
  });
  server.Get("/missing.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  server.Get("/elsewhere.jpg", [](const httplib::Request&, httplib::Response& response) {
    // The redirect itself is ordinary HTTP; only its target has a scheme that the transfer must
    // refuse to follow.
    response.set_redirect("ftp://127.0.0.1/x.jpg");
  });
}

// Builds a tree with a root and one page, under which the tests hang a node for each transfer.
// Members are made in the order of their declaration and destroyed in reverse: settings and lock
// come before the tree, which is constructed from both, and the curl set-up comes first so that it
// outlasts the downloader.
class FetchLimitsTest : public ::testing::Test {
 protected:
  FetchLimitsTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    // The caps differ so that the reason shows which one was applied: 1 MB for pages, 2 MB for
    // pictures. Small values also let a transfer reach its limit quickly.
    settings.max_page_mb = 1;
    settings.max_picture_mb = 2;
    settings.page_timeout_seconds = 1;
    settings.image_timeout_seconds = 1;
    tree.downloader = &downloader;
    root = &tree.MakeRoot();
    page = Node(*root, true, "http://pages.test/gallery.html");
  }

  // Nodes are made under the command lock, as every change of the tree is.
  TWinHTTP* Node(TWinHTTP& parent, bool is_page, const std::string& url) {
    const CommandLockHold hold(&lock);
    return TWinHTTP::Create(parent, 0, "", is_page, "", url);
  }

  CurlGlobal curl;
  TestServer server{Routes};
  Downloader downloader;
  TempDir dir;
  HuntSettings settings;
  CommandLock lock{std::chrono::milliseconds(200)};
  HuntTree tree;
  testing::ConsoleCapture console{testing::ConsoleCapture::Language::kEnglish};
  TWinHTTP* root = nullptr;
  TWinHTTP* page = nullptr;
};

TEST_F(FetchLimitsTest, EachTransferEndsAtItsLimitWithItsReasonAndLeavesNoFile) {
  ASSERT_TRUE(server.Running());
  // Four bytes of the announced 1000 arrive, then the connection stays open in silence. Only the
  // idle limit can end this transfer, since the server neither closes nor sends more.
  CannedServer after_headers("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123",
                             CannedServer::After::Hold);
  // Not even a status line is sent, so the idle limit must also count while the client waits for
  // the headers.
  CannedServer before_headers("", CannedServer::After::Hold);
  ASSERT_TRUE(after_headers.Running());
  ASSERT_TRUE(before_headers.Running());
  struct Case {
    const char* name;
    std::string url;
    TransferKind kind;
    bool ok;
    HttpOutcome outcome;
    const char* reason;  // the end of the console line, in English
  };
  // Thumbnails share the cap and the wording of pictures. The trickle is the counterpart to the
  // stalls: it lasts about 2.1 seconds in all, twice the limit of one second, yet succeeds because
  // each gap is only 300 ms.
  const Case cases[] = {
      {"page that never ends", server.Url("/endless"), TransferKind::kPage, false,
       HttpOutcome::TooLarge, "page larger than 1 MB"},
      {"picture that never ends", server.Url("/endless"), TransferKind::kPicture, false,
       HttpOutcome::TooLarge, "picture larger than 2 MB"},
      {"thumbnail that never ends", server.Url("/endless"), TransferKind::kThumbnail, false,
       HttpOutcome::TooLarge, "picture larger than 2 MB"},
      {"picture announced above its cap", server.Url("/announced"), TransferKind::kPicture, false,
       HttpOutcome::TooLarge, "picture larger than 2 MB"},
      {"stall after the headers", after_headers.Url("/after.jpg"), TransferKind::kPicture, false,
       HttpOutcome::Stalled, "no data for 1 s"},
      {"stall before the headers", before_headers.Url("/before.html"), TransferKind::kPage,
       false, HttpOutcome::Stalled, "no data for 1 s"},
      {"trickle below the idle limit", server.Url("/trickle"), TransferKind::kPicture, true,
       HttpOutcome::Ok, ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh node for each case, as the record of a transfer stays on its node and Fetch refuses
    // a node that still has one.
    TWinHTTP* node = Node(*page, false, c.url);
    const std::string path = dir.File("file" + std::to_string(index++) + ".jpg");
    // The capture keeps growing over the cases, so the length before the fetch marks where this
    // case's output begins.
    const size_t console_before = console.Text().size();
    const auto started = steady_clock::now();
    bool ok = false;
    {
      // Fetch expects its caller to hold the command lock. The block ends the hold before the
      // results are examined.
      const CommandLockHold hold(&lock);
      ok = Fetch(*node, c.url, path, c.kind);
    }
    EXPECT_LT(steady_clock::now() - started, kStallBound);
    EXPECT_EQ(ok, c.ok);
    ASSERT_NE(node->Download, nullptr);
    const TransferFailure& failure = node->Download->Failure;
    const std::string line = console.Text().substr(console_before);
    if (c.ok) {
      EXPECT_EQ(failure.kind, FailureKind::kNone);
      EXPECT_EQ(ReadFile(path), "ttttttt");
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(failure.kind, FailureKind::kNetwork);
      // Comparing names instead of values makes a mismatch readable in the test's output.
      EXPECT_EQ(HttpOutcomeName(failure.outcome), std::string(HttpOutcomeName(c.outcome)))
          << failure.text;
      // The comparison covers everything printed since the fetch began, so a second message would
      // fail it as well. A successful fetch prints nothing.
      EXPECT_EQ(line, "cannot load " + c.url + ": " + c.reason + "\n");
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Applies to the successful case too: once the picture stands under its final name, the
    // partial name must be gone.
    EXPECT_FALSE(std::filesystem::exists(path + kPartialSuffix));
  }
  // The default caps, as the window and the tool show them.
  const TransferFailure cap{FailureKind::kNetwork, HttpOutcome::TooLarge, 0, 0, "", 256u << 20, 0};
  EXPECT_EQ(FailureReason(cap, TransferKind::kPage), "page larger than 256 MB");
  // The language is looked up when the text is made, so one stored failure can be worded in
  // either.
  LanguageFrench = true;
  EXPECT_EQ(FailureReason(cap, TransferKind::kPage), "page de plus de 256 Mo");
}

// Each way a server can fail a load ends the console line with its own reason.
TEST_F(FetchLimitsTest, EveryFailedLoadSaysWhy) {
  ASSERT_TRUE(server.Running());
  // Ten bytes of the announced 100 arrive before the connection closes. Unlike a stall, this ends
  // at once and must be told apart from a complete body by the missing 90 bytes.
  CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.", CannedServer::After::Close);
  CannedServer silent("", CannedServer::After::Hold);
  ASSERT_TRUE(cut.Running());
  ASSERT_TRUE(silent.Running());
  // Nothing listens on this port, so the connection is refused at once. Zero means that no port
  // was found.
  const int unused = UnusedLoopbackPort();
  ASSERT_NE(unused, 0);
  struct Case {
    const char* name;
    std::string url;
    HttpOutcome outcome;
    const char* reason;
  };
  const Case cases[] = {
      {"refused port", "http://127.0.0.1:" + std::to_string(unused) + "/x.jpg",
       HttpOutcome::ConnectFailed, "connection refused"},
      {"404", server.Url("/missing.jpg"), HttpOutcome::HttpError, "HTTP 404"},
      {"redirect to another scheme", server.Url("/elsewhere.jpg"), HttpOutcome::ProtocolRefused,
       "unsupported address scheme"},
      {"cut body", cut.Url("/cut.jpg"), HttpOutcome::Incomplete, "response cut short"},
      {"time-out", silent.Url("/silent.jpg"), HttpOutcome::Stalled, "no data for 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWinHTTP* node = Node(*page, false, c.url);
    const size_t console_before = console.Text().size();
    {
      const CommandLockHold hold(&lock);
      // All cases can share one file name, because a failed load leaves nothing under it and gives
      // the path up again.
      EXPECT_FALSE(Fetch(*node, c.url, dir.File("reason.jpg"), TransferKind::kPicture));
    }
    const TransferFailure& failure = node->Download->Failure;
    EXPECT_EQ(failure.kind, FailureKind::kNetwork);
    EXPECT_EQ(HttpOutcomeName(failure.outcome), std::string(HttpOutcomeName(c.outcome)))
        << failure.text;
    // The line names the address that was asked for, even in the redirect case, where the refused
    // address is the target.
    EXPECT_EQ(console.Text().substr(console_before), "cannot load " + c.url + ": " + c.reason + "\n");
  }
}

// The bytes must have somewhere to go: a full disk and a folder that cannot exist fail
// with the system's reason, and whatever was under the name before stays as it was.
TEST_F(FetchLimitsTest, LocalFilesThatCannotBeWrittenFailWithTheSystemsReason) {
  ASSERT_TRUE(server.Running());
  const std::string full = dir.File("full.jpg");
  // Bytes are first written under the partial name. Opening that name follows the link to the
  // device, where each write fails as on a full disk, so the test needs no disk that is really
  // full.
  ASSERT_EQ(symlink("/dev/full", (full + kPartialSuffix).c_str()), 0) << "writes end in ENOSPC";
  const std::string kept = dir.File("kept.jpg");
  testing::WriteFile(kept, "earlier picture");
  // An ordinary file used as a folder in a path makes the system answer ENOTDIR when the partial
  // file is opened.
  testing::WriteFile(dir.File("plain-file"), "not a folder");
  struct Case {
    const char* name;
    std::string path;
    int error_number;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {"full disk", full, ENOSPC, "plus de place sur le disque", "no space left on device"},
      {"folder under a file", dir.File("plain-file/x.jpg"), ENOTDIR,
       "un élément du chemin n'est pas un dossier", "a part of the path is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server answers this address correctly, so only the local file can make the transfer
    // fail.
    TWinHTTP* node = Node(*page, false, server.Url("/small"));
    bool ok = true;
    {
      const CommandLockHold hold(&lock);
      ok = Fetch(*node, node->Url, c.path, TransferKind::kPicture);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(node->Colour, kStateFailed);
    const TransferFailure& failure = node->Download->Failure;
    // The kind separates local faults from network ones; for local faults error_number holds the
    // system's errno, from which the reason is worded.
    EXPECT_EQ(failure.kind, FailureKind::kLocalFile);
    EXPECT_EQ(failure.error_number, c.error_number) << failure.text;
    LanguageFrench = true;
    EXPECT_EQ(FailureReason(failure, TransferKind::kPicture), c.french);
    // Back to English before the next case runs, since the flag is global and outlives the round.
    LanguageFrench = false;
    EXPECT_EQ(FailureReason(failure, TransferKind::kPicture), c.english);
    EXPECT_FALSE(std::filesystem::exists(c.path));
    // is_symlink looks at the entry itself and not at the device behind it, so it shows whether
    // the link was removed. For the path below a plain file, the library takes ENOTDIR as not
    // found and does not throw.
    EXPECT_FALSE(std::filesystem::is_symlink(c.path + kPartialSuffix)) << "the partial file goes";
  }
  // A failed download of an earlier picture's address leaves that picture alone.
  CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nten bytes.", CannedServer::After::Close);
  ASSERT_TRUE(cut.Running());
  TWinHTTP* again = Node(*page, false, cut.Url("/kept.jpg"));
  {
    const CommandLockHold hold(&lock);
    EXPECT_FALSE(Fetch(*again, again->Url, kept, TransferKind::kPicture));
  }
  EXPECT_EQ(again->Download->Failure.outcome, HttpOutcome::Incomplete);
  // The ten bytes that arrived never reached the final name, which a transfer takes over only when
  // it is complete.
  EXPECT_EQ(ReadFile(kept), "earlier picture");
}

}  // namespace
}  // namespace glanoir
