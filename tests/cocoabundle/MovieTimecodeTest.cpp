// Timecode texts of frame numbers, the start frame of a timecode sample and the record's timecode
// fields, as the movie-properties reader fills them.
#include "cocoabundle/services/MovieTimecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using vn7::kTimecode24HourMax;
using vn7::kTimecodeDropFrame;
using vn7::kTimecodeNegativeTimesOK;
using vn7::TimecodeDescription;

// One row: a frame number, the frames per second (quanta) and flags to format it with, and the
// expected text.
struct FormatCase {
  const char *name;
  int64_t frame;
  uint32_t quanta;
  uint32_t flags;
  const char *text;
};

// Drop-frame rows follow from two numbers being skipped each minute except every tenth. Frame 1799
// is 00:00:59;29 and frame 1800 jumps to 00:01:00;02. Ten minutes hold 18000 - 9 * 2 = 17982
// frames, and an hour six times that, 107892.
TEST(MovieTimecodeTest, FormatsFrameNumbers) {
  const int64_t oneHourAt25 = 90000;
  // 25 frames * 3600 seconds. In the rows, a negative number without the 24-hour flag adds 128 to
  // the minutes: 1503 frames below zero is one minute and three frames, giving 129. The most
  // negative number has no positive 64-bit counterpart, so its row also checks how the magnitude
  // is taken; its 30 minutes show as 158.
  const FormatCase cases[] = {
      {"zero", 0, 25, 0, "00:00:00:00"},
      {"one hour at 25", oneHourAt25, 25, 0, "01:00:00:00"},
      {"frames and seconds", 25 * 61 + 7, 25, 0, "00:01:01:07"},
      {"drop frame at the first minute", 1800, 30, kTimecodeDropFrame, "00:01:00;02"},
      {"drop frame before the first minute", 1799, 30, kTimecodeDropFrame, "00:00:59;29"},
      {"drop frame at ten minutes keeps its frames", 17982, 30, kTimecodeDropFrame, "00:10:00;00"},
      {"drop frame one hour", 107892, 30, kTimecodeDropFrame, "01:00:00;00"},
      {"hours past a day", 25 * 3600 * 25, 25, 0, "25:00:00:00"},
      {"24-hour flag wraps the hours", 25 * 3600 * 25 + 25, 25, kTimecode24HourMax, "01:00:01:00"},
      {"negative carries the sign in the minutes", -(25 * 60 + 3), 25, 0, "00:129:00:03"},
      {"negative with the 24-hour flag and negatives allowed", -(25 * 3600), 25,
       kTimecode24HourMax | kTimecodeNegativeTimesOK, "01:128:00:00"},
      {"negative with the 24-hour flag, negatives not allowed", -(25 * 3600 + 25 * 60), 25,
       kTimecode24HourMax, "22:01:00:00"},
      {"quanta zero gives no text", 1800, 0, kTimecodeDropFrame, ""},
      {"64-bit frame number", int64_t{1} << 40, 25, 0, "12216795:51:51:01"},
      {"most negative frame number", std::numeric_limits<int64_t>::min(), 1, 0,
       "2562047788015215:158:08:00"},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The description's last member, false here, marks a 64-bit track. The texts in this table do
    // not depend on it.
    EXPECT_EQ(vn7::formatTimecode(c.frame, TimecodeDescription{c.quanta, c.flags, false}), c.text);
  }
}

TEST(MovieTimecodeTest, ReadsTheStartFrameWithoutReadingPastTheSample) {
  // Big-endian bytes that serve both widths: the first four are 0x00015F90 = 90000, and all eight
  // put 90000 in the upper half and 1 in the lower.
  const std::vector<uint8_t> sample = {0x00, 0x01, 0x5F, 0x90, 0x00, 0x00, 0x00, 0x01};
  const TimecodeDescription tmcd{25, 0, false};
  const TimecodeDescription tc64{25, 0, true};
  EXPECT_EQ(vn7::readTimecodeStartFrame(sample.data(), 4, tmcd), 90000);
  EXPECT_EQ(vn7::readTimecodeStartFrame(sample.data(), 8, tc64), (int64_t{90000} << 32) | 1);
  // One byte short of the width gives no value, for four bytes and for eight alike.
  EXPECT_EQ(vn7::readTimecodeStartFrame(sample.data(), 3, tmcd), std::nullopt);
  EXPECT_EQ(vn7::readTimecodeStartFrame(sample.data(), 7, tc64), std::nullopt);
  // The length would be enough here, so the pointer has to be checked on its own.
  EXPECT_EQ(vn7::readTimecodeStartFrame(nullptr, 8, tc64), std::nullopt);
  // 0xFFFFFFFE is -2 as a signed 32-bit number, so the sign has to survive the widening to 64
  // bits.
  const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(vn7::readTimecodeStartFrame(negative.data(), 4, tmcd), -2);
}

