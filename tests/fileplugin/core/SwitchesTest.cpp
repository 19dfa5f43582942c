// Switch presence and value switches, as every file-plug-in function reads its options.
#include "fileplugin/core/Switches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace varnel;

// The word may match anywhere, even as the start of a longer switch: "-hide" is found in
// "-HideInvisibles". New switch names must therefore not begin with an existing one unless both
// are meant to apply. An empty word is found in every text, the empty one included.
TEST(Switches, PresenceIsACaseFoldedSubstringTest) {
  EXPECT_FALSE(hasSwitch("", "-hide"));
  EXPECT_TRUE(hasSwitch("", ""));
  EXPECT_TRUE(hasSwitch("-anything", ""));
  EXPECT_TRUE(hasSwitch("-overwriteexisting", "-OverwriteExisting"));
  EXPECT_TRUE(hasSwitch("-HideInvisibles", "-hide"));
  EXPECT_TRUE(hasSwitch("-lockAttr -x", "-lock"));
  EXPECT_TRUE(hasSwitch("a -B c", "-b"));
  EXPECT_FALSE(hasSwitch("-hid", "-hide"));
  EXPECT_FALSE(hasSwitch("-Hide", "-hidden"));
  // Only A to Z fold: Mac OS Roman letters must match exactly.
  EXPECT_TRUE(hasSwitch("-\x8A", "-\x8A"));
  // In Mac OS Roman these two bytes are the capital and small A with diaeresis, a pair that full
  // case folding would treat as equal.
  EXPECT_FALSE(hasSwitch("-\x80", "-\x8A"));
  EXPECT_FALSE(hasSwitch(nullptr, "-x"));
}

// One row for all three readers. The value is a double so that it can hold any of their results,
// and it gives what the output must contain even when nothing is found.
struct ValueCase {
  const char *switches;
  const char *word;
  bool found;
  double value;
};

// The rows fit a value that starts after the first match of the word and ends at the next minus,
// unless that minus follows the word directly. So "-labelNum-3" gives -3, while "=-3" leaves only
// "=" and no digits. In "-labelNumAttr -labelNum=5" the first match lies in the longer switch, and
// the 5 is never reached.
TEST(Switches, SignedValues) {
  const ValueCase cases[] = {
      {"-labelNum-3", "-labelNum", true, -3},
      {"-labelNum=-3", "-labelNum", false, 0},
      {"-labelNum=5", "-labelNum", true, 5},
      {"-labelNumAttr -labelNum=5", "-labelNum", false, 0},
      {"-labelnum 7 -other 9", "-labelNum", true, 7},
      {"-labelNum-x12", "-labelNum", true, -12},
      {"-labelNum=99999999999999999999999", "-labelNum", true, 9223372036854775807.0},
      {"", "-labelNum", false, 0},
  };
  for (const auto &c : cases) {
    // Starts at a value no row expects, so a reader that finds nothing must itself write the 0.
    long value = 123;
    EXPECT_EQ(getSwitchLong(c.switches, c.word, &value), c.found) << c.switches;
    // Both sides are doubles: the largest 64-bit number rounds the same way on each, so the
    // clamped row compares equal.
    EXPECT_EQ(static_cast<double>(value), c.value) << c.switches;
  }
}

// Large numbers behave as if clamped to 64 bits and then cut to the low 32: 4294967296 becomes 0,
// while the 23-digit number becomes 4294967295. The literal with \xA5 is split because the digits
// 42 would otherwise be taken into the hex escape.
TEST(Switches, UnsignedValues) {
  const ValueCase cases[] = {
      {"-size-3", "-size", true, 3},
      {"-TimeoutSecs=30 -TimeoutTicks=5", "-TimeoutSecs", true, 30},
      {"-TimeoutSecs=30 -TimeoutTicks=5", "-TimeoutTicks", true, 5},
      {"-TimeoutSecs=abc7", "-TimeoutSecs", true, 7},
      {"-TimeoutSecs", "-TimeoutSecs", false, 0},
      {"-TimeoutSecs=30", "-TimeoutSecs", true, 30},
      {"-TimeoutSecs 30", "-TimeoutSecs", true, 30},
      {"-TimeoutSecs30", "-TimeoutSecs", true, 30},
      {"-TimeoutSecs: 30 secs", "-TimeoutSecs", true, 30},
      {"-timeoutsecs=30", "-TimeoutSecs", true, 30},
      {"-TimeoutSecs=\xA5\xA5"
       "42",
       "-TimeoutSecs", true, 42},
      {"-TimeoutSecs=4294967296", "-TimeoutSecs", true, 0},
      {"-TimeoutSecs=99999999999999999999999", "-TimeoutSecs", true, 4294967295.0},
      {"-TimeoutSecs=x -Other=5", "-TimeoutSecs", false, 0},
  };
  for (const auto &c : cases) {
    uint32_t value = 123;
    EXPECT_EQ(getSwitchUnsigned(c.switches, c.word, &value), c.found) << c.switches;
    EXPECT_EQ(static_cast<double>(value), c.value) << c.switches;
  }
}

// Reading starts at the first digit, so ".5" gives 5. It stops at a second point, an exponent
// letter or a percent sign: "0.8.5" gives 0.8 and "1e5" gives 1.
TEST(Switches, DecimalValues) {
  const ValueCase cases[] = {
      {"-ImageQuality=0.75", "-ImageQuality", true, 0.75},
      {"-ImageQuality=.5", "-ImageQuality", true, 5},
      {"-ImageQuality=75%", "-ImageQuality", true, 75},
      {"-ImageQuality=0.8.5", "-ImageQuality", true, 0.8},
      {"-ImageQuality=1e5", "-ImageQuality", true, 1},
      {"-ImageQuality=", "-ImageQuality", false, 0},
  };
  for (const auto &c : cases) {
    float value = 123;
    EXPECT_EQ(getSwitchFloat(c.switches, c.word, &value), c.found) << c.switches;
    EXPECT_FLOAT_EQ(value, static_cast<float>(c.value)) << c.switches;
  }
}

TEST(Switches, DecimalValuesIgnoreTheProcessLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the query
  // returned.
  const std::string saved = previous == nullptr ? "C" : previous;
  // A locale with a decimal comma, when the machine has one; the reading must not change.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    std::setlocale(LC_NUMERIC, "C.UTF-8");
  float value = 0;
  EXPECT_TRUE(getSwitchFloat("-ImageQuality=0.25", "-ImageQuality", &value));
  EXPECT_FLOAT_EQ(value, 0.25f);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECT, not ASSERT, so that a failure still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The cut can fall inside a number. With 1999 spaces both digits lie outside; with 1998 the 4 is
// the last byte kept and the 2 is lost, so the result is 4, not 42.
TEST(Switches, ValueRegionIsCutAt1999Bytes) {
  // Digits that begin past byte 1999 of the value are not read.
  const std::string farAway = "-TimeoutSecs" + std::string(1999, ' ') + "42";
  uint32_t value = 1;
  EXPECT_FALSE(getSwitchUnsigned(farAway.c_str(), "-TimeoutSecs", &value));
  EXPECT_EQ(value, 0u);
  const std::string nearEnough = "-TimeoutSecs" + std::string(1998, ' ') + "42";
  EXPECT_TRUE(getSwitchUnsigned(nearEnough.c_str(), "-TimeoutSecs", &value));
  EXPECT_EQ(value, 4u);
}

} // namespace
