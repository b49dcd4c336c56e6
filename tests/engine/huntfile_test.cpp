/*
 * Pins down the byte layout of hunt files and how they are written, read and saved. Small helpers
 * build the expected bytes by hand, so writer and reader are also checked against bytes that
 * neither of them produced, and special buffers, environment settings and a file size limit
 * provoke failures. Header tests run on streams in memory, whole-file tests in a temporary folder,
 * where a callback in place of the node list shows whether control got past the header. Many tests
 * rest on one rule: a field that the file does not carry leaves the caller's old value alone.
 */
#include "engine/huntfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"
#include "support/scramble.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = kDefaultScrambleKey;

// Bytes as they stand in a file, embedded zeros included.
template <size_t N>
std::string Raw(const char (&bytes)[N]) {
  // N counts the zero that ends the literal, so N - 1 keeps only the bytes written out. The
  // explicit length matters too: a plain C string would stop at the first embedded zero, while
  // Raw("\x08\0") gives two bytes.
  return std::string(bytes, N - 1);
}

// Puts the low byte first whatever the byte order of the machine: 1000 is 0x3E8 and becomes E8 03
// 00 00. Going through uint32_t turns -1 into four FF bytes, which the damage tests use as an
// impossible length or count.
std::string Int(int32_t value) {
  std::string bytes(4, '\0');
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// A string is its length in four bytes and then its text without an end mark: Str("7") is 01 00 00
// 00 37, and an empty string is four zero bytes.
std::string Str(std::string_view text) {
  return Int(static_cast<int32_t>(text.size())) + std::string(text);
}

// The count comes first, then one length-prefixed record per entry. An empty list is thus four
// zero bytes, the same as an empty string.
std::string Strs(const std::vector<std::string>& texts) {
  std::string bytes = Int(static_cast<int32_t>(texts.size()));
  for (const std::string& text : texts) bytes += Str(text);
  return bytes;
}

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sets (or unsets, for nullopt) an environment variable and puts it back afterwards.
class EnvSetting {
 public:
  // The old value is copied into a std::string before Apply() runs, because setenv may invalidate
  // the pointer that getenv returned. A variable that was not set leaves old_ empty, and the
  // destructor then unsets it again.
  EnvSetting(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Apply(value);
  }
  ~EnvSetting() { Apply(old_); }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  // Keeps "unset" apart from "set to nothing": nullopt removes the variable, while "" sets it to
  // an empty value. The destination folder cases need both.
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// Runs a test inside a folder, so that relative paths cannot reach the source tree.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  // Declare the object after its TempDir: locals are destroyed in reverse order, so the process
  // has left the folder by the time the TempDir is destroyed.
  ~WorkingFolder() { fs::current_path(old_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path old_;
};

// Console output in English, with its colours.
class ConsoleCapture : public testing::ConsoleCapture {
 public:
  ConsoleCapture() : testing::ConsoleCapture(Language::kEnglish) {}
  bool AllRed() const { return AllIn(kColourRed); }
};

// The version is left out on purpose, because reading sets it from the file: in the version test
// the expected header still has its default version. Tests that care about it compare it
// themselves.
bool SameHeader(const HuntFileHeader& a, const HuntFileHeader& b) {
  return a.indirect_links == b.indirect_links && a.password == b.password &&
         a.destination_folder == b.destination_folder && a.list_date == b.list_date &&
         a.address == b.address && a.exclusions == b.exclusions &&
         a.numbering_interval == b.numbering_interval && a.collection_paths == b.collection_paths;
}

// Stands in for the tree: one marker byte, so that tests see where the header ended.
constexpr char kNodeListMarker = '\0';
// The result is the state of the stream after the write, so it is also false when the stream had
// failed before, for example while the header was written.
bool WriteMarker(std::ostream& out) { return static_cast<bool>(out.put(kNodeListMarker)); }

// ---------------------------------------------------------------------------------
// Writing

TEST(HuntHeaderWrite, HuntWithoutListsIsByteExact) {
  struct Case {
    const char* name;
    bool indirect_links;
    std::string expected;
  };
  // The literals are broken up after the zeros because an octal escape takes in the digits behind
  // it: "\0" directly followed by "7" would be the single byte \07 instead of a zero and the
  // character 7.
  const std::vector<Case> cases = {
      {"indirect links off", false,
       Raw("\x08\0\0\0"  // version
           "\x00"        // indirect links
           "\0\0\0\0"    // empty password
           "\x02\0\0\0"  // destination folder
           "/d"
           "\x01\0\0\0"  // list date
           "7"
           "\x01\0\0\0"  // address
           "a"
           "\0\0\0\0"    // no exclusion lines
           "\x03\0\0\0"  // numbering interval
           "1-9"
           "\0\0\0\0"  // no collections
           "\0")},     // the node list's end marker
      {"indirect links on", true,
       Raw("\x08\0\0\0"
           "\x01"
           "\0\0\0\0"
           "\x02\0\0\0"
           "/d"
           "\x01\0\0\0"
           "7"
           "\x01\0\0\0"
           "a"
           "\0\0\0\0"
           "\x03\0\0\0"
           "1-9"
           "\0\0\0\0"
           "\0")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HuntFileHeader header;
    header.indirect_links = c.indirect_links;
    header.destination_folder = "/d";
    header.list_date = "7";
    header.address = "a";
    header.numbering_interval = "1-9";
    // Both cases save to the same path, so the second also replaces an earlier file; the bytes
    // must not depend on that.
    const std::string path = dir.File("empty.glane");
    ASSERT_TRUE(WriteHuntFile(path, header, kKey, WriteMarker));
    EXPECT_EQ(ReadFile(path), c.expected);
  }
}

TEST(HuntHeaderWrite, StoredPasswordIsScrambledByKeyPosition) {
  // 40 bytes: positions 0..35 use key letters 0..35, 36 stays, 37.. restart at letter 1.
  std::string password;
  for (int i = 0; i < 40; ++i) password += static_cast<char>('A' + i % 26);
  // XOR of two equal bytes would give zero. The format keeps the original byte in that case, and
  // the reader has to undo the same exception.
  password[2] = kKey[2];  // equal to its key byte: stored unchanged
  HuntFileHeader header;
  header.password = password;
  std::ostringstream out;
  ASSERT_TRUE(WriteHuntHeader(out, header, kKey));
  const std::string bytes = out.str();
  // The offsets follow from the layout: four bytes of version and one of indirect links put the
  // password's length at 5, and its four bytes put the text at 9.
  ASSERT_EQ(bytes.substr(5, 4), Int(40));
  const std::string stored = bytes.substr(9, 40);

  struct Case {
    size_t index;
    char expected;
  };
  // From position 37 on, the key letter is the index modulo 36: 37 takes letter 1 and 39 takes
  // letter 3. Position 36 is the exception: plain modulo would give letter 0, but the byte is
  // stored unscrambled.
  const std::vector<Case> cases = {
      {0, static_cast<char>(password[0] ^ kKey[0])},
      {2, kKey[2]},
      {35, static_cast<char>(password[35] ^ kKey[35])},
      {36, password[36]},
      {37, static_cast<char>(password[37] ^ kKey[1])},
      {39, static_cast<char>(password[39] ^ kKey[3])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(stored[c.index], c.expected);
  }

  std::istringstream in(bytes);
  HuntFileHeader read;
  const HuntHeaderReadResult result = ReadHuntHeader(in, read, kKey);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.stored_password, password);
  EXPECT_EQ(read.password, "");  // the caller decides what to do with it
}

// Accepts `room` bytes, then refuses every further byte.
class CappedBuffer : public std::streambuf {
 public:
  explicit CappedBuffer(size_t room) : room_(room) {}

 protected:
  // This buffer never sets up a put area, so each byte written to it arrives here on its own,
  // longer writes included, and room_ counts bytes exactly. Returning eof is what makes the
  // ostream go into a failed state.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()) || room_ == 0) return traits_type::eof();
    --room_;
    return c;
  }

 private:
  size_t room_;
};

TEST(HuntHeaderWrite, ReportsEveryShortWrite) {
  HuntFileHeader header;
  // The password and one entry in each list are filled in so that the cut also falls inside their
  // text, not only inside lengths and counts.
  header.password = "pw";
  header.exclusions = {"x"};
  header.collection_paths = {"/c.idx"};
  std::ostringstream full;
  ASSERT_TRUE(WriteHuntHeader(full, header, kKey));
  const size_t size = full.str().size();
  // Tries each possible cut, from no room at all to one byte short. The last round, with room
  // equal to the size, must succeed, which also shows that nothing is written beyond the bytes
  // counted above.
  for (size_t room = 0; room <= size; ++room) {
    SCOPED_TRACE(room);
    CappedBuffer buffer(room);
    std::ostream out(&buffer);
    EXPECT_EQ(WriteHuntHeader(out, header, kKey), room == size);
  }
}

// ---------------------------------------------------------------------------------
// Reading by version

enum Field { kIndirect, kPassword, kDestination, kDate, kAddress, kExclusions, kInterval, kPaths };

struct VersionCase {
  int32_t version;
  std::vector<Field> fields;  // what a file of this version carries, in file order
};

class HuntHeaderVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HuntHeaderVersions, ReadsOnlyTheFieldsOfItsVersion) {
  const VersionCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.File("old"));
  fs::create_directory(dir.File("new"));

  // Old and new values differ in each field, so a field that is wrongly taken over or wrongly kept
  // shows up in the comparison.
  HuntFileHeader old_values;
  old_values.password = "current";
  old_values.destination_folder = dir.File("old");
  old_values.list_date = "old date";
  old_values.address = "http://old/";
  old_values.exclusions = {"old exclusion"};
  old_values.numbering_interval = "old interval";
  old_values.collection_paths = {"/old.idx"};

  HuntFileHeader file_values;
  file_values.indirect_links = true;
  // The stored folder exists, so reading takes it as it is and no fallback folder from the
  // environment gets into the result.
  file_values.destination_folder = dir.File("new");
  file_values.list_date = "2024-05-01";
  file_values.address = "http://new/";
  file_values.exclusions = {"ads", "banner"};
  file_values.numbering_interval = "5";
  file_values.collection_paths = {"/a.idx", "/b.idx"};

  std::string bytes = Int(c.version);
  HuntFileHeader expected = old_values;
  HuntHeaderFields carried;
  // One pass builds the file bytes, the expected header and the expected flags, so the order of
  // the fields in the table is their order in the file.
  for (Field field : c.fields) {
    switch (field) {
      case kIndirect:
        bytes += Raw("\x02");  // any non-zero byte checks the box
        expected.indirect_links = true;
        carried.indirect_links = true;
        break;
      case kPassword:
        // The expected header is not touched here: a stored password is handed back in the result,
        // and the header keeps "current".
        bytes += Str(ScramblePassword("stored", kKey));
        carried.password = true;
        break;
      case kDestination:
        bytes += Str(file_values.destination_folder);
        expected.destination_folder = file_values.destination_folder;
        carried.destination_folder = true;
        break;
      case kDate:
        bytes += Str(file_values.list_date);
        expected.list_date = file_values.list_date;
        carried.list_date = true;
        break;
      case kAddress:
        bytes += Str(file_values.address);
        expected.address = file_values.address;
        carried.address = true;
        break;
      case kExclusions:
        bytes += Strs(file_values.exclusions);
        expected.exclusions = file_values.exclusions;
        carried.exclusions = true;
        break;
      case kInterval:
        bytes += Str(file_values.numbering_interval);
        expected.numbering_interval = file_values.numbering_interval;
        carried.numbering_interval = true;
        break;
      case kPaths:
        bytes += Strs(file_values.collection_paths);
        expected.collection_paths = file_values.collection_paths;
        carried.collection_paths = true;
        break;
    }
  }
  bytes += kNodeListMarker;
  const std::string path = dir.File("hunt.glane");
  WriteFile(path, bytes);

  HuntFileHeader header = old_values;
  int node_list_version = -1;
  const HuntFileReadResult result =
      ReadHuntFile(path, header, kKey, [&](std::istream& in, int version) {
        node_list_version = version;
        char marker = 1;
        return in.get(marker) && marker == kNodeListMarker && in.peek() == EOF;
      });
  EXPECT_TRUE(result.Complete());
  EXPECT_EQ(result.header.version, c.version);
  EXPECT_EQ(header.version, c.version);
  EXPECT_EQ(node_list_version, c.version);
  EXPECT_TRUE(SameHeader(header, expected));
  // SameHeader() only says yes or no; these repeated comparisons print the values when they
  // differ.
  EXPECT_EQ(header.indirect_links, expected.indirect_links);
  EXPECT_EQ(header.exclusions, expected.exclusions);
  EXPECT_EQ(header.collection_paths, expected.collection_paths);
  const HuntHeaderFields& got = result.header.carried;
  EXPECT_EQ(got.indirect_links, carried.indirect_links);
  EXPECT_EQ(got.password, carried.password);
  EXPECT_EQ(got.destination_folder, carried.destination_folder);
  EXPECT_EQ(got.list_date, carried.list_date);
  EXPECT_EQ(got.address, carried.address);
  EXPECT_EQ(got.exclusions, carried.exclusions);
  EXPECT_EQ(got.numbering_interval, carried.numbering_interval);
  EXPECT_EQ(got.collection_paths, carried.collection_paths);
  // No password hook is passed in this test, and a file with a password is still read to its end.
  // The password comes back unscrambled.
  EXPECT_EQ(result.header.stored_password, carried.password ? "stored" : "");
}

// Each row adds fields to the row before, but not always at the end: the password of version 5 and
// the indirect links byte of version 7 go in front of fields that were there already. An offset
// that holds in one version is therefore wrong in another.
INSTANTIATE_TEST_SUITE_P(
    AllVersions, HuntHeaderVersions,
    ::testing::ValuesIn(std::vector<VersionCase>{
        {1, {kDestination}},
        {3, {kDestination, kDate, kAddress}},
        {4, {kDestination, kDate, kAddress, kExclusions}},
        {5, {kPassword, kDestination, kDate, kAddress, kExclusions}},
        {7, {kIndirect, kPassword, kDestination, kDate, kAddress, kExclusions}},
        {8, {kIndirect, kPassword, kDestination, kDate, kAddress, kExclusions, kInterval, kPaths}},
    }),
    [](const ::testing::TestParamInfo<VersionCase>& row) {
      // Test names may hold only letters, digits and underscores and must be unique, so no two
      // rows may share a version.
      return "Version" + std::to_string(row.param.version);
    });

// ---------------------------------------------------------------------------------
// Round trip, damage

HuntFileHeader FullHeader() {
  HuntFileHeader header;
  header.indirect_links = true;
  header.password = std::string("p") + kKey[1] + "ss";  // one byte equal to its key byte
  header.destination_folder = "/srv/images";
  header.list_date = "2024-05-01";
  header.address = "http://example.test/gallery.html";
  // The empty line in the middle has to survive: it is a record of four zero bytes and counts as
  // an entry, not as the end of the list.
  header.exclusions = {"ads", "", "banner"};
  header.numbering_interval = "10";
  header.collection_paths = {"/c/one.idx", "/c/two.idx"};
  return header;
}

// Takes the place of the folder lookup in the read options. It returns the stored folder
// unchanged, so paths such as /srv/images come back as written, without a look at the disk or the
// environment.
std::string KeepStored(const std::string& stored, const std::string&) { return stored; }

TEST(HuntHeaderRead, RoundTripGivesTheHeaderBack) {
  const HuntFileHeader written = FullHeader();
  std::stringstream stream;
  ASSERT_TRUE(WriteHuntHeader(stream, written, kKey));
  HuntFileHeader read;
  const HuntHeaderReadResult result = ReadHuntHeader(stream, read, kKey, {{}, KeepStored});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.version, kHuntFileVersion);
  EXPECT_EQ(result.stored_password, written.password);
  // The reader leaves the header's password empty, so it is copied over by hand to let
  // SameHeader() compare complete headers.
  read.password = result.stored_password;
  EXPECT_TRUE(SameHeader(read, written));
  // The reader must use up exactly what the writer wrote; a byte left over here would be taken for
  // the start of the node list.
  EXPECT_EQ(stream.peek(), EOF);
}

