/*
 * Checks a sink that puts the body of an HTTP transfer into a file, using real files in a
 * temporary folder and /dev/full as a disk with no room left. The first tests push pieces straight
 * into the sink and read the file back. The last one hands the sink to an HTTP client and looks at
 * the outcome the client reports as well as at the bytes left behind.
 */
#include "platform/httpfilesink.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/curlglobal.h"
#include "tests/common/tempdir.h"
#include "tests/platform/cannedserver.h"

namespace glanoir {
namespace {

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HttpFileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }

  testing::TempDir temp_;
  // Initialised from temp_, so it has to stay declared after it.
  const std::filesystem::path folder_{temp_.Path()};
};

TEST_F(HttpFileSinkTest, WritesEveryPieceAndReplacesAnOldFile) {
  const std::filesystem::path file = folder_ / "picture.jpg";
  // The unnamed stream closes at the end of this statement, so the old text is on disk before the
  // sink opens the file.
  std::ofstream(file) << "an older and much longer content that must disappear";
  // An empty piece, a large one and a lone NUL byte: 2 + 0 + 100000 + 1 = 100003 bytes must be
  // counted and stored.
  const std::vector<std::string> pieces = {"ab", "", std::string(100000, 'z'),
                                           std::string(1, '\0')};
  HttpFileSink sink(file.string());
  ASSERT_TRUE(sink.IsOpen()) << sink.Error();
  const HttpSink write = sink.AsSink();
  std::string expected;
  for (const std::string& piece : pieces) {
    EXPECT_TRUE(write(piece));
    expected += piece;
  }
  EXPECT_EQ(sink.Written(), expected.size());
  EXPECT_TRUE(sink.Close());
  EXPECT_EQ(Contents(file), expected);
  EXPECT_TRUE(sink.Error().empty());
}

TEST_F(HttpFileSinkTest, ReportsWhatCannotBeOpenedOrWritten) {
  HttpFileSink missing((folder_ / "no-such-folder" / "x.jpg").string());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_NE(missing.Error().find("no-such-folder"), std::string::npos);
  EXPECT_FALSE(missing.Write("data"));
  EXPECT_FALSE(missing.Close());

  // On Linux this device opens normally and fails each write with ENOSPC.
  HttpFileSink full("/dev/full");
  ASSERT_TRUE(full.IsOpen()) << full.Error();
  EXPECT_FALSE(full.Write("data"));
  EXPECT_FALSE(full.Error().empty());
  EXPECT_EQ(full.Written(), 0u);
}

TEST_F(HttpFileSinkTest, AdoptsTheCallersDescriptor) {
  const std::filesystem::path file = folder_ / "page.html";
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(descriptor, 0);
  HttpFileSink sink = HttpFileSink::Adopt(descriptor);
  EXPECT_TRUE(sink.IsOpen());
  EXPECT_TRUE(sink.Write("<html>"));
  EXPECT_TRUE(sink.Close());
  EXPECT_EQ(Contents(file), "<html>");
  // Reading the file back may have reused this descriptor number, but that stream is closed again
  // by now.
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);  // closed by the sink
}

// The file stays on disk whatever the outcome; the failure still reaches the caller.
TEST_F(HttpFileSinkTest, TransfersThatFailLeaveTheirBytes) {
  CurlGlobal curl;
  HttpClient client;
  // Announces 1000 bytes, sends 10 and closes the connection.
  CannedServer cut("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789",
                   CannedServer::After::Close);
  ASSERT_TRUE(cut.Running());
  const std::filesystem::path file = folder_ / "cut.jpg";
  HttpRequest request;
  request.url = cut.Url("/cut.jpg");
  request.timeout = std::chrono::seconds(20);
  {
    HttpFileSink sink(file.string());
    ASSERT_TRUE(sink.IsOpen());
    const HttpResult result = client.Get(request, sink.AsSink());
    EXPECT_EQ(result.outcome, HttpOutcome::Incomplete) << result.error;
  }
  EXPECT_EQ(Contents(file), "0123456789");

  HttpFileSink full("/dev/full");
  ASSERT_TRUE(full.IsOpen());
  const HttpResult no_room = client.Get(request, full.AsSink());
  EXPECT_EQ(no_room.outcome, HttpOutcome::SinkFailed) << no_room.error;
  EXPECT_EQ(no_room.received, 0u);
}

}  // namespace
}  // namespace glanoir
