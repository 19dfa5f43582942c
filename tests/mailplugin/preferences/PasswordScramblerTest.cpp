// Scrambling of stored passwords: lengths, round trips over 8-bit text and what changes.
#include "mailplugin/preferences/PasswordScrambler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Pins down the output of encryptPassword and its way back through decryptPassword: how long the
// scrambled text is, that it turns back into the input, and where the password's characters sit in
// it. An odd length n gives 2n + 1 characters and an even one 2n, hence 3, 4, 7, 8 and 11 for one
// to five letters.
TEST(PasswordScramblerTest, LengthsFollowThePasswordLength) {
  const struct {
    const char *password;
    size_t length;
  } cases[] = {{"", 0}, {"a", 3}, {"ab", 4}, {"abc", 7}, {"abcd", 8}, {"abcde", 11}};
  for (const auto &entry : cases)
    EXPECT_EQ(encryptPassword(entry.password).size(), entry.length) << entry.password;
  EXPECT_EQ(decryptPassword(""), "");
}

TEST(PasswordScramblerTest, EveryEightBitTextComesBack) {
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte)
    everyByte.push_back(static_cast<char>(byte));
  // Lengths around each change of the filler step, and the whole byte range at once.
  for (size_t length : {1, 2, 3, 4, 5, 31, 32, 33, 36, 40, 41, 42, 100, 256}) {
    // Length 100 is tried at offsets 0, 37, 74, 111 and 148, while 256 fits only at 0.
    for (size_t offset = 0; offset + length <= everyByte.size(); offset += 37) {
      const std::string password = everyByte.substr(offset, length);
      EXPECT_EQ(decryptPassword(encryptPassword(password)), password)
          << "length " << length << " offset " << offset;
    }
  }
}

TEST(PasswordScramblerTest, OnlyLettersChangeAndEachChangesCase) {
  const std::string password = "Secret-42 pass!";
  const std::string scrambled = encryptPassword(password);
  ASSERT_EQ(scrambled.size(), 2 * password.size() + 1);
  EXPECT_EQ(scrambled.find("Secret"), std::string::npos);
  for (size_t index = 0; index < password.size(); ++index) {
    const unsigned char clear = password[index];
    // At this odd length a filler comes first, so index 0 is kept at position 1 and index 14 at
    // 29.
    const unsigned char kept = scrambled[1 + 2 * index];
    if (std::isupper(clear))
      EXPECT_TRUE(std::islower(kept)) << index;
    else if (std::islower(clear))
      EXPECT_TRUE(std::isupper(kept)) << index;
    else
      EXPECT_EQ(kept, clear) << index;
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(scrambled[2 + 2 * index]))) << index;
  }
}

} // namespace
