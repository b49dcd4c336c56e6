/*
 * Runs HTTP clients on several threads against one local server, with a common share object, and
 * counts both the good transfers and the connections the server saw. Clients are either owned by a
 * thread for its lifetime or leased from a pool for each transfer. In both cases connection reuse
 * is judged from the server's side. The last test looks at how many idle clients the pool retains.
 */
#include "platform/httpshare.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/curlglobal.h"
#include "platform/httpclientpool.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

constexpr int kThreads = 4;
constexpr int kTransfersPerThread = 8;

void Routes(httplib::Server& server) {
  server.Get(R"(/item/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("item " + request.matches[1].str(), "text/plain");
  });
}

HttpRequest Request(const TestServer& server, int item) {
  HttpRequest request;
  request.url = server.Url("/item/" + std::to_string(item));
  request.timeout = std::chrono::seconds(20);
  return request;
}

// True when the transfer succeeded with the item's own body.
bool FetchItem(HttpClient& client, const TestServer& server, int item) {
  std::string body;
  const HttpResult result = client.Get(Request(server, item), [&body](std::string_view bytes) {
    body.append(bytes);
    return true;
  });
  // Each item has its own text, so a body delivered to the wrong client fails here even when the
  // transfer itself succeeded.
  return result.Succeeded() && body == "item " + std::to_string(item);
}

class HttpShareTest : public ::testing::Test {
 protected:
  CurlGlobal curl_;
  // Belongs to the fixture so that it outlives the clients and pools which the tests build on it.
  HttpShare share_;
  TestServer server_{Routes};
};

TEST_F(HttpShareTest, ClientsOnSeveralThreadsShareItSafely) {
  ASSERT_TRUE(share_.Ready());
  ASSERT_TRUE(server_.Running());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &good] {
      HttpClient client(&share_);
      for (int i = 0; i < kTransfersPerThread; ++i) {
        // Item numbers never repeat across threads, since i stays below 100: thread 2 on transfer
        // 5 asks for item 205.
        if (FetchItem(client, server_, t * 100 + i)) ++good;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kTransfersPerThread);
  // Each client kept its own connection for all its transfers.
  EXPECT_EQ(server_.ConnectionCount(), static_cast<size_t>(kThreads));
}

TEST_F(HttpShareTest, PoolLendsClientsWithTheirConnections) {
  ASSERT_TRUE(server_.Running());
  HttpClientPool pool(&share_);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, this, t, &good] {
      // A lease per transfer, as a worker made for one transfer would take it.
      for (int i = 0; i < kTransfersPerThread; ++i) {
        // The lease ends with each iteration, so the next transfer may get a different client.
        HttpClientPool::Lease client = pool.Acquire();
        if (FetchItem(*client, server_, t * 100 + i)) ++good;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kTransfersPerThread);
  // No more clients were made than were ever busy at once, and each reused its connection.
  EXPECT_LE(pool.IdleCount(), static_cast<size_t>(kThreads));
  EXPECT_EQ(server_.ConnectionCount(), pool.IdleCount());
}

TEST_F(HttpShareTest, PoolKeepsABoundedNumberOfIdleClients) {
  HttpClientPool pool(&share_);
  {
    std::vector<HttpClientPool::Lease> leases;
    // All leases are held at once, which makes the pool hand out three clients more than it may
    // keep.
    for (size_t i = 0; i < HttpClientPool::kMaxIdle + 3; ++i) leases.push_back(pool.Acquire());
    EXPECT_EQ(pool.IdleCount(), 0u);
  }
  // The leases have ended together and the three surplus clients were not retained.
  EXPECT_EQ(pool.IdleCount(), HttpClientPool::kMaxIdle);
  {
    HttpClientPool::Lease lease = pool.Acquire();
    EXPECT_TRUE(lease->Ready());
    // One fewer idle client shows that the lease came from the idle ones and was not newly made.
    EXPECT_EQ(pool.IdleCount(), HttpClientPool::kMaxIdle - 1);
  }
  EXPECT_EQ(pool.IdleCount(), HttpClientPool::kMaxIdle);
}

}  // namespace
}  // namespace glanoir