TEST(HuntHeaderRead, EveryTruncationFailsAndKeepsOnlyWhatWasWhole) {
  const HuntFileHeader full = FullHeader();
  std::ostringstream out;
  ASSERT_TRUE(WriteHuntHeader(out, full, kKey));
  const std::string bytes = out.str();

  // The old values differ from those in the file, so that each field shows whether it was read or
  // kept. The indirect links stay at their default, false, while the file has true.
  HuntFileHeader before;
  before.destination_folder = "/before";
  before.list_date = "before";
  before.address = "before";
  before.exclusions = {"before"};
  before.numbering_interval = "before";
  before.collection_paths = {"/before.idx"};

  for (size_t size = 0; size <= bytes.size(); ++size) {
    SCOPED_TRACE(size);
    std::istringstream in(bytes.substr(0, size));
    HuntFileHeader header = before;
    const HuntHeaderReadResult result = ReadHuntHeader(in, header, kKey, {{}, KeepStored});
    // Only the complete header counts as ok. One byte less is a failure, even though nearly all
    // fields have arrived by then.
    EXPECT_EQ(result.ok, size == bytes.size());
    const HuntHeaderFields& c = result.carried;
    // The carried flags decide what to expect: a flagged field must hold the file's value in full,
    // an unflagged one the value from before. A half-read string in the header would match
    // neither.
    EXPECT_EQ(header.indirect_links, c.indirect_links ? full.indirect_links : false);
    EXPECT_EQ(result.stored_password, c.password ? full.password : "");
    EXPECT_EQ(header.destination_folder,
              c.destination_folder ? full.destination_folder : before.destination_folder);
    EXPECT_EQ(header.list_date, c.list_date ? full.list_date : before.list_date);
    EXPECT_EQ(header.address, c.address ? full.address : before.address);
    EXPECT_EQ(header.numbering_interval,
              c.numbering_interval ? full.numbering_interval : before.numbering_interval);
    // Lists cut short keep the entries that arrived whole, in order.
    const auto is_prefix = [](const std::vector<std::string>& part,
                              const std::vector<std::string>& whole) {
      // The size is checked first, because std::equal with a single end would run past a shorter
      // second list.
      return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    };
    // A list can be flagged as carried although the file ended inside it, so a prefix is asked for
    // and not equality.
    if (c.exclusions) {
      EXPECT_TRUE(is_prefix(header.exclusions, full.exclusions));
    } else {
      EXPECT_EQ(header.exclusions, before.exclusions);
    }
    if (c.collection_paths) {
      EXPECT_TRUE(is_prefix(header.collection_paths, full.collection_paths));
    } else {
      EXPECT_EQ(header.collection_paths, before.collection_paths);
    }
  }
}

