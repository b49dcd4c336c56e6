/*
 * Drives HttpClient through real transfers on the loopback interface. Well-formed replies come
 * from TestServer with the handlers installed by Routes; cut, broken or stalled ones come from a
 * CannedServer built for the case. Most tests walk a table of cases: Request builds a bounded
 * request, Fetch runs it and gathers the body, and the outcome, the bytes delivered and often the
 * server's own counters are compared with the row. The fixture keeps one client for a whole test,
 * so later cases also show that earlier failures left it usable.
 */
#include "platform/httpclient.h"

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/curlglobal.h"
#include "tests/platform/cannedserver.h"
#include "tests/platform/testports.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

using std::chrono::steady_clock;

// Bounds every transfer, so that a fault shows as a failed test and never as a hang.
constexpr std::chrono::seconds kTransferLimit{20};
// How long a stopped transfer may take to end: a correctness bound, far above the ~1 s
// libcurl needs to look at a silent connection again.
constexpr std::chrono::seconds kStopBound{5};

// Fills a server with the handlers the tests name by path. The fixture's plain server and the TLS
// server of the certificate test both use it.
void Routes(httplib::Server& server) {
  server.Get("/length", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello world", "text/plain");
  });
  server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
    // Three writes of 4, 4 and 5 bytes give "one two three", 13 bytes in all. The size cap test
    // relies on this split: after two writes exactly 8 bytes have been delivered.
    response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("one ", 4);
      sink.write("two ", 4);
      sink.write("three", 5);
      sink.done();
      return true;
    });
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("", "text/plain");
  });
  server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
    // The progress test expects these 262144 bytes both as received and as announced.
    response.set_content(std::string(256 * 1024, 'x'), "application/octet-stream");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  server.Get("/failing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("server error", "text/plain");
  });
  // Each redirect has a body of its own, so a test notices if those bytes reach the sink in place
  // of, or ahead of, the target's. The inner handler copies the pointer, which stays valid because
  // the targets are string literals.
  const auto redirect = [&server](const char* from, const char* to) {
    server.Get(from, [to](const httplib::Request&, httplib::Response& response) {
      response.set_content("redirect body", "text/plain");
      response.set_redirect(to);
    });
  };
  redirect("/moved", "/length");
  redirect("/moved-to-chunked", "/chunked");
  redirect("/loop", "/loop");
  redirect("/to-file", "file:///etc/passwd");
  redirect("/to-ftp", "ftp://127.0.0.1/");
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Starts each request from the defaults plus the overall time limit; tests then change the
  // fields they are about.
  static HttpRequest Request(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = kTransferLimit;
    return request;
  }

  HttpResult Fetch(const HttpRequest& request, std::string& body,
                   const std::atomic<bool>* stop = nullptr) {
    // Emptied first because the tests reuse one string for all their cases; otherwise the bytes of
    // the previous case would be compared as well.
    body.clear();
    const HttpSink sink = [&body](std::string_view bytes) {
      body.append(bytes);
      return true;
    };
    return client_.Get(request, sink, {}, stop);
  }

  // Declared first so that it is built before the client and destroyed after it: a client works
  // only while a CurlGlobal lives, as the last test shows.
  CurlGlobal curl_;
  // Before the client: the client closes its connection first, so the server stops at once.
  TestServer server_{Routes};
  HttpClient client_;
  std::string body_;
};

