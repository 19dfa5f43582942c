// Timecodes of a movie's timecode track, read from its description and its first sample.
#include "cocoabundle/services/MovieTimecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vn7 {
namespace {

// The sign bit a timecode's minutes carry for a negative time.
constexpr uint64_t kNegativeMinutesBit = 128;

template <size_t N> void storeText(char (&field)[N], const std::string &text) {
  const size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Q x value / scale without overflowing for any 64-bit value.
int64_t framesAt(uint32_t quanta, int64_t value, int32_t scale) {
  const __int128 frames = static_cast<__int128>(quanta) * value / scale;
  if (frames > std::numeric_limits<int64_t>::max())
    return std::numeric_limits<int64_t>::max();
  if (frames < std::numeric_limits<int64_t>::min())
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(frames);
}

int64_t addSaturating(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

} // namespace

std::string formatTimecode(int64_t frameNumber, const TimecodeDescription &description) {
  const uint64_t quanta = description.frameQuanta;
  if (quanta == 0)
    return {};
  const bool negative = frameNumber < 0;
  // |n| in unsigned arithmetic, so the most negative number has one too.
  uint64_t a =
      negative ? 0 - static_cast<uint64_t>(frameNumber) : static_cast<uint64_t>(frameNumber);
  const bool dropFrame = (description.flags & kTimecodeDropFrame) != 0;
  if (dropFrame) {
    // Two frame numbers are skipped at each minute except every tenth.
    const uint64_t framesPerTenMinutes = quanta * 600 - 18;
    const uint64_t framesPerMinute = quanta * 60;
    const uint64_t intoTenMinutes = a % framesPerTenMinutes;
    a += (a / framesPerTenMinutes) * 18 +
         (intoTenMinutes < framesPerMinute
              ? 0
              : (intoTenMinutes - framesPerMinute) / (framesPerMinute - 2) * 2 + 2);
  }
  const uint64_t seconds = a / quanta;
  uint64_t hours = seconds / 3600;
  uint64_t minutes = seconds / 60 - hours * 60;
  const uint64_t secondsOfMinute = seconds % 60;
  const uint64_t frames = a % quanta;
  if (negative)
    minutes |= kNegativeMinutesBit;
  if ((description.flags & kTimecode24HourMax) != 0) {
    hours %= 24;
    if (negative && (description.flags & kTimecodeNegativeTimesOK) == 0) {
      hours = 23 - hours;
      minutes &= ~kNegativeMinutesBit;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%02llu",
                static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
                static_cast<unsigned long long>(secondsOfMinute), dropFrame ? ';' : ':',
                static_cast<unsigned long long>(frames));
  return text;
}

std::optional<int64_t> readTimecodeStartFrame(const uint8_t *data, size_t length,
                                              const TimecodeDescription &description) {
  const size_t width = description.is64Bit ? 8 : 4;
  if (data == nullptr || length < width)
    return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value = (value << 8) | data[i];
  // A 32-bit frame number is signed as the track stores it.
  if (!description.is64Bit)
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  return static_cast<int64_t>(value);
}

void storeTimecodeFields(varnel::MoviePropertiesRecord &record,
                         const TimecodeDescription &description, int64_t startFrame,
                         const MovieTiming &timing) {
  if (description.frameQuanta == 0)
    return;
  // A 64-bit track counts its end from zero; a 32-bit one from its start frame.
  const int64_t offset = description.is64Bit ? 0 : startFrame;
  storeText(record.beginTimecode, formatTimecode(startFrame, description));
  if (timing.timeScale <= 0)
    return;
  const int64_t count = framesAt(description.frameQuanta, timing.durationValue, timing.timeScale);
  int64_t endFrame = offset;
  if (count >= 1) {
    record.frameCount =
        static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
    endFrame = addSaturating(count - 1, offset);
  }
  storeText(record.endTimecode, formatTimecode(endFrame, description));
  if (record.computeCurrentTimecode != 0) {
    const int64_t current = addSaturating(
        framesAt(description.frameQuanta, timing.currentTime, timing.timeScale), offset);
    storeText(record.currentTimecode, formatTimecode(current, description));
  }
}

} // namespace vn7