// The front of a version 8 file up to its exclusion count.
std::string FrontToExclusions() {
  // All fields up to here are whole, so a failure in a test that builds on this front comes from
  // the bytes added behind it.
  return Int(8) + Raw("\x01") + Str("") + Str("/dest") + Str("date") + Str("addr");
}

TEST(HuntHeaderRead, ForgedCountsEndTheReadAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    bool exclusions_carried;
  };
  // 999 empty records make 3996 bytes, and the marker added in the loop makes 3997. That is still
  // below the 4000 bytes that 1000 length words need, so the count is refused by the narrowest of
  // margins.
  const std::string empty_records = [] {
    std::string records;
    for (int i = 0; i < 999; ++i) records += Str("");
    return records;
  }();
  // A count is held against the bytes that are left before the list is touched: 0x7FFFFFFF entries
  // would need about 8 GiB for their lengths alone. Negative counts are refused in the same way.
  const std::vector<Case> cases = {
      {"huge exclusion count", FrontToExclusions() + Int(0x7FFFFFFF) + Str("x") + Str("i"), false},
      {"negative exclusion count", FrontToExclusions() + Int(-1) + Str("i") + Int(0), false},
      // 1000 records need at least 4000 bytes; the 999 that follow are not enough.
      {"count one beyond the records", FrontToExclusions() + Int(1000) + empty_records, false},
      {"huge collection count",
       FrontToExclusions() + Int(0) + Str("i") + Int(0x7FFFFFFF) + Str("/a"), true},
      {"negative collection count", FrontToExclusions() + Int(0) + Str("i") + Int(-7), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.bytes + std::string(1, kNodeListMarker));
    HuntFileHeader header;
    header.exclusions = {"kept"};
    header.collection_paths = {"/kept.idx"};
    const HuntHeaderReadResult result = ReadHuntHeader(in, header, kKey, {{}, KeepStored});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.carried.exclusions, c.exclusions_carried);
    // A count of zero is valid and replaces the old list with an empty one, while a refused count
    // leaves the old list in place.
    EXPECT_EQ(header.exclusions,
              c.exclusions_carried ? std::vector<std::string>{} : std::vector<std::string>{"kept"});
    EXPECT_FALSE(result.carried.collection_paths);
    EXPECT_EQ(header.collection_paths, std::vector<std::string>{"/kept.idx"});
    // The interval stands between the two lists, so it is reached only in the cases where the
    // exclusion count was good.
    EXPECT_EQ(result.carried.numbering_interval, c.exclusions_carried);
    // Whatever follows (the node list) fails at once instead of reading damaged bytes.
    EXPECT_TRUE(in.fail());
  }
}