TEST_F(HttpClientTest, ResponsesFromARealServer) {
  struct Case {
    const char* path;
    bool follow;
    HttpOutcome outcome;
    long status;
    std::string body;                   // what reaches the sink
    std::optional<uint64_t> announced;  // checked on success only
    const char* final_path;             // nullptr: not checked
  };
  // Rows that do not end in Ok expect an empty body: error pages and redirect bodies are kept from
  // the sink. Where a redirect is refused or the loop runs out, the status is still the 302 of the
  // last reply received.
  const Case cases[] = {
      {"/length", true, HttpOutcome::Ok, 200, "hello world", 11, "/length"},
      {"/chunked", true, HttpOutcome::Ok, 200, "one two three", std::nullopt, "/chunked"},
      {"/empty", true, HttpOutcome::Ok, 200, "", 0, "/empty"},
      {"/missing", true, HttpOutcome::HttpError, 404, "", {}, "/missing"},
      {"/failing", true, HttpOutcome::HttpError, 500, "", {}, "/failing"},
      {"/moved", true, HttpOutcome::Ok, 200, "hello world", 11, "/length"},
      {"/moved-to-chunked", true, HttpOutcome::Ok, 200, "one two three", std::nullopt, "/chunked"},
      {"/moved", false, HttpOutcome::RedirectNotFollowed, 302, "", {}, "/moved"},
      {"/loop", true, HttpOutcome::TooManyRedirects, 302, "", {}, nullptr},
      {"/to-file", true, HttpOutcome::ProtocolRefused, 302, "", {}, nullptr},
      {"/to-ftp", true, HttpOutcome::ProtocolRefused, 302, "", {}, nullptr},
  };
  ASSERT_TRUE(server_.Running());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.follow ? " following" : " not following"));
    HttpRequest request = Request(server_.Url(c.path));
    request.follow_redirects = c.follow;
    const HttpResult result = Fetch(request, body_);
    // Names are compared instead of enum values so that a failure prints readable text; the
    // std::string makes it a comparison of contents.
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(body_, c.body);
    EXPECT_EQ(result.received, c.body.size());
    // The error text must be empty on success and filled on failure, never the other way round.
    EXPECT_EQ(result.Succeeded(), result.error.empty()) << result.error;
    if (c.outcome == HttpOutcome::Ok) {
      EXPECT_EQ(result.announced, c.announced);
    }
    if (c.final_path != nullptr) {
      EXPECT_EQ(result.effective_url, server_.Url(c.final_path));
    }
  }
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndHeaderInjection) {
  ASSERT_TRUE(server_.Running());
  const std::string port = std::to_string(server_.Port());
  struct Case {
    std::string url;
    std::string referrer;
    std::string user_agent;
    HttpOutcome outcome;
  };
  // The NUL byte is added through std::string(1, '\0'), since a literal converted to a string
  // would end there. Handed on as a C string, that URL would shrink to the valid /length and
  // succeed, which is why it has to be refused beforehand. The line breaks in the referrer and the
  // agent would otherwise start a header line of their own.
  const Case cases[] = {
      {"file:///etc/passwd", "", "", HttpOutcome::ProtocolRefused},
      {"ftp://127.0.0.1:" + port + "/", "", "", HttpOutcome::ProtocolRefused},
      {"dict://127.0.0.1:" + port + "/", "", "", HttpOutcome::ProtocolRefused},
      {"gopher://127.0.0.1:" + port + "/", "", "", HttpOutcome::ProtocolRefused},
      {server_.Url("/length"), "http://a.test/\r\nX-Injected: 1", "", HttpOutcome::BadAddress},
      {server_.Url("/length"), "", "agent\nX-Injected: 1", HttpOutcome::BadAddress},
      {server_.Url("/length") + std::string(1, '\0') + "tail", "", "", HttpOutcome::BadAddress},
      {server_.Url("/two words"), "", "", HttpOutcome::BadAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " | " + c.referrer + " | " + c.user_agent);
    HttpRequest request = Request(c.url);
    request.referrer = c.referrer;
    request.user_agent = c.user_agent;
    const HttpResult result = Fetch(request, body_);
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)));
    EXPECT_EQ(body_, "");
    EXPECT_FALSE(result.error.empty());
  }
  // The server is shared by all cases, so one check at the end shows that none of them got a
  // request through.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Header names and values of a request head, the request line left out.
std::map<std::string, std::string> HeaderFields(const std::string& head) {
  std::map<std::string, std::string> fields;
  // Starting at the first line break skips the request line. For "GET / HTTP/1.1\r\nHost: a" the
  // break is at 14, the text from 16 on is "Host: a", and the colon at 4 splits it into "Host" and
  // "a". No further break is found, so that line is the last.
  size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string text = head.substr(start, end == std::string::npos ? end : end - start);
    const size_t colon = text.find(": ");
    // Lines without a colon and space are passed over, and a repeated name keeps its last value.
    if (colon != std::string::npos) fields[text.substr(0, colon)] = text.substr(colon + 2);
    line = end;
  }
  return fields;
}

