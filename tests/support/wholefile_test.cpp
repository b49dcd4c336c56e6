/*
 * Reads files, pipes and redirected standard input through `WholeFile` and compares the text with
 * known content. The path "-" stands for standard input, which a scoped object swaps for a
 * descriptor of the test and puts back afterwards. Failures are checked on an object that already
 * holds a page, so that stale text would show.
 */
#include "support/wholefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// Bytes of every value, in a pattern that no shifted copy of it matches.
std::string Content(size_t size) {
  std::string content(size, '\0');
  // `k * 7` alone repeats every 256 bytes; `k / 251` breaks that. Byte 0 is 0, but byte 256 is
  // (1792 + 1) & 0xFF = 1.
  for (size_t k = 0; k < size; ++k) content[k] = static_cast<char>((k * 7 + k / 251) & 0xFF);
  return content;
}

// Puts `fd` in the place of standard input until the object goes.
class StandardInputFrom {
 public:
  // The copy must be made first, since `dup2` closes what descriptor 0 held. `fd` itself stays the
  // caller's to close.
  explicit StandardInputFrom(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  // A copy would restore and close the same saved descriptor a second time.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

enum class Source { kPath, kStandardInputPipe, kStandardInputFile };

struct Case {
  const char* name;
  size_t size;
  Source source;
  size_t already_read = 0;  // of a file given as standard input
};

TEST(WholeFile, ReadsEveryByteOfAFileOrOfStandardInput) {
  const Case cases[] = {
      {"empty file", 0, Source::kPath},
      {"one byte", 1, Source::kPath},
      {"a large file", 3'000'001, Source::kPath},
      {"empty pipe", 0, Source::kStandardInputPipe},
      {"pipe one byte short of the first block", 65'535, Source::kStandardInputPipe},
      {"pipe the size of the first block", 65'536, Source::kStandardInputPipe},
      {"pipe one byte beyond the first block", 65'537, Source::kStandardInputPipe},
      {"a long pipe", 1'000'003, Source::kStandardInputPipe},
      {"a file as standard input", 200'000, Source::kStandardInputFile},
      {"a file as standard input, partly read already", 200'000, Source::kStandardInputFile, 777},
      {"a file as standard input, read to its end already", 5, Source::kStandardInputFile, 5},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = Content(c.size);
    const std::string path = dir.File("page.html");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file. Truncating drops the longer content of an earlier case.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    WholeFile file;
    if (c.source == Source::kPath) {
      ASSERT_TRUE(file.Read(path));
    } else if (c.source == Source::kStandardInputFile) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      // Duplicated descriptors share one file offset, so standard input will start at
      // `already_read` as well.
      ASSERT_EQ(::lseek(fd, static_cast<off_t>(c.already_read), SEEK_SET),
                static_cast<off_t>(c.already_read));
      {
        const StandardInputFrom input(fd);
        ASSERT_TRUE(file.Read("-"));
      }
      ::close(fd);
    } else {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      // A pipe holds a limited number of bytes, so writing the long content before reading would
      // block for good. The thread closes its end when done, which is the reader's end of file.
      std::thread writer([&content, fd = ends[1]] {
        for (size_t done = 0; done < content.size();) {
          const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
          if (put <= 0) break;
          done += static_cast<size_t>(put);
        }
        ::close(fd);
      });
      // Kept for later instead of asserted at once: returning while `writer` is still joinable
      // would end the whole program.
      bool read = false;
      {
        const StandardInputFrom input(ends[0]);
        read = file.Read("-");
      }
      writer.join();
      ::close(ends[0]);
      ASSERT_TRUE(read);
    }
    // Whole, in order, and nothing more.
    ASSERT_EQ(file.Text().size(), content.size() - c.already_read);
    // With 777 bytes read already, the 199'223 from offset 777 on are expected. Comparing inside
    // `EXPECT_TRUE` keeps megabytes out of a failure message.
    EXPECT_TRUE(file.Text() == std::string_view(content).substr(c.already_read));
  }
}

TEST(WholeFile, FailsWithTheSystemsReasonAndHoldsNothing) {
  const testing::TempDir dir;
  const std::string page = dir.File("page.html");
  std::ofstream(page) << "<a href=\"x.jpg\">x</a>";
  const struct {
    const char* name;
    std::string path;
    int error_number;
  } cases[] = {
      {"missing file", dir.File("missing.html"), ENOENT},
      {"a folder", dir.Path(), EISDIR},
      {"a path under a file", page + "/inner.html", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeFile file;
    ASSERT_TRUE(file.Read(page));  // what a failed read must not leave behind
    // Cleared so that the value checked below comes from the failing read.
    errno = 0;
    EXPECT_FALSE(file.Read(c.path));
    EXPECT_EQ(errno, c.error_number);
    EXPECT_EQ(file.Text(), "");
  }
}

}  // namespace
}  // namespace glanoir
