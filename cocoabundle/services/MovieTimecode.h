// Timecodes of a movie's timecode track: the text of a frame number under a timecode description,
// the start frame read from the track's first sample, and the record's timecode fields.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vn7 {

// The flags of a timecode description.
inline constexpr uint32_t kTimecodeDropFrame = 1u << 0;
inline constexpr uint32_t kTimecode24HourMax = 1u << 1;
inline constexpr uint32_t kTimecodeNegativeTimesOK = 1u << 2;

struct TimecodeDescription {
  uint32_t frameQuanta = 0; // frames per second; 0 makes no timecode at all
  uint32_t flags = 0;
  bool is64Bit = false; // the samples hold 64-bit frame numbers ('tc64'), else 32-bit ('tmcd')
};

// "HH:MM:SS:FF" (";" before the frames for drop frame); empty when the quanta is 0.
std::string formatTimecode(int64_t frameNumber, const TimecodeDescription &description);

// The big-endian frame number at the start of a timecode sample, or nothing when the sample is
// shorter than the description's frame numbers.
std::optional<int64_t> readTimecodeStartFrame(const uint8_t *data, size_t length,
                                              const TimecodeDescription &description);

// The movie's duration and the time the caller put in the record, in time-scale units.
struct MovieTiming {
  int64_t durationValue = 0;
  int32_t timeScale = 0;
  int32_t currentTime = 0;
};

// Stores the start, end and (when the record asks for it) current timecode texts and the frame
// count. A quanta of 0 stores nothing: the record stays as a track without a readable sample
// leaves it.
void storeTimecodeFields(varnel::MoviePropertiesRecord &record,
                         const TimecodeDescription &description, int64_t startFrame,
                         const MovieTiming &timing);

} // namespace vn7
