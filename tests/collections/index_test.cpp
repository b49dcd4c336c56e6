// Index files: round trips, the older versions, and damaged or hostile files.
#include <filesystem>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/faultyio.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::DigestBytes;
using collectiontest::Int32Le;
using collectiontest::Str;
using collectiontest::WriteJpeg;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Flattens a collection into lines, in stored order, so that two collections can be compared with
// one EXPECT_EQ. Only the first digest byte and the signature's length are shown: a difference in
// later digest bytes or in signature content does not appear here. An item gives, for example,
// "p3.jpg n=3 size=1234 d0=5 sig=0 tree", the last word only when InTree is set.
std::vector<std::string> Listing(const TCollec& c) {
  std::vector<std::string> lines;
  for (const TSerie* s = c.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    lines.push_back("set " + s->SubFolder + "|" + s->Prefix);
    for (const TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      lines.push_back(q->FileName + " n=" + std::to_string(q->Number) + " size=" +
                      std::to_string(q->FileSize) + " d0=" + std::to_string(q->Digest[0]) +
                      " sig=" + std::to_string(q->Signature.Size()) + (q->InTree ? " tree" : ""));
    }
  }
  return lines;
}

class IndexTest : public ::testing::Test {
 protected:
  TempDir dir;
  ConsoleCapture console;
};

TEST_F(IndexTest, WriteReadWriteGivesTheSameBytes) {
  fs::create_directories(dir.File("root/sub"));
  WriteJpeg(dir.File("root/a1.jpg"), 1);
  WriteJpeg(dir.File("root/a2.jpg"), 1);  // a copy
  WriteJpeg(dir.File("root/sub/b7.jpg"), 2);
  // Both passes write the same two index files, so the second pass also replaces files that
  // already exist.
  for (int signatures : {0, 10}) {
    SCOPED_TRACE(signatures);
    TCollec built;
    built.SignatureSize = signatures;
    Build(built, dir.File("root"), ".jpg,", 1);
    ASSERT_TRUE(WriteIndexAs(built, dir.File("first.idx")));
    TCollec read;
    ASSERT_TRUE(ReadIndexFrom(read, dir.File("first.idx")));
    EXPECT_EQ(Listing(read), Listing(built));
    EXPECT_EQ(read.Root, built.Root);
    EXPECT_EQ(read.SignatureSize, signatures);
    EXPECT_TRUE(read.Writable);
    // The InTree flags came back equal in the listing above, yet the tree itself does not count as
    // valid after a read.
    EXPECT_FALSE(read.TreeValid);
    ASSERT_TRUE(WriteIndexAs(read, dir.File("second.idx")));
    EXPECT_EQ(ReadFile(dir.File("first.idx")), ReadFile(dir.File("second.idx")));
    EXPECT_EQ(IndexVersionOf(ReadFile(dir.File("first.idx"))), 3);
  }
  // No temporary file is left beside the index.
  size_t entries = 0;
  // The three entries are the root folder, first.idx and second.idx; the walk does not go into
  // subfolders, so the pictures are not counted.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 3u);
}

TEST_F(IndexTest, WithoutSignaturesDropsThemFromTheFile) {
  TCollec c("/r");
  c.IndexPath = dir.File("c.idx");
  c.SignatureSize = 10;
  TSerie* set = c.Adopt(std::make_unique<TSerie>("", "a"));
  // 300 bytes is the length of a signature of side 10: 10 * 10 pixels of 3 bytes.
  set->Adopt(std::make_unique<TSerieItem>("a1.jpg", 3, nullptr))
      ->Signature.Assign(std::vector<uint8_t>(300, 7));
  ASSERT_TRUE(WriteIndexWithoutSignatures(c, nullptr));
  EXPECT_EQ(c.SignatureSize, 0);
  // The expected file is spelled out field by field, so a change of layout fails here even if
  // reader and writer change together. In order: version, signature side, root, number of sets,
  // then sub-folder, prefix and number of items for the set, then name, size and digest for the
  // item. No signature bytes follow the digest.
  EXPECT_EQ(ReadFile(c.IndexPath), Int32Le(3) + Int32Le(0) + Str("/r") + Int32Le(1) + Str("") +
                                       Str("a") + Int32Le(1) + Str("a1.jpg") + Int32Le(3) +
                                       DigestBytes(0));
}

