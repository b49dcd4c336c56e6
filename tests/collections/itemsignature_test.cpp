// ItemSignature: every way of changing it leaves a prepared form that is that of its new
// bytes, never the one made before.
#include "collections/itemsignature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "collections/serieitem.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"
#include "tests/similarity/signature_samples.h"

namespace glanoir {
namespace {

using signaturetest::MakeSignature;
using signaturetest::RandomChannel;

// C++ leaves the order in which arguments are evaluated open, so which channel gets which draw may
// vary between compilers. Tests can rely on the pictures being random, not on their exact bytes.
TBmp Random(std::mt19937& random) {
  return MakeSignature(RandomChannel(random), RandomChannel(random), RandomChannel(random));
}

// Whether the prepared form is the one of these bytes.
bool IsFormOf(const PreparedSignature& form, const TBmp& signature) {
  // The reference is prepared afresh from the bytes, and both flags and all three planes must
  // agree with it. An invalid form therefore matches only another invalid one, as after a clear.
  const PreparedSignature fresh(signature);
  if (form.Valid() != fresh.Valid() || form.IsUniform() != fresh.IsUniform()) return false;
  for (int c = 0; c < 3; ++c) {
    if (std::memcmp(form.Plane(c), fresh.Plane(c), PreparedSignature::kPlaneBytes) != 0) {
      return false;
    }
  }
  return true;
}

// A plain function pointer, so the lambdas can capture nothing: the new picture and a scratch
// folder come in as arguments, and each change uses what it needs.
struct Change {
  const char* label;
  void (*apply)(ItemSignature& signature, const TBmp& other, const std::string& folder);
};

const Change kChanges[] = {
    {"assigned a TBmp", [](ItemSignature& s, const TBmp& other, const std::string&) { s = other; }},
    {"assigned another item's",
     [](ItemSignature& s, const TBmp& other, const std::string&) {
       // The value goes through a second item, so that the assignment is from one ItemSignature to
       // another and not from a TBmp.
       TSerieItem source("x.jpg", 0, nullptr);
       source.Signature = other;
       s = source.Signature;
     }},
    {"bytes assigned",
     [](ItemSignature& s, const TBmp& other, const std::string&) { s.Assign(other.Bytes()); }},
    {"cleared", [](ItemSignature& s, const TBmp&, const std::string&) { s.Clear(); }},
    {"read from a stream",
     [](ItemSignature& s, const TBmp& other, const std::string&) {
       std::stringstream bytes;
       ASSERT_TRUE(other.Write(bytes));
       ASSERT_TRUE(s.Read(bytes));
     }},
    {"a short stream read",
     [](ItemSignature& s, const TBmp&, const std::string&) {
       // Three bytes are too few for a signature. The read fails, yet the test still expects the
       // bytes to differ from the old ones afterwards, so a failed read may not leave the former
       // signature in place.
       std::stringstream bytes("cut");
       ASSERT_FALSE(s.Read(bytes));
     }},
    {"read from a file",
     [](ItemSignature& s, const TBmp& other, const std::string& folder) {
       const std::string path = folder + "/signature";
       {
         std::FILE* out = std::fopen(path.c_str(), "wb");
         ASSERT_NE(out, nullptr);
         // EXPECT and not ASSERT, which would return from the lambda before the file is closed.
         EXPECT_TRUE(other.Write(out));
         std::fclose(out);
       }
       std::FILE* in = std::fopen(path.c_str(), "rb");
       ASSERT_NE(in, nullptr);
       EXPECT_TRUE(s.Read(in));
       std::fclose(in);
     }},
    {"loaded from an image file",
     [](ItemSignature& s, const TBmp&, const std::string& folder) {
       collectiontest::WriteJpeg(folder + "/p.jpg", 3);
       s.Load(folder + "/p.jpg", TBmp::kSide, TBmp::kSide);
     }},
};

TEST(ItemSignatureTest, EveryChangeMakesThePreparedFormAgain) {
  std::mt19937 random(17);
  testing::TempDir folder;
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.label);
    TSerieItem item("i.jpg", 0, nullptr);
    item.Signature = Random(random);
    // Asks for the form before the change, so that one kept from the old bytes would be caught at
    // the end.
    ASSERT_TRUE(IsFormOf(item.Signature.Prepared(), item.Signature));
    // A copy, since a reference would follow the change and compare equal to itself.
    const TBmp before = item.Signature;
    change.apply(item.Signature, Random(random), folder.Path());
    ASSERT_NE(item.Signature.Bmp(), before) << "the change must change the bytes";
    EXPECT_TRUE(IsFormOf(item.Signature.Prepared(), item.Signature));
  }
}

TEST(ItemSignatureTest, ReadsAsTheTBmpItHolds) {
  std::mt19937 random(3);
  TSerieItem a("a.jpg", 0, nullptr);
  TSerieItem b("b.jpg", 0, nullptr);
  const TBmp picture = Random(random);
  a.Signature = picture;
  b.Signature = a.Signature;
  EXPECT_TRUE(a.Signature == picture);
  EXPECT_TRUE(a.Signature == b.Signature);
  EXPECT_EQ(a.Signature.Correlate(b.Signature, nullptr, 0.0), 1.0);
  // Were the conversion to return by value, this reference would hold a temporary copy and the two
  // data pointers would differ.
  const TBmp& read = a.Signature;
  EXPECT_EQ(read.Bytes().data(), a.Signature.Bytes().data()) << "no copy";
}

}  // namespace
}  // namespace glanoir
