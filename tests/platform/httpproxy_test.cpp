/*
 * Sends requests through a local test proxy to local servers and checks which way each one went.
 * The fixture's fetch helper collects the body through a callback, while the target records the
 * Via header of what reaches it. A test therefore compares two views of one transfer: the result
 * the client returns and the requests the target saw. One test covers TLS through the proxy, and
 * the last one sets proxy variables in the environment and expects them to have no effect.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/curlglobal.h"
#include "platform/httpclient.h"
#include "tests/platform/testports.h"
#include "tests/platform/testproxy.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

constexpr std::chrono::seconds kTransferLimit{20};

// Serves "/target" and remembers the Via header of each request (empty when direct).
class Target {
 public:
  Target()
      : server_([this](httplib::Server& server) {
          server.Get("/target",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       // Handlers run on the server's threads while the test reads the list from
                       // its own, hence the lock.
                       std::lock_guard<std::mutex> hold(mutex_);
                       // Recorded before the response is filled in, so a client that has received
                       // its answer finds its request already in the list.
                       via_.push_back(request.get_header_value("Via"));
                       response.set_content("through", "text/plain");
                     });
        }) {}

  const TestServer& server() const { return server_; }
  std::vector<std::string> Via() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return via_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> via_;
  TestServer server_;  // last: it stops before the state its handler uses goes
};

class HttpProxyTest : public ::testing::Test {
 protected:
  // Runs one GET for the target through the given proxy settings and leaves the body in body_. The
  // body is cleared first, so a refused transfer cannot show the text of the one before it.
  HttpResult Fetch(const HttpProxy& proxy) {
    HttpRequest request;
    request.url = target_.server().Url("/target");
    request.timeout = kTransferLimit;
    request.proxy = proxy;
    body_.clear();
    return client_.Get(request, [this](std::string_view bytes) {
      body_.append(bytes);
      return true;
    });
  }

  // Declared first and so destroyed last, after the client that depends on it.
  CurlGlobal curl_;
  Target target_;  // before the client, which closes its connections first
  HttpClient client_;
  std::string body_;
};

TEST_F(HttpProxyTest, BasicAuthenticationWithTheProxy) {
  const TestProxy proxy(TestProxy::Credentials{"glanoir", "s3cret-word"});
  ASSERT_TRUE(proxy.Running()) << proxy.Log();
  ASSERT_TRUE(target_.server().Running());
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    bool admitted;
  };
  const Case cases[] = {
      {"right credentials", "glanoir", "s3cret-word", true},
      {"wrong password", "glanoir", "guess", false},
      {"wrong user", "intruder", "s3cret-word", false},
      {"no credentials", "", "", false},
  };
  // Number of requests that should have reached the target so far; it grows with admitted cases
  // alone, since the target's list is never reset.
  size_t through = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResult result = Fetch({"127.0.0.1", proxy.Port(), c.user, c.password});
    if (c.admitted) {
      EXPECT_TRUE(result.Succeeded()) << result.error << "\n" << proxy.Log();
      EXPECT_EQ(result.status, 200);
      ++through;
      EXPECT_EQ(body_, "through");
    } else {
      // The proxy's refusal: 407 without credentials, 401 for wrong ones.
      EXPECT_EQ(result.outcome, HttpOutcome::HttpError) << result.error;
      EXPECT_TRUE(result.status == 407 || result.status == 401) << result.status;
      // The text of the proxy's refusal must not reach the caller's callback as if the target had
      // sent it.
      EXPECT_EQ(body_, "");
      if (!c.password.empty()) {
        // Error texts may end up in front of a user, so the password must not appear in them.
        EXPECT_EQ(result.error.find(c.password), std::string::npos) << result.error;
      }
    }
    // Only an authenticated request gets past the proxy, and it does come through it.
    const std::vector<std::string> via = target_.Via();
    ASSERT_EQ(via.size(), through);
    if (!via.empty()) {
      EXPECT_NE(via.back().find("tinyproxy"), std::string::npos) << via.back();
    }
  }
}

TEST_F(HttpProxyTest, ProxyUsedOnlyWhenItsHostIsSet) {
  const TestProxy open_proxy;
  ASSERT_TRUE(open_proxy.Running()) << open_proxy.Log();
  ASSERT_TRUE(target_.server().Running());
  // Zero is taken as a failure to find a port.
  const int dead_port = UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  struct Case {
    const char* name;
    HttpProxy proxy;
    HttpOutcome outcome;
    bool via_proxy;
  };
  const Case cases[] = {
      {"open proxy", {"127.0.0.1", open_proxy.Port(), "", ""}, HttpOutcome::Ok, true},
      // Port, user and password mean nothing without a host.
      {"no host", {"", dead_port, "user", "password"}, HttpOutcome::Ok, false},
      {"nothing listening", {"127.0.0.1", dead_port, "", ""}, HttpOutcome::ConnectFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list grows over the whole test, so each case counts from here. The three cases take it
    // from 0 to 1, from 1 to 2, and then leave it at 2.
    const size_t before = target_.Via().size();
    const HttpResult result = Fetch(c.proxy);
    // Comparing names rather than enum values makes a failure readable; the std::string on one
    // side forces a comparison by content.
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)))
        << result.error;
    const std::vector<std::string> via = target_.Via();
    // A fatal check, because the code below calls back() and needs an entry to be there.
    ASSERT_EQ(via.size(), before + (c.outcome == HttpOutcome::Ok ? 1 : 0));
    if (c.outcome == HttpOutcome::Ok) {
      EXPECT_EQ(!via.back().empty(), c.via_proxy) << via.back();
    }
  }
}

TEST_F(HttpProxyTest, HttpsGoesThroughATunnelAndIsStillVerified) {
  const TestProxy proxy(TestProxy::Credentials{"glanoir", "s3cret-word"});
  ASSERT_TRUE(proxy.Running()) << proxy.Log();
  // No routes are needed: the handshake is expected to fail before a request can be sent.
  TestServer secure([](httplib::Server&) {}, TestServer::Tls::SelfSigned);
  ASSERT_TRUE(secure.Running());
  struct Case {
    const char* name;
    std::string password;
    HttpOutcome outcome;  // the tunnel opens: the certificate is what stops the transfer
  };
  const Case cases[] = {
      {"tunnel opened", "s3cret-word", HttpOutcome::TlsFailed},
      {"tunnel refused", "guess", HttpOutcome::HttpError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = secure.Url("/");
    request.timeout = kTransferLimit;
    request.proxy = {"127.0.0.1", proxy.Port(), "glanoir", c.password};
    const HttpResult result = client_.Get(request, [](std::string_view) { return true; });
    EXPECT_EQ(HttpOutcomeName(result.outcome), std::string(HttpOutcomeName(c.outcome)))
        << result.error;
    if (c.outcome == HttpOutcome::HttpError) {
      EXPECT_TRUE(result.status == 407 || result.status == 401) << result.status;
    }
  }
  // Neither case may deliver a request: the bad certificate ends one and the proxy's refusal the
  // other.
  EXPECT_EQ(secure.RequestCount(), 0u);
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    // The text is copied because the pointer from getenv may become invalid once setenv replaces
    // the variable.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // An unset variable and one set to an empty text are different states, and the optional keeps
    // them apart.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // The pointer is kept, not the text, so the name must outlive this object, as a string literal
  // does.
  const char* name_;
  std::optional<std::string> old_;
};

// The proxy settings are the only source: a proxy named by the environment is not used.
TEST_F(HttpProxyTest, IgnoresProxiesFromTheEnvironment) {
  ASSERT_TRUE(target_.server().Running());
  // Nothing should listen at this address, so a client that followed the environment would fail to
  // connect instead of quietly succeeding.
  const std::string dead = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  const ScopedEnvironment http_proxy("http_proxy", dead);
  const ScopedEnvironment all_proxy("ALL_PROXY", dead);
  // Replaces an inherited exemption list, which could send the request direct and hide that the
  // other variables were being read.
  const ScopedEnvironment no_proxy("NO_PROXY", "");
  const HttpResult result = Fetch({});
  EXPECT_TRUE(result.Succeeded()) << result.error;
  EXPECT_EQ(body_, "through");
}

}  // namespace
}  // namespace glanoir