TEST_F(HttpClientTest, SendsOnlyTheHeadersItIsGiven) {
  struct Case {
    std::string referrer;
    std::string user_agent;
    std::map<std::string, std::string> expected;  // Host aside
  };
  const Case cases[] = {
      {"http://site.test/parent.html",
       "Glanoir/1.2",
       {{"Referer", "http://site.test/parent.html"}, {"User-Agent", "Glanoir/1.2"}}},
      {"http://site.test/other.html", "", {{"Referer", "http://site.test/other.html"}}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("referrer '" + c.referrer + "', agent '" + c.user_agent + "'");
    // A new server for each case keeps Requests() down to the one request under test.
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                        CannedServer::After::Close);
    ASSERT_TRUE(server.Running());
    HttpRequest request = Request(server.Url("/page?x=1"));
    request.referrer = c.referrer;
    request.user_agent = c.user_agent;
    EXPECT_TRUE(Fetch(request, body_).Succeeded());
    const std::vector<std::string> requests = server.Requests();
    // Stops the test here if the count is wrong, as the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /page?x=1 HTTP/1.1");
    std::map<std::string, std::string> fields = HeaderFields(requests[0]);
    // Host holds a port that changes from run to run, so it is only required to be present and
    // then taken out. What remains must equal the expected map exactly, so a header libcurl adds
    // by itself, such as Accept, fails the test.
    EXPECT_EQ(fields.erase("Host"), 1u);
    EXPECT_EQ(fields, c.expected);
  }
}

TEST_F(HttpClientTest, BodyCutShortOrBrokenIsAFailure) {
  struct Case {
    const char* name;
    std::string reply;
    HttpOutcome outcome;
    std::string body;
  };
  // Bytes that arrive before the fault still reach the sink, so callers must go by the outcome and
  // not by having data. In the third row the chunk size A is hexadecimal for 10, but only the 5
  // bytes of "world" follow. For the 404 the status decides the outcome, although its body is cut
  // short too.
  const Case cases[] = {
      {"1000 bytes announced, 10 sent", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789",
       HttpOutcome::Incomplete, "0123456789"},
      {"chunked, last chunk missing",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       HttpOutcome::Incomplete, "hello"},
      {"chunked, cut inside a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA\r\nworld",
       HttpOutcome::Incomplete, "helloworld"},
      {"chunked, size not hexadecimal",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
       HttpOutcome::Incomplete, ""},
      {"error status, body cut short",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\nmissing", HttpOutcome::HttpError, ""},
      {"no reply at all", "", HttpOutcome::Other, ""},
      // Controls: complete bodies without a length are successes.
      {"chunked, complete",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       HttpOutcome::Ok, "hello"},
      {"ended by closing the connection", "HTTP/1.0 200 OK\r\n\r\nhello", HttpOutcome::Ok, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server(c.reply, CannedServer::After::Close);
    ASSERT_TRUE(server.Running());
    const HttpResult result = Fetch(Request(server.Url("/cut")), body_);
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)))
        << result.error;
    EXPECT_EQ(body_, c.body);
    EXPECT_EQ(result.received, c.body.size());
  }
}

TEST_F(HttpClientTest, StopFromAnotherThreadEndsAStalledTransfer) {
  struct Case {
    const char* name;
    std::string reply;  // sent, then the server goes silent
    std::string body;
  };
  const Case cases[] = {
      {"nothing sent", "", ""},
      {"head cut off", "HTTP/1.1 200 OK\r\nContent-Len", ""},
      {"body stalls", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789", "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hold keeps the connection open after the reply, so the client sees silence and not an end of
    // stream.
    CannedServer server(c.reply, CannedServer::After::Hold);
    ASSERT_TRUE(server.Running());
    std::atomic<bool> stop{false};
    steady_clock::time_point stopped_at;
    std::thread stopper([&] {
      // Stop only once the request is on the wire, so that the transfer is really stalled.
      const auto give_up = steady_clock::now() + kTransferLimit;
      // The deadline ends this loop even if no request ever arrives; without it the join below
      // could wait forever.
      while (server.Requests().empty() && steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // CannedServer records a request before it sends the reply, so this pause gives the reply
      // time to arrive. Without it the stop could come before the ten body bytes the last case
      // expects.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stopped_at = steady_clock::now();
      stop.store(true);
    });
    const HttpResult result = Fetch(Request(server.Url("/stall")), body_, &stop);
    // Taken before the join, so that waiting for the helper thread is not counted. Reading
    // stopped_at without a lock is fine after the join, which orders it behind the write.
    const auto ended_at = steady_clock::now();
    stopper.join();
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(HttpOutcome::Aborted)))
        << result.error;
    EXPECT_EQ(body_, c.body);
    EXPECT_LT(ended_at - stopped_at, kStopBound);
  }
}