// Starts the texts empty and the count at zero, so a field that storeTimecodeFields skips can be
// told from one it fills. The flag is an input and is set after the clearing.
varnel::MoviePropertiesRecord zeroedRecord(bool computeCurrent) {
  varnel::MoviePropertiesRecord record;
  std::memset(&record, 0, sizeof record);
  record.computeCurrentTimecode = computeCurrent ? 1 : 0;
  return record;
}

TEST(MovieTimecodeTest, StoresStartEndAndCurrentTimecodes) {
  // Ten seconds at 25 frames from one hour, time scale 1000, current time 4.2 s.
  auto record = zeroedRecord(true);
  // The last argument holds duration, time scale and current time. The count is 10000 * 25 / 1000
  // = 250, the end is frame 90000 + 249, nine seconds and 24 frames on, and the current time is
  // 4200 * 25 / 1000 = 105 frames, four seconds and five frames on.
  vn7::storeTimecodeFields(record, {25, 0, false}, 90000, {10000, 1000, 4200});
  EXPECT_STREQ(record.beginTimecode, "01:00:00:00");
  EXPECT_EQ(record.frameCount, 250);
  EXPECT_STREQ(record.endTimecode, "01:00:09:24");
  EXPECT_STREQ(record.currentTimecode, "01:00:04:05");

  // Clearing the flag drops the current text alone; the end is still stored.
  auto withoutFlag = zeroedRecord(false);
  vn7::storeTimecodeFields(withoutFlag, {25, 0, false}, 90000, {10000, 1000, 4200});
  EXPECT_STREQ(withoutFlag.currentTimecode, "");
  EXPECT_STREQ(withoutFlag.endTimecode, "01:00:09:24");
}

TEST(MovieTimecodeTest, A64BitTrackCountsItsEndFromZero) {
  auto record = zeroedRecord(true);
  // Only the begin text uses the start frame. The end is frame 249 and the current time frame 50,
  // both counted from zero.
  vn7::storeTimecodeFields(record, {25, 0, true}, 90000, {10000, 1000, 2000});
  EXPECT_STREQ(record.beginTimecode, "01:00:00:00");
  EXPECT_EQ(record.frameCount, 250);
  EXPECT_STREQ(record.endTimecode, "00:00:09:24");
  EXPECT_STREQ(record.currentTimecode, "00:00:02:00");
}

TEST(MovieTimecodeTest, EdgeDurationsAndQuanta) {
  // Shorter than one frame: no count, the end is the start.
  auto shortMovie = zeroedRecord(false);
  // 10 * 25 / 1000 is cut to 0 frames. Subtracting one regardless would put the end before the
  // start.
  vn7::storeTimecodeFields(shortMovie, {25, 0, false}, 90000, {10, 1000, 0});
  EXPECT_EQ(shortMovie.frameCount, 0);
  EXPECT_STREQ(shortMovie.endTimecode, "01:00:00:00");

  // No time scale: the start text alone.
  auto noScale = zeroedRecord(true);
  // Without a time scale the duration and current time cannot be turned into frames, but the start
  // frame needs no such division.
  vn7::storeTimecodeFields(noScale, {25, 0, false}, 90000, {10000, 0, 100});
  EXPECT_STREQ(noScale.beginTimecode, "01:00:00:00");
  EXPECT_STREQ(noScale.endTimecode, "");
  EXPECT_STREQ(noScale.currentTimecode, "");

  // Quanta 0 would divide by zero: every timecode field stays empty.
  auto noQuanta = zeroedRecord(true);
  vn7::storeTimecodeFields(noQuanta, {0, kTimecodeDropFrame, false}, 90000, {10000, 1000, 100});
  EXPECT_STREQ(noQuanta.beginTimecode, "");
  EXPECT_STREQ(noQuanta.endTimecode, "");
  EXPECT_STREQ(noQuanta.currentTimecode, "");
  EXPECT_EQ(noQuanta.frameCount, 0);

  // A huge duration neither overflows the arithmetic nor the 32-bit count.
  auto huge = zeroedRecord(false);
  // The largest duration times 30 does not fit in 64 bits. The count is held at the 32-bit
  // maximum, while the end text is only required to exist.
  vn7::storeTimecodeFields(huge, {30, 0, true}, 0, {std::numeric_limits<int64_t>::max(), 1, 0});
  EXPECT_EQ(huge.frameCount, std::numeric_limits<int32_t>::max());
  EXPECT_NE(std::string(huge.endTimecode), "");
}

} // namespace
