// The size tables, the road the switches choose and the judging of thumbnail outcomes.
#include "fileplugin/media/images/thumbnails/ThumbnailRequest.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace varnel;

// Without allowAll only the sizes 32, 80, 128, 256, 350 and 512 from this table pass through, and
// others such as 100 or 1024 fall back to 80. With allowAll the requested number is kept up to a
// cap of 32767, so 40000 becomes 32767. Zero gives 80 either way, because it stands for no usable
// size rather than a tiny one.
TEST(ThumbnailRequest, ThumbnailSizes) {
  struct Case {
    uint32_t requested;
    bool allowAll;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, false, 80},       {0, true, 80},
      {32, false, 32},      {80, false, 80},
      {128, false, 128},    {256, false, 256},
      {350, false, 350},    {512, false, 512},
      {100, false, 80},     {100, true, 100},
      {40000, true, 32767}, {32767, true, 32767},
      {1024, false, 80},    {0xFFFFFFFFu, true, 32767}, // a negative step value, read unsigned
  };
  for (const Case &entry : cases)
    EXPECT_EQ(thumbnailSizeFor(entry.requested, entry.allowAll), entry.expected)
        << entry.requested << (entry.allowAll ? " with all sizes" : "");
}

// Icons fall back to 64, not 80, and also accept 16, 64, 1024 and 2048 without allowAll. Retina
// doubles the size after it has been chosen: an absent size gives 64 and then 128. The cap has to
// hold after the doubling, since 20000 is under 32767 but its double, 40000, is not.
TEST(ThumbnailRequest, IconSizes) {
  struct Case {
    uint32_t requested;
    bool present, allowAll, retina;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, false, false, false, 64},      {16, true, false, false, 16},
      {32, true, false, false, 32},      {64, true, false, false, 64},
      {80, true, false, false, 80},      {128, true, false, false, 128},
      {256, true, false, false, 256},    {350, true, false, false, 350},
      {512, true, false, false, 512},    {1024, true, false, false, 1024},
      {2048, true, false, false, 2048},  {100, true, false, false, 64},
      {100, true, true, false, 100},     {32, true, false, true, 64},
      {0, false, false, true, 128},      {20000, true, true, true, 32767},
      {40000, true, true, false, 32767},
  };
  for (const Case &entry : cases)
    EXPECT_EQ(iconSizeFor(entry.requested, entry.present, entry.allowAll, entry.retina),
              entry.expected)
        << entry.requested << " present " << entry.present << " all " << entry.allowAll
        << " retina " << entry.retina;
}

// The rows fix an order of precedence: a raw file ignores even -GetResourcePict, which in turn
// beats -PreferResourceFork, which beats -tryResourceFork. Switches are found as substrings in any
// letter case, so xTRYRESOURCEFORKx still counts.
TEST(ThumbnailRequest, RoadsChosenByRawExtensionAndSwitches) {
  struct Case {
    bool raw;
    const char *switches;
    ThumbnailRoad expected;
  };
  const Case cases[] = {
      {true, "-GetResourcePict", ThumbnailRoad::raw},
      {false, "", ThumbnailRoad::image},
      {false, "-getresourcepict -preferResourceFork", ThumbnailRoad::resourcePictureOnly},
      {false, "-PreferResourceFork -tryResourceFork", ThumbnailRoad::resourceForkThenImage},
      {false, "xTRYRESOURCEFORKx", ThumbnailRoad::imageThenResourceFork},
      {false, "-size=80 -Square", ThumbnailRoad::image},
  };
  for (const Case &entry : cases)
    EXPECT_EQ(chooseThumbnailRoad(entry.raw, entry.switches), entry.expected) << entry.switches;
}

TEST(ThumbnailRequest, JudgingReportsOnlyItsListAndRetriesEverythingElse) {
  // Zero is in the reported list, so success counts as a final outcome just as the listed errors
  // do.
  for (int32_t reported : {0, -37, -43, -48, -50, -108, -120, -208, -4243, -8970})
    EXPECT_TRUE(isReportedThumbnailError(reported)) << reported;
  // Membership is by exact value, not by range or sign: -36 and -39 are retried although -37 is
  // reported, and so is the positive 2.
  for (int32_t retried :
       {-39, -192, -193, -199, -2003, -4235, -4221, -4247, -4267, -4268, -8994, -1, 2, -36})
    EXPECT_FALSE(isReportedThumbnailError(retried)) << retried;
}

} // namespace