TEST_F(HttpClientTest, StopSetBeforehandSendsNothing) {
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", CannedServer::After::Close);
  ASSERT_TRUE(server.Running());
  const std::atomic<bool> stop{true};
  const HttpResult result = Fetch(Request(server.Url("/")), body_, &stop);
  EXPECT_EQ(result.outcome, HttpOutcome::Aborted);
  // The server counts a connection as soon as it accepts it, so zero means that the client did not
  // even connect.
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(HttpClientTest, TimeOutAndRefusedConnection) {
  CannedServer silent("", CannedServer::After::Hold);
  ASSERT_TRUE(silent.Running());
  HttpRequest stalled = Request(silent.Url("/"));
  // Replaces the 20 s limit. The connection succeeds and then nothing comes, so only the overall
  // time limit is left to end the transfer.
  stalled.timeout = std::chrono::milliseconds(300);
  const HttpResult timed_out = Fetch(stalled, body_);
  EXPECT_EQ(timed_out.outcome, HttpOutcome::Timeout) << timed_out.error;

  const int port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  const HttpResult refused =
      Fetch(Request("http://127.0.0.1:" + std::to_string(port) + "/"), body_);
  EXPECT_EQ(refused.outcome, HttpOutcome::ConnectFailed) << refused.error;
  // No reply was received, so there is no status to report.
  EXPECT_EQ(refused.status, 0);
}

// A listener whose backlog is full: the kernel drops further connection attempts, so a
// client waits without ever connecting.
class FullBacklog {
 public:
  // The port is set only after socket, bind, listen and getsockname have all succeeded; on any
  // failure it stays 0 and Ready() is false.
  FullBacklog() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Nothing accepts these connections, so they use up the queue of the listener. The sockets are
    // non-blocking because a connect that finds the queue full would otherwise wait in the
    // constructor. The results are ignored: an attempt still in progress is expected here.
    for (int& client : clients_) {
      client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      (void)connect(client, reinterpret_cast<sockaddr*>(&address), length);
    }
  }
  ~FullBacklog() {
    for (int client : clients_) {
      if (client >= 0) close(client);
    }
    if (listener_ >= 0) close(listener_);
  }
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;
  [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  [[nodiscard]] bool Ready() const { return port_ != 0; }

 private:
  int listener_ = -1;
  int port_ = 0;
  int clients_[4] = {-1, -1, -1, -1};
};

// Each kind of silence has its own outcome: no connection at all, nothing after the
// connection, nothing after the headers; a slow but steady body is not a stall.
TEST_F(HttpClientTest, ConnectTimeOutAndStallsAreToldApart) {
  FullBacklog unreachable;
  ASSERT_TRUE(unreachable.Ready());
  CannedServer silent("", CannedServer::After::Hold);
  CannedServer after_headers("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nbegun",
                             CannedServer::After::Hold);
  ASSERT_TRUE(silent.Running());
  ASSERT_TRUE(after_headers.Running());
  struct Case {
    const char* name;
    std::string url;
    HttpOutcome outcome;
  };
  const Case cases[] = {
      {"never connected", unreachable.Url(), HttpOutcome::ConnectTimeout},
      {"silent before the headers", silent.Url("/"), HttpOutcome::Stalled},
      {"silent after the headers", after_headers.Url("/"), HttpOutcome::Stalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request = Request(c.url);
    // Both limits are far below the overall 20 s, and they differ, so each silence runs into the
    // limit meant for it: 500 ms to connect, 700 ms without data once connected.
    request.connect_timeout = std::chrono::milliseconds(500);
    request.idle_timeout = std::chrono::milliseconds(700);
    const auto started = std::chrono::steady_clock::now();
    const HttpResult result = Fetch(request, body_);
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)))
        << result.error;
    // Five seconds leaves room for a slow machine yet stays well under the overall limit, so a
    // transfer ended by that limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    if (c.outcome == HttpOutcome::Stalled) {
      // The message gives the idle limit in seconds: 700 ms reads as 0.7 s.
      EXPECT_EQ(result.error, "no data for 0.7 s");
    }
  }
}