// A stream that cannot tell its size: counts are then checked against what arrives.
class UnseekableBuffer : public std::streambuf {
 public:
  explicit UnseekableBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    // The whole text is offered as the get area, and no seek function is overridden; the standard
    // ones report failure, which is how the stream comes to have no known size. The pointers lead
    // into bytes_, so the text must not be changed afterwards.
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  std::string bytes_;
};

TEST(HuntHeaderRead, UnseekableStreamWithHugeCountStopsAtItsEnd) {
  UnseekableBuffer buffer(FrontToExclusions() + Int(0x7FFFFFFF) + Str("x") + Str("y"));
  std::istream in(&buffer);
  HuntFileHeader header;
  const HuntHeaderReadResult result = ReadHuntHeader(in, header, kKey, {{}, KeepStored});
  EXPECT_FALSE(result.ok);
  // The count cannot be refused in advance here, so both strings are taken as exclusions, even
  // "y", which stands last. The end of the stream then stops the loop long before the claimed
  // count, and nothing is left for the interval.
  EXPECT_EQ(header.exclusions, (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(result.carried.numbering_interval);
}

TEST(HuntHeaderRead, ListRulesOnDamagedEntries) {
  // A negative length fails one string but leaves the stream readable behind it.
  const std::string bad = Int(-1);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> exclusions;
    std::vector<std::string> paths;
    std::string interval;
  };
  // The two lists treat damage differently. Exclusions take nothing more once a string has failed,
  // even one in an earlier field, while paths drop only the failed entry. In both cases the
  // remaining records are still read off, so the interval and the paths behind them are found in
  // their places.
  const std::vector<Case> cases = {
      {"a damaged earlier field keeps the old exclusions",
       Int(8) + Raw("\x00") + Str("") + Str("/dest") + Str("date") + bad + Strs({"new"}) +
           Str("i") + Strs({"/a.idx"}),
       {"old"},
       {"/a.idx"},
       "i"},
      {"exclusions stop at the first damaged line, later lines are skipped over",
       FrontToExclusions() + Int(3) + Str("a") + bad + Str("c") + Str("i") + Strs({"/a.idx"}),
       {"a"},
       {"/a.idx"},
       "i"},
      {"a damaged path is left out, the others stay",
       FrontToExclusions() + Strs({}) + Str("i") + Int(3) + Str("/a.idx") + bad + Str("/c.idx"),
       {},
       {"/a.idx", "/c.idx"},
       "i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.bytes);
    HuntFileHeader header;
    header.exclusions = {"old"};
    header.collection_paths = {"/old.idx"};
    const HuntHeaderReadResult result = ReadHuntHeader(in, header, kKey, {{}, KeepStored});
    // One failed string is enough to spoil the overall result, although the reader stayed in step
    // and read the fields behind it.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(header.exclusions, c.exclusions);
    EXPECT_EQ(header.collection_paths, c.paths);
    EXPECT_EQ(header.numbering_interval, c.interval);
  }
}

TEST(HuntHeaderRead, UnreadableVersionCountsAsFive) {
  // The second input has two of the four version bytes. Filling up with zeros would give 8; the
  // reader must not do so and falls back to the fixed version, as it does for an empty stream.
  for (const std::string& bytes : {std::string(), Raw("\x08\0")}) {
    SCOPED_TRACE(bytes.size());
    std::istringstream in(bytes);
    HuntFileHeader header;
    header.address = "kept";
    const HuntHeaderReadResult result = ReadHuntHeader(in, header, kKey, {{}, KeepStored});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.version, kHuntVersionWhenUnreadable);
    EXPECT_EQ(header.version, kHuntVersionWhenUnreadable);
    EXPECT_EQ(header.address, "kept");
  }
}

// ---------------------------------------------------------------------------------
// Destination folder

TEST(HuntDestinationFolder, UsesTheStoredFolderOrFallsBack) {
  TempDir dir;
  const WorkingFolder inside(dir.File(""));
  fs::create_directory(dir.File("exists"));
  // A plain file where a parent folder would be needed: file/sub cannot be made, whatever rights
  // the test runs with.
  WriteFile(dir.File("file"), "x");
  const std::string tmp = dir.File("tmp-folder");
  const std::string temp = dir.File("temp-folder");
  const std::string current = "/current";

  struct Case {
    const char* name;
    std::string stored;
    std::optional<std::string> tmp_value;
    std::optional<std::string> temp_value;
    std::string expected;
  };
  // The fallbacks are tried in the order TMP, TEMP, current folder, and an empty TMP counts as not
  // set. A relative path such as images/new is refused although it could be made here, and a
  // Windows path is refused instead of becoming an odd local name.
  const std::vector<Case> cases = {
      {"existing folder", dir.File("exists"), tmp, temp, dir.File("exists")},
      {"missing folder and parents are made", dir.File("a/b/c"), tmp, temp, dir.File("a/b/c")},
      {"cannot be made, TMP set", dir.File("file/sub"), tmp, temp, tmp},
      {"cannot be made, only TEMP set", dir.File("file/sub"), std::nullopt, temp, temp},
      {"cannot be made, TMP empty", dir.File("file/sub"), "", temp, temp},
      {"cannot be made, neither set", dir.File("file/sub"), std::nullopt, std::nullopt, current},
      {"windows path, TMP set", "c:\\temp\\images", tmp, std::nullopt, tmp},
      {"windows path, neither set", "c:\\temp", std::nullopt, std::nullopt, current},
      {"relative path", "images/new", std::nullopt, std::nullopt, current},
      {"empty path", "", tmp, std::nullopt, tmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set anew for each case and restored at the end of the round, so neither
    // the last case nor the tester's own environment decides the result.
    const EnvSetting tmp_setting("TMP", c.tmp_value);
    const EnvSetting temp_setting("TEMP", c.temp_value);
    EXPECT_EQ(ResolveDestinationFolder(c.stored, current), c.expected);
    // A folder that is accepted must exist afterwards, made if necessary. One that is refused must
    // not have been left on the disk.
    if (c.expected == c.stored) {
      EXPECT_TRUE(fs::is_directory(c.stored));
    } else if (!c.stored.empty()) {
      EXPECT_FALSE(fs::exists(c.stored));
    }
  }
}

// ---------------------------------------------------------------------------------
// Whole files

HuntFileHeader HeaderWithAddress(const std::string& address) {
  HuntFileHeader header;
  // The root folder exists, so reading such a file back with the normal folder lookup makes no
  // folder and needs no fallback.
  header.destination_folder = "/";
  header.address = address;
  return header;
}

std::string AddressIn(const std::string& path) {
  HuntFileHeader header;
  const HuntFileReadResult result =
      ReadHuntFile(path, header, kKey, [](std::istream&, int) { return true; });
  // A damaged file can also count as success, so callers compare the address itself. The text
  // returned for a failed read equals none of the addresses in use.
  return result.success ? header.address : "<unreadable>";
}

TEST(HuntFileSave, KeepsThePreviousSaveAsBackup) {
  TempDir dir;
  const std::string path = dir.File("hunt.glane");
  ASSERT_TRUE(WriteHuntFile(path, HeaderWithAddress("first"), kKey, WriteMarker));
  // The first save has nothing to set aside, so no backup may appear yet.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"hunt.glane"});
  ASSERT_TRUE(WriteHuntFile(path, HeaderWithAddress("second"), kKey, WriteMarker));
  EXPECT_EQ(AddressIn(path), "second");
  EXPECT_EQ(AddressIn(path + ".bak"), "first");

  // Opening the backup and saving under the name without ".bak".
  HuntFileHeader loaded;
  // The backup is read completely before the save starts. That matters because the save puts the
  // current file, "second", in the backup's place, after which "first" exists only in memory.
  ASSERT_TRUE(
      ReadHuntFile(path + ".bak", loaded, kKey, [](std::istream&, int) { return true; }).success);
  ASSERT_TRUE(WriteHuntFile(path, loaded, kKey, WriteMarker));
  EXPECT_EQ(AddressIn(path), "first");
  EXPECT_EQ(AddressIn(path + ".bak"), "second");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hunt.glane", "hunt.glane.bak"}));
}

TEST(HuntFileSave, FailedSaveLeavesNoHalfFile) {
  struct Case {
    const char* name;
    bool french;
    const char* expected_log;
  };
  const std::vector<Case> cases = {
      {"english", false, "writing errors\n"},
      {"french", true, "erreur d'écriture\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("hunt.glane");
    ASSERT_TRUE(WriteHuntFile(path, HeaderWithAddress("good"), kKey, WriteMarker));
    ConsoleCapture console;
    // Set after the capture is made, because the capture starts in English.
    LanguageFrench = c.french;
    bool node_list_ran = false;
    // The stream itself stays good here; the false result alone has to make the save fail. The
    // text written before it must not reach the target file.
    EXPECT_FALSE(WriteHuntFile(path, HeaderWithAddress("broken"), kKey, [&](std::ostream& out) {
      node_list_ran = true;
      out << "partial";
      return false;
    }));
    EXPECT_TRUE(node_list_ran);
    EXPECT_EQ(console.Text(), c.expected_log);
    EXPECT_TRUE(console.AllRed());
    // The earlier save must be found under both names: the failed save had already made its
    // backup, yet the file at the path is still the old one. The folder listing below also shows
    // that no temporary file stays behind.
    EXPECT_EQ(AddressIn(path), "good");
    EXPECT_EQ(AddressIn(path + ".bak"), "good");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hunt.glane", "hunt.glane.bak"}));
  }
}

// Files of this process cannot grow beyond `bytes` while it lives: writes past the
// limit fail as on a full disk.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // the write returns an error instead, which is what the test needs.
  explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal handler, so there is no moment in which a write could
  // still hit the low limit with the default action in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST(HuntFileSave, FullDiskStillRunsTheNodeListAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.File("hunt.glane");
  ASSERT_TRUE(WriteHuntFile(path, HeaderWithAddress("good"), kKey, WriteMarker));
  // Larger than any stream buffer, so that the header itself fails to be written.
  const HuntFileHeader big = HeaderWithAddress(std::string(1 << 20, 'a'));
  ConsoleCapture console;
  bool node_list_ran = false;
  bool saved = true;
  {
    // The header is over 1 MiB, so it passes the limit of 4096 bytes long before its end. The
    // block covers the save alone: the limit is lifted before the checks, whose own output might
    // otherwise be cut off.
    const FileSizeLimit limit(4096);
    saved = WriteHuntFile(path, big, kKey, [&](std::ostream& out) {
      node_list_ran = true;
      return WriteMarker(out);
    });
  }
  EXPECT_FALSE(saved);
  // The callback runs although the header has failed already, unlike the case of a file that
  // cannot be created at all.
  EXPECT_TRUE(node_list_ran);
  EXPECT_EQ(console.Text(), "writing errors\n");
  EXPECT_EQ(AddressIn(path), "good");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hunt.glane", "hunt.glane.bak"}));
}

TEST(HuntFileSave, ReportsAFileThatCannotBeCreated) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  struct Case {
    const char* name;
    std::string path;
  };
  // Saving does not make missing parent folders, and it does not replace a folder that has the
  // name of the file.
  const std::vector<Case> cases = {
      {"missing folder", dir.File("missing/hunt.glane")},
      {"a folder of that name", dir.File("folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    bool node_list_ran = false;
    EXPECT_FALSE(WriteHuntFile(c.path, HuntFileHeader{}, kKey, [&](std::ostream&) {
      node_list_ran = true;
      return true;
    }));
    // The save ends before there is a stream to hand out. The message differs from that of a
    // failed write too: it names the file.
    EXPECT_FALSE(node_list_ran);
    EXPECT_EQ(console.Text(), "writing error on file " + c.path + "\n");
    EXPECT_TRUE(console.AllRed());
  }
  // The folder must still be there under its own name, neither moved aside as a backup nor
  // replaced.
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
}

TEST(HuntFileRead, ReportsFilesThatCannotBeReadWhole) {
  TempDir dir;
  std::ostringstream good;
  ASSERT_TRUE(WriteHuntHeader(good, HeaderWithAddress("addr"), kKey));
  WriteFile(dir.File("good.glane"), good.str());
  // The header ends with the count of its collections, zero here, so cutting two bytes leaves half
  // of that count and damages nothing before it.
  WriteFile(dir.File("short.glane"), good.str().substr(0, good.str().size() - 2));
  fs::create_directory(dir.File("folder.glane"));

  const uint64_t header_bytes = good.str().size();
  struct Case {
    const char* name;
    std::string file;
    bool node_list_ok;
    bool success;
    bool node_list_runs;
    FileFailureKind kind;
    std::string expected_log;
  };
  // There are two grades of failure. A path that cannot be opened as a file gives no success and
  // no callback. A damaged file still counts as success and the node list is tried, but the
  // failure is recorded. Damage in both header and node list is reported once, at the header's
  // place; for a short file that is its end, two bytes before the full length.
  const std::vector<Case> cases = {
      {"missing file", "none.glane", true, false, false, FileFailureKind::kMissing,
       "read error on " + dir.File("none.glane") + ": no such file\n"},
      {"a folder", "folder.glane", true, false, false, FileFailureKind::kNotAFile,
       "read error on " + dir.File("folder.glane") + ": not a file\n"},
      {"under a file", "good.glane/inside.glane", true, false, false,
       FileFailureKind::kNotAFolder,
       "read error on " + dir.File("good.glane/inside.glane") +
           ": a part of the path is not a folder\n"},
      {"short header", "short.glane", true, true, true, FileFailureKind::kDamaged,
       "reading error in " + dir.File("short.glane") + ": damaged at byte " +
           std::to_string(header_bytes - 2) + "\n"},
      {"short header and node list", "short.glane", false, true, true, FileFailureKind::kDamaged,
       "reading error in " + dir.File("short.glane") + ": damaged at byte " +
           std::to_string(header_bytes - 2) + "\n"},
      {"damaged node list", "good.glane", false, true, true, FileFailureKind::kDamaged,
       "reading error in " + dir.File("good.glane") + ": damaged at byte " +
           std::to_string(header_bytes) + "\n"},
      {"whole file", "good.glane", true, true, true, FileFailureKind::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    HuntFileHeader header;
    bool ran = false;
    const HuntFileReadResult result = ReadHuntFile(dir.File(c.file), header, kKey,
                                                   [&](std::istream&, int version) {
                                                     ran = true;
                                                     EXPECT_EQ(version, kHuntFileVersion);
                                                     return c.node_list_ok;
                                                   },
                                                   {{}, KeepStored});
    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(ran, c.node_list_runs);
    EXPECT_EQ(result.failure.kind, c.kind);
    EXPECT_EQ(console.Text(), c.expected_log);
    // The whole file prints nothing, so this must also hold for empty output.
    EXPECT_TRUE(console.AllRed());
  }
}

TEST(HuntFileRead, PasswordHookDecidesBeforeTheDestinationFolder) {
  TempDir dir;
  const std::string destination = dir.File("made/by/reading");
  struct Case {
    const char* name;
    std::string password;
    bool answer;
    bool hook_called;
    bool loaded;
  };
  const std::vector<Case> cases = {
      {"refused", "secret", false, true, false},
      {"accepted", "secret", true, true, true},
      {"no password, no question", "", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted case makes this folder. Without the removal, a later case could find it there
    // and pass without having made it.
    fs::remove_all(dir.File("made"));
    HuntFileHeader written = HeaderWithAddress("http://file/");
    written.indirect_links = true;
    written.password = c.password;
    written.destination_folder = destination;
    const std::string path = dir.File("hunt.glane");
    ASSERT_TRUE(WriteHuntFile(path, written, kKey, WriteMarker));

    HuntFileHeader header = HeaderWithAddress("http://current/");
    // A password of its own lets the refused case show that the header's current one is kept as
    // well.
    header.password = "current";
    const HuntFileHeader before = header;
    std::string asked_with;
    bool hook_called = false;
    bool node_list_ran = false;
    HuntReadOptions options;
    // The hook gets the password in plain form, already unscrambled, and its answer decides
    // whether reading goes on. It is not asked when the stored password is empty.
    options.accept_password = [&](const std::string& stored) {
      hook_called = true;
      asked_with = stored;
      return c.answer;
    };
    const HuntFileReadResult result = ReadHuntFile(
        path, header, kKey,
        [&](std::istream&, int) {
          node_list_ran = true;
          return true;
        },
        options);
    EXPECT_EQ(hook_called, c.hook_called);
    if (c.hook_called) {
      EXPECT_EQ(asked_with, c.password);
    }
    EXPECT_EQ(result.success, c.loaded);
    EXPECT_EQ(result.header.password_refused, !c.loaded);
    EXPECT_EQ(node_list_ran, c.loaded);
    // No folder lookup is set in the options, so the normal one applies and makes the missing
    // folders. After a refusal they must not exist, which shows that the question comes before any
    // change on the disk.
    EXPECT_EQ(fs::is_directory(destination), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(header.address, "http://file/");
      EXPECT_TRUE(header.indirect_links);
    } else {
      // The indirect links byte stands before the password in the file, so it has been passed when
      // the hook refuses. The header must nevertheless show its old value here, like all the other
      // fields compared.
      EXPECT_TRUE(SameHeader(header, before));
    }
  }
}

}  // namespace
}  // namespace glanoir
