#include "support/scramble.h"

#include <gtest/gtest.h>

namespace glanoir {
namespace {

TEST(ScramblePassword, KeyPositionsAndTheUnchangedByte) {
  const std::string key = "abcdefghijklmnopqrstuvwxyzabcdefghij";
  ASSERT_TRUE(IsValidScrambleKey(key));
  const std::string password(40, 'Z');
  const std::string stored = ScramblePassword(password, key);
  ASSERT_EQ(stored.size(), 40u);
  for (size_t i = 0; i < 36; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i], static_cast<char>('Z' ^ key[i]));
  }
  EXPECT_EQ(stored[36], 'Z') << "byte 36 meets the key's terminating zero";
  EXPECT_EQ(stored[37], static_cast<char>('Z' ^ key[1])) << "then the key restarts at its second letter";
  EXPECT_EQ(stored[38], static_cast<char>('Z' ^ key[2]));
  EXPECT_EQ(ScramblePassword(stored, key), password);
}

TEST(ScramblePassword, ByteEqualToItsKeyByteStaysAndRoundTrips) {
  const std::string key = "abcdefghijklmnopqrstuvwxyzabcdefghij";
  EXPECT_EQ(ScramblePassword("aXc", key), std::string("a") + static_cast<char>('X' ^ 'b') + "c");
  // Passwords come from a text field and never hold a zero byte, the one byte for
  // which the scramble is not its own inverse.
  const std::string texts[] = {"", "secret", std::string(100, 'q'), "\xE9t\xE9 2026"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ScramblePassword(ScramblePassword(text)), text);
  }
  EXPECT_EQ(ScramblePassword(""), "");
}

TEST(ScramblePassword, KeyValidation) {
  EXPECT_TRUE(IsValidScrambleKey(kDefaultScrambleKey));
  EXPECT_FALSE(IsValidScrambleKey("short"));
  EXPECT_FALSE(IsValidScrambleKey("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"));
  // An unusable key falls back to the default one rather than storing the clear text.
  EXPECT_EQ(ScramblePassword("secret", "bad"), ScramblePassword("secret"));
}

}  // namespace
}  // namespace glanoir