TEST_F(HttpClientTest, CertificatesAreVerified) {
  TestServer tls_server(Routes, TestServer::Tls::SelfSigned);
  ASSERT_TRUE(tls_server.Running());
  const HttpResult result = Fetch(Request(tls_server.Url("/length")), body_);
  EXPECT_EQ(result.outcome, HttpOutcome::TlsFailed) << result.error;
  EXPECT_EQ(body_, "");
  // The handshake has to fail before the request is sent; a count above zero would mean that it
  // went out to a server whose certificate was not accepted.
  EXPECT_EQ(tls_server.RequestCount(), 0u);
}

TEST_F(HttpClientTest, KeepsTheConnectionBetweenTransfers) {
  ASSERT_TRUE(server_.Running());
  // A small error page is read to its end, so even it leaves the connection usable.
  for (const char* path : {"/length", "/missing", "/chunked", "/moved", "/length"}) {
    SCOPED_TRACE(path);
    const HttpResult result = Fetch(Request(server_.Url(path)), body_);
    // The paths end in different outcomes, /missing in an HTTP error, so this only rules out the
    // catch-all one.
    EXPECT_NE(result.outcome, HttpOutcome::Other) << result.error;
  }
  // Five paths make six requests, because /moved is followed by a second one for /length.
  EXPECT_EQ(server_.RequestCount(), 6u);
  EXPECT_EQ(server_.ConnectionCount(), 1u);

  // Connections belong to a client and are not shared: a second client has to open its own, which
  // raises the count from 1 to 2.
  HttpClient another;
  EXPECT_TRUE(another.Get(Request(server_.Url("/length")), [](std::string_view) { return true; })
                  .Succeeded());
  EXPECT_EQ(server_.ConnectionCount(), 2u);
}

TEST_F(HttpClientTest, WorksAgainAfterAnAbortedTransfer) {
  CannedServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789",
                       CannedServer::After::Hold);
  ASSERT_TRUE(stalled.Running() && server_.Running());
  std::atomic<bool> stop{false};
  // The sink accepts the bytes and only raises the flag, so the transfer must end as Aborted;
  // returning false would end it as SinkFailed.
  const HttpSink stop_on_first_bytes = [&stop](std::string_view) {
    stop.store(true);
    return true;
  };
  const HttpResult aborted = client_.Get(Request(stalled.Url("/")), stop_on_first_bytes, {}, &stop);
  EXPECT_EQ(aborted.outcome, HttpOutcome::Aborted) << aborted.error;

  // Uses the same client on purpose: the aborted transfer must leave neither its stop flag nor
  // half a response behind.
  const HttpResult again = Fetch(Request(server_.Url("/length")), body_);
  EXPECT_TRUE(again.Succeeded()) << again.error;
  EXPECT_EQ(body_, "hello world");
}