TEST_F(IndexTest, OlderVersionsReadAsTheirLayoutsSay) {
  // Version 1 has no signature side in its header and no file sizes, so sizes read as 0. Numbers
  // come from the names: "p10.jpg" gives 10. The two items of the first set share a digest, and
  // only the first of them is expected in the tree.
  const std::string sets_v1 = Int32Le(2) + Str("") + Str("p") + Int32Le(2) + Str("p3.jpg") +
                              DigestBytes(5) + Str("p10.jpg") + DigestBytes(5) + Str("a\\b") +
                              Str("q") + Int32Le(1) + Str("q2.jpg") + DigestBytes(6);
  // Version 2 differs from version 1 by the file size between name and digest.
  const std::string sets_v2 =
      Int32Le(1) + Str("") + Str("p") + Int32Le(1) + Str("p3.jpg") + Int32Le(1234) + DigestBytes(5);
  struct Row {
    const char* label;
    std::string bytes;
    std::vector<std::string> listing;
  };
  // In the last row the side is 7, so each item carries 7 * 7 * 3 = 147 signature bytes. They have
  // to be stepped over, not kept: the collection ends with a SignatureSize of 0 and the item with
  // an empty signature.
  const Row rows[] = {
      {"version 1",
       Int32Le(1) + Str("/r") + sets_v1,
       {"set |p", "p3.jpg n=3 size=0 d0=5 sig=0 tree", "p10.jpg n=10 size=0 d0=5 sig=0",
        "set a/b|q", "q2.jpg n=2 size=0 d0=6 sig=0 tree"}},
      {"version 2",
       Int32Le(2) + Str("/r") + sets_v2,
       {"set |p", "p3.jpg n=3 size=1234 d0=5 sig=0 tree"}},
      {"version 3, signature size 7",
       Int32Le(3) + Int32Le(7) + Str("/r") + Int32Le(1) + Str("") + Str("p") + Int32Le(1) +
           Str("p3.jpg") + Int32Le(9) + DigestBytes(5) + std::string(147, 'x'),
       {"set |p", "p3.jpg n=3 size=9 d0=5 sig=0 tree"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    WriteFile(dir.File("old.idx"), row.bytes);
    TCollec c;
    ASSERT_TRUE(ReadIndexFrom(c, dir.File("old.idx")));
    EXPECT_EQ(c.Root, "/r");
    EXPECT_EQ(c.SignatureSize, 0);
    EXPECT_EQ(Listing(c), row.listing);
    // No path is given: the collection writes back to the file it was read from, which is why
    // old.idx is then found in version 3.
    ASSERT_TRUE(WriteIndex(c, nullptr));
    const std::string written = ReadFile(dir.File("old.idx"));
    EXPECT_EQ(IndexVersionOf(written), 3);
    TCollec again;
    ASSERT_TRUE(ReadIndexBytes(again, written, "again"));
    EXPECT_EQ(Listing(again), row.listing);
  }
  // Windows separators were read as folders and are written with "/".
  WriteFile(dir.File("old.idx"), Int32Le(1) + Str("/r") + sets_v1);
  TCollec c;
  ASSERT_TRUE(ReadIndexFrom(c, dir.File("old.idx")));
  EXPECT_EQ(SetFolder(*TCollec::NextStored(c.FirstSet())), "/r/a/b");
}

TEST_F(IndexTest, AnIndexThatCannotBeOpenedLeavesTheCollectionEmptyAndSaysWhy) {
  fs::create_directories(dir.File("folder.idx"));
  WriteFile(dir.File("plain"), "a file");
  struct Case {
    const char* name;
    std::string path;
    FileFailureKind kind;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", dir.File("none.idx"), FileFailureKind::kMissing, "fichier introuvable"},
      {"a folder", dir.File("folder.idx"), FileFailureKind::kNotAFile, "ce n'est pas un fichier"},
      {"under a file", dir.File("plain/x.idx"), FileFailureKind::kNotAFolder,
       "un élément du chemin n'est pas un dossier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture capture;
    TCollec collec("/r");
    // The collection starts with a set so that the test can tell "emptied by the failed read" from
    // "was empty all along".
    collec.Adopt(std::make_unique<TSerie>("", "old"));
    FileFailure failure;
    EXPECT_FALSE(ReadIndexFrom(collec, c.path, &failure));
    EXPECT_EQ(collec.Count(), 0u);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(capture.Red(),
              "impossible de lire l'index de collection " + c.path + " : " + c.reason + "\n");
  }
}

TEST_F(IndexTest, FailedWriteKeepsThePreviousFile) {
  TCollec c("/r");
  fs::create_directories(dir.File("taken.idx/inside"));  // a folder where the index should go
  c.IndexPath = dir.File("taken.idx");
  EXPECT_FALSE(WriteIndex(c, nullptr));
  // The folder inside would be gone if the write had cleared the path to make room for the index.
  EXPECT_TRUE(fs::is_directory(dir.File("taken.idx/inside")));
  EXPECT_EQ(console.Red(), "impossible de créer l'index de collection " + dir.File("taken.idx") +
                               " : ce n'est pas un fichier\n");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is removed";
}

// A replacement that fails at any step keeps the index that was there, byte for byte.
TEST_F(IndexTest, FailedReplacementKeepsThePreviousIndexWhole) {
  for (const testing::FailingCall& failure : testing::FatalFailingCalls()) {
    SCOPED_TRACE(testing::FaultyIo::Name(failure.call));
    TempDir folder;
    TCollec c("/old-root");
    c.IndexPath = folder.File("c.idx");
    ASSERT_TRUE(WriteIndex(c, nullptr));
    const std::string old = ReadFile(c.IndexPath);
    // Changes what would be written, so that the old bytes can only be found afterwards if the
    // replacement did not take place.
    c.Root = "/new-root";
    testing::FaultyIo io;
    io.FailAt(failure.call, 1, failure.error);
    const ConsoleCapture capture;
    {
      // The faulty layer is in force for this one write only; the setup above and the checks below
      // run outside its scope.
      const ScopedFileIo scoped(io);
      EXPECT_FALSE(WriteIndex(c, nullptr));
    }
    // Without this, a write that failed for some other reason, or never reached the chosen call,
    // could pass for the case under test.
    EXPECT_TRUE(io.Failed());
    EXPECT_EQ(ReadFile(c.IndexPath), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"c.idx"});
    EXPECT_EQ(capture.Red(), "impossible de créer l'index de collection " + c.IndexPath + " : " +
                                 FileFailureReason(FailureOfErrno(failure.error)) + "\n");
  }
}

// One good set, then the record under test.
std::string Hostile(const std::string& tail, int32_t set_count = 2) {
  // The default count of 2 covers the good set and the one in the tail. The header's signature
  // side is 0, so an item ends with its digest.
  return Int32Le(3) + Int32Le(0) + Str("/r") + Int32Le(set_count) + Str("") + Str("g") +
         Int32Le(1) + Str("g1.jpg") + Int32Le(4) + DigestBytes(1) + tail;
}
// A complete set record for the version 3 layout without signatures. Counts and sizes are sound,
// so a refusal can only come from one of the three strings.
std::string OneItemSet(const std::string& sub, const std::string& prefix, const std::string& name) {
  return Str(sub) + Str(prefix) + Int32Le(1) + Str(name) + Int32Le(4) + DigestBytes(2);
}

TEST_F(IndexTest, HostileFilesAreRefusedAndKeepWhatCameBefore) {
  struct Row {
    const char* label;
    std::string bytes;
    const char* message;  // part of the red message
    size_t items;         // items kept
  };
  const std::string kept = "endommagé";
  // Kept as a std::string so that the comparison in the loop looks at the characters; two const
  // char* would compare addresses.
  const std::string refused = "sort de la collection";
  // A bad header or set count keeps 0 items, since nothing has been read yet; a bad second set
  // keeps the 1 item of the good set. The name with a zero byte needs its explicit length of 7, or
  // the string would stop at "x1". A negative side has to be refused by its sign, because its
  // square is positive.
  const Row rows[] = {
      {"negative set count", Hostile("", -1), "endommagé", 0},
      {"set count beyond the file", Hostile("", 0x7FFFFFFF), "endommagé", 0},
      {"negative item count", Hostile(Str("") + Str("x") + Int32Le(-5)), "endommagé", 1},
      {"item count beyond the file", Hostile(Str("") + Str("x") + Int32Le(100000)), "endommagé", 1},
      {"string longer than the file", Hostile(Int32Le(0x7FFFFFF0) + "abc"), "endommagé", 1},
      {"negative string length", Hostile(Int32Le(-1)), "endommagé", 1},
      {"name climbing up", Hostile(OneItemSet("", "x", "../x1.jpg")), "sort de la collection", 1},
      {"name with a slash", Hostile(OneItemSet("", "x", "a/x1.jpg")), "sort de la collection", 1},
      {"name with a backslash", Hostile(OneItemSet("", "x", "a\\x1.jpg")), "sort de la collection",
       1},
      {"name ..", Hostile(OneItemSet("", "x", "..")), "sort de la collection", 1},
      {"name .", Hostile(OneItemSet("", "x", ".")), "sort de la collection", 1},
      {"empty name", Hostile(OneItemSet("", "x", "")), "sort de la collection", 1},
      {"name with a zero byte", Hostile(OneItemSet("", "x", std::string("x1\0.jpg", 7))),
       "sort de la collection", 1},
      {"sub-folder ..", Hostile(OneItemSet("..", "x", "x1.jpg")), "sort de la collection", 1},
      {"sub-folder climbing in the middle", Hostile(OneItemSet("a/../../b", "x", "x1.jpg")),
       "sort de la collection", 1},
      {"Windows sub-folder climbing", Hostile(OneItemSet("a\\..", "x", "x1.jpg")),
       "sort de la collection", 1},
      {"prefix with a folder", Hostile(OneItemSet("", "../x", "x1.jpg")), "sort de la collection",
       1},
      {"negative signature side",
       Int32Le(3) + Int32Le(-0x7FFFFFFF) + Str("/r") + Int32Le(1) + Str("") + Str("g") +
           Int32Le(1) + Str("g1.jpg") + Int32Le(4) + DigestBytes(1),
       "endommagé", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ConsoleCapture capture;
    TCollec c;
    FileFailure failure;
    EXPECT_FALSE(ReadIndexBytes(c, row.bytes, "hostile.idx", &failure));
    // The two kinds follow the message: kDamaged when counts or lengths do not fit the file,
    // kRefused when the record is well formed but a name or folder is not acceptable.
    EXPECT_EQ(failure.kind,
              row.message == refused ? FileFailureKind::kRefused : FileFailureKind::kDamaged);
    EXPECT_EQ(c.ItemCount(), row.items);
    // A set whose item was refused may remain in the collection, but only empty.
    for (const TSerie* s = c.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
      if (s->Prefix != "g") {
        EXPECT_EQ(s->Count(), 0u) << "no refused item is kept";
      }
    }
    EXPECT_NE(capture.Red().find(row.message), std::string::npos) << capture.Red();
    EXPECT_NE(capture.Red().find("hostile.idx"), std::string::npos);
  }
  // Harmless names that look odd are read.
  TCollec c;
  // Only a whole component equal to ".." climbs, so "..b" and "c." are ordinary folders. The
  // prefix ".." is accepted too, being the start of the name "..x1.jpg" and not a folder.
  EXPECT_TRUE(ReadIndexBytes(c, Hostile(OneItemSet("a/..b/c.", "..", "..x1.jpg")), "fine.idx"));
  EXPECT_EQ(c.ItemCount(), 2u);
}

TEST_F(IndexTest, TruncationAtEveryOffsetFailsCleanly) {
  std::string full = Int32Le(3) + Int32Le(10) + Str("/r") + Int32Le(2);
  full += Str("") + Str("a") + Int32Le(2);
  for (const char* name : {"a1.jpg", "a2.jpg"}) {
    // The digest is filled from the digit in the name, so the two items are not copies of each
    // other.
    full += Str(name) + Int32Le(50) + DigestBytes(static_cast<uint8_t>(name[1])) +
            std::string(300, 'S');
  }
  full += Str("s") + Str("b") + Int32Le(1) + Str("b1.jpg") + Int32Le(60) + DigestBytes(9) +
          std::string(300, 'T');
  {
    // The uncut bytes must read well first, otherwise the failures below would prove nothing about
    // the cut.
    TCollec whole;
    ASSERT_TRUE(ReadIndexBytes(whole, full, "whole"));
    ASSERT_EQ(whole.ItemCount(), 3u);
  }
  // Carried from one length to the next: one more byte may complete an item but must never lose
  // one already read.
  size_t previous_items = 0;
  // Stops one byte short of the full size, since the whole file is valid. Each length falls inside
  // some field, or between two of them, while more is still expected.
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    ConsoleCapture capture;
    TCollec c;
    FileFailure failure;
    EXPECT_FALSE(ReadIndexBytes(c, std::string_view(full).substr(0, length), "cut", &failure));
    EXPECT_EQ(failure.kind, FileFailureKind::kDamaged);
    EXPECT_LE(failure.offset, length) << "the fault lies inside what was read";
    EXPECT_NE(capture.Red().find("cut : endommagé à l'octet " + std::to_string(failure.offset)),
              std::string::npos)
        << capture.Red();
    const size_t items = c.ItemCount();
    EXPECT_LT(items, 3u);
    EXPECT_GE(items, previous_items) << "what was read before the cut stays";
    previous_items = items;
    for (const TSerie* s = c.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
      for (const TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
        // An item cut in the middle of its signature is dropped altogether, not kept with fewer
        // than 300 bytes.
        EXPECT_EQ(q->Signature.Size(), 300u) << "only whole items are kept";
      }
    }
  }
  // At the longest cut only the last byte of the third item's signature is missing, so the first
  // two items are kept.
  EXPECT_EQ(previous_items, 2u);
}

}  // namespace
}  // namespace glanoir