TEST_F(HttpClientTest, SinkRefusalsAndSizeCap) {
  enum class Sink { Accepts, Refuses, Throws };
  struct Case {
    const char* path;
    Sink sink;
    uint64_t max_body;
    HttpOutcome outcome;
    uint64_t received;
  };
  // Bytes count as received only once the sink has taken them, so a refusal or an exception leaves
  // 0. With a cap of 10 the chunked body passes 4 and then 8 bytes, and the next 5 would make 13,
  // so it stops at 8. The cap is inclusive: 11 and 13 bytes fit caps of 11 and 13. A cap of 0 is
  // expected to set no limit, since the first two rows fail in the sink and not as too large.
  const Case cases[] = {
      {"/length", Sink::Refuses, 0, HttpOutcome::SinkFailed, 0},
      {"/length", Sink::Throws, 0, HttpOutcome::SinkFailed, 0},
      {"/length", Sink::Accepts, 10, HttpOutcome::TooLarge, 0},   // refused by its length
      {"/chunked", Sink::Accepts, 10, HttpOutcome::TooLarge, 8},  // refused as it comes
      {"/length", Sink::Accepts, 11, HttpOutcome::Ok, 11},
      {"/chunked", Sink::Accepts, 13, HttpOutcome::Ok, 13},
  };
  ASSERT_TRUE(server_.Running());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " sink " + std::to_string(static_cast<int>(c.sink)) +
                 " cap " + std::to_string(c.max_body));
    HttpRequest request = Request(server_.Url(c.path));
    request.max_body = c.max_body;
    const HttpSink sink = [&c](std::string_view) {
      // The exception must come back as an outcome with its text in the error, and not leave Get,
      // whose callbacks run beneath libcurl's C code.
      if (c.sink == Sink::Throws) throw std::runtime_error("disk on fire");
      return c.sink == Sink::Accepts;
    };
    const HttpResult result = client_.Get(request, sink);
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)))
        << result.error;
    EXPECT_EQ(result.received, c.received);
    if (c.sink == Sink::Throws) {
      EXPECT_NE(result.error.find("disk on fire"), std::string::npos);
    }
  }
}

TEST_F(HttpClientTest, ProgressReportsBytesAndAnnouncedLength) {
  struct Case {
    const char* path;
    uint64_t size;
    uint64_t announced;
  };
  // A chunked reply announces no length, which progress reports as 0, whereas the result of a
  // transfer leaves its announced length unset.
  const Case cases[] = {{"/big", 256 * 1024, 256 * 1024}, {"/chunked", 13, 0}};
  ASSERT_TRUE(server_.Running());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    const HttpProgress progress = [&reports](uint64_t received, uint64_t announced) {
      reports.emplace_back(received, announced);
    };
    const HttpResult result = client_.Get(
        Request(server_.Url(c.path)), [](std::string_view) { return true; }, progress);
    ASSERT_TRUE(result.Succeeded()) << result.error;
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(c.size, c.announced));
    // Received bytes may never go down, and two reports in a row may not be identical. The count
    // may stay the same if the announced length changes, as it can when the headers arrive.
    for (size_t i = 1; i < reports.size(); ++i) {
      EXPECT_LE(reports[i - 1].first, reports[i].first);
      EXPECT_NE(reports[i - 1], reports[i]);
    }
  }
}

TEST_F(HttpClientTest, ProgressCallbackThatThrowsFailsTheTransfer) {
  ASSERT_TRUE(server_.Running());
  const HttpProgress progress = [](uint64_t, uint64_t) { throw std::runtime_error("no"); };
  const HttpResult result = client_.Get(
      Request(server_.Url("/big")), [](std::string_view) { return true; }, progress);
  // A fault in the progress callback is kept apart from one in the sink, which would give
  // SinkFailed.
  EXPECT_EQ(result.outcome, HttpOutcome::Other);
  EXPECT_FALSE(result.error.empty());
}

TEST(CurlGlobalTest, ClientsWorkOnlyWhileAnInstanceLives) {
  {
    // This test stands outside the fixture, whose own CurlGlobal would make the client ready.
    // Without an instance, Get must return a failure and not crash.
    HttpClient orphan;
    EXPECT_FALSE(orphan.Ready());
    HttpRequest request;
    request.url = "http://127.0.0.1:1/";
    const HttpResult result = orphan.Get(request, [](std::string_view) { return true; });
    EXPECT_EQ(result.outcome, HttpOutcome::Other);
  }
  // Held by pointer so that the test can choose the moment it ends.
  auto outer = std::make_unique<CurlGlobal>();
  ASSERT_TRUE(outer->Ok());
  {
    // Instances may nest: when the inner one goes, libcurl has to stay up for the outer one, and
    // only the end of the last one makes Active() false.
    CurlGlobal inner;
    EXPECT_TRUE(inner.Ok());
  }
  EXPECT_TRUE(CurlGlobal::Active());
  EXPECT_TRUE(HttpClient().Ready());
  outer.reset();
  EXPECT_FALSE(CurlGlobal::Active());
}

}  // namespace
}  // namespace glanoir
