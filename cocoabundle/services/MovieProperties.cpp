// Filling the movie-properties record from an asset's header, tracks and the first sample of its
// timecode track.
#include "cocoabundle/services/MovieProperties.h"

#include "cocoabundle/services/MovieTimecode.h"
#include "cocoabundle/services/ResultCodes.h"

#include <AVFoundation/AVFoundation.h>
#include <AudioToolbox/AudioFormat.h>
#include <CoreServices/MacErrors.h>
#include <Foundation/NSURL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace vn7 {
namespace {

// Copies a movie's header values, then walks its tracks once and lets the first visual, sound and
// timecode track each fill its own part of the caller's record. The record is input as well as
// output: the current time, and the switch asking for its timecode, must be set before the call.
// Timecodes need an actual sample, so that track is opened with a reader, and the frame found goes
// to storeTimecodeFields together with the asset's duration. Details that cannot be read are
// passed over without an error, so a result of 0 does not mean that every field was filled.
int32_t saturatedInt32(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value))
    return 0;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined in C++.
  if (value >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Stores text as UTF-8 into a 256-byte field: at most 255 bytes, cut before a character that
// would not fit whole, then a NUL.
void storeText(CFStringRef text, char (&field)[256]) {
  // Terminated first, so each early return leaves an empty text rather than the field's former
  // content.
  field[0] = '\0';
  if (text == nullptr)
    return;
  const CFIndex length = CFStringGetLength(text);
  // The length counts UTF-16 units, and one unit needs at most 3 bytes in UTF-8, so 4 per unit and
  // one for the NUL is always enough.
  std::string bytes(static_cast<size_t>(length) * 4 + 1, '\0');
  if (!CFStringGetCString(text, bytes.data(), static_cast<CFIndex>(bytes.size()),
                          kCFStringEncodingUTF8))
    return;
  size_t size = std::strlen(bytes.c_str());
  if (size > sizeof field - 1) {
    size = sizeof field - 1;
    // bytes[size] is the first byte left out. While it is a continuation byte, the cut lies inside
    // a character and moves back. With a two-byte character at 254 and 255, size goes from 255 to
    // 254, where the lead byte stops the loop and is left out too.
    while (size > 0 && (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80)
      --size;
  }
  std::memcpy(field, bytes.data(), size);
  field[size] = '\0';
}

// Gives null for a track without descriptions. The result is borrowed from the array and not
// retained here, so it must not be released.
CMFormatDescriptionRef firstFormatDescription(AVAssetTrack *track) {
  CFArrayRef descriptions = track->formatDescriptions();
  if (descriptions == nullptr || CFArrayGetCount(descriptions) == 0)
    return nullptr;
  return static_cast<CMFormatDescriptionRef>(CFArrayGetValueAtIndex(descriptions, 0));
}

// An extension may be any property-list type, so its type is checked before the cast to a string.
// The name is borrowed from the description.
CFStringRef formatNameExtension(CMFormatDescriptionRef description) {
  CFPropertyListRef name =
      CMFormatDescriptionGetExtension(description, kCMFormatDescriptionExtension_FormatName);
  if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID())
    return nullptr;
  return static_cast<CFStringRef>(name);
}

void storeVisualTrack(AVAssetTrack *track, CMFormatDescriptionRef description,
                      varnel::MoviePropertiesRecord &record) {
  const CGSize size = track->naturalSize();
  // Saturating first keeps the conversion from floating point defined for NaN or huge sizes;
  // fractions are dropped, so 1919.9 is stored as 1919.
  record.width = static_cast<int16_t>(saturatedInt32(size.width));
  record.height = static_cast<int16_t>(saturatedInt32(size.height));
  record.frameRate = track->nominalFrameRate();
  record.videoCodecType = CMFormatDescriptionGetMediaSubType(description);
  storeText(formatNameExtension(description), record.videoCodecName);
}

// Asks the system for a name made from the stream's format first, and falls back to the name
// stored in the movie when there is no stream description or the query fails.
void storeSoundTrack(CMFormatDescriptionRef description, varnel::MoviePropertiesRecord &record) {
  record.audioCodecType = CMFormatDescriptionGetMediaSubType(description);
  const AudioStreamBasicDescription *stream =
      CMAudioFormatDescriptionGetStreamBasicDescription(description);
  CFStringRef name = nullptr;
  UInt32 size = sizeof name;
  if (stream != nullptr && AudioFormatGetProperty(kAudioFormatProperty_FormatName, sizeof *stream,
                                                  stream, &size, &name) == noErr) {
    storeText(name, record.audioCodecName);
    // AudioFormatGetProperty hands over a string that the caller owns. The fallback name below is
    // borrowed and is not released.
    CFRelease(name);
    return;
  }
  storeText(formatNameExtension(description), record.audioCodecName);
}

// The first sample of the track that carries a readable timecode, with its description.
struct TimecodeSample {
  TimecodeDescription description;
  int64_t startFrame = 0;
};

// Reads samples in order until one yields a start frame, and gives nothing when the reader cannot
// be set up or the samples run out.
std::optional<TimecodeSample> readFirstTimecodeSample(AVAsset *asset, AVAssetTrack *track) {
  NSRef<AVAssetReader *> reader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
  NSRef<AVAssetReaderTrackOutput *> output =
      AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, nullptr);
  // Asked first because adding an output that the reader does not accept raises an exception.
  if (!reader || !output || !reader->canAddOutput(output.get()))
    return std::nullopt;
  reader->addOutput(output.get());
  if (!reader->startReading())
    return std::nullopt;
  std::optional<TimecodeSample> found;
  while (!found && reader->status() == AVAssetReaderStatusReading) {
    // The copy call returns an owned buffer, so it is adopted without another retain. A null
    // buffer means the end of the track or a failure, and both end the loop.
    const NSRef<CMSampleBufferRef> sample =
        NSRef<CMSampleBufferRef>::adopt(output->copyNextSampleBuffer());
    if (!sample)
      break;
    CMBlockBufferRef data = CMSampleBufferGetDataBuffer(sample.get());
    CMFormatDescriptionRef format = CMSampleBufferGetFormatDescription(sample.get());
    char *bytes = nullptr;
    size_t length = 0;
    // The length received is the count of contiguous bytes at offset 0, not the buffer's total, so
    // the parser cannot read past the block behind the pointer. Samples without data or format are
    // skipped, not treated as the end.
    if (data == nullptr || format == nullptr ||
        CMBlockBufferGetDataPointer(data, 0, &length, nullptr, &bytes) != kCMBlockBufferNoErr ||
        bytes == nullptr)
      continue;
    const FourCharCode subtype = CMFormatDescriptionGetMediaSubType(format);
    if (subtype != kCMTimeCodeFormatType_TimeCode32 && subtype != kCMTimeCodeFormatType_TimeCode64)
      continue;
    // The subtype decides the width the parser reads: 8 bytes for TimeCode64 and 4 for TimeCode32.
    TimecodeDescription description{CMTimeCodeFormatDescriptionGetFrameQuanta(format),
                                    CMTimeCodeFormatDescriptionGetTimeCodeFlags(format),
                                    subtype == kCMTimeCodeFormatType_TimeCode64};
    const std::optional<int64_t> startFrame =
        readTimecodeStartFrame(reinterpret_cast<const uint8_t *>(bytes), length, description);
    if (startFrame)
      found = TimecodeSample{description, *startFrame};
  }
  // Finding a sample usually leaves the reader in the middle of the track, so the remaining work
  // is cancelled.
  if (reader->status() != AVAssetReaderStatusCompleted)
    reader->cancelReading();
  return found;
}

void storeTimecodeTrack(AVAsset *asset, AVAssetTrack *track,
                        varnel::MoviePropertiesRecord &record) {
  const std::optional<TimecodeSample> sample = readFirstTimecodeSample(asset, track);
  if (!sample)
    return;
  const CMTime duration = asset->duration();
  // Passes the asset's full 64-bit duration, not the record's 32-bit copy. With 30 frames a
  // second, a duration of 6000/600 is 300 frames; a 32-bit track starting at frame 108000 then
  // runs from 01:00:00:00 to 01:00:09:29.
  storeTimecodeFields(record, sample->description, sample->startFrame,
                      MovieTiming{duration.value, duration.timescale, record.currentTime});
}

} // namespace

int32_t readMoviePropertiesAV(CFStringRef posixPath, varnel::MoviePropertiesRecord *record) {
  if (posixPath == nullptr || record == nullptr)
    return kMissingArgumentError;
  const NSRef<CFURLRef> url = NSURL::fileURLWithPath(posixPath);
  if (!url)
    return kNoFileURLError;
  const NSRef<AVURLAsset *> asset = AVURLAsset::URLAssetWithURL(url.get(), nullptr);
  if (!asset)
    return kNoError;

  const auto &tracks = asset->tracks();
  record->trackCount = static_cast<int32_t>(std::min<size_t>(tracks.size(), INT32_MAX));
  const CMTime duration = asset->duration();
  // An invalid duration leaves both the duration and the time scale as the caller set them.
  if (CMTIME_IS_VALID(duration)) {
    record->duration = static_cast<int32_t>(static_cast<uint32_t>(duration.value));
    record->timeScale = duration.timescale;
  }
  // Stored as 16.16 fixed point: a rate of 1.0 becomes 65536 and 0.5 becomes 32768.
  record->preferredRate = saturatedInt32(static_cast<double>(asset->preferredRate()) * 65536.0);

  bool visualSeen = false, soundSeen = false, timecodeSeen = false;
  int64_t dataSize = 0;
  for (const NSRef<AVAssetTrack *> &track : tracks) {
    const long long length = track->totalSampleDataLength();
    // The room left is compared before adding, since signed overflow is undefined; a sum that
    // would pass the limit stays at it.
    dataSize = length > std::numeric_limits<int64_t>::max() - dataSize
                   ? std::numeric_limits<int64_t>::max()
                   : dataSize + length;
    CMFormatDescriptionRef description = firstFormatDescription(track.get());
    switch (CMFormatDescriptionGetMediaType(description)) {
    // These three media types share the visual fields, so whichever comes first in track order
    // sets the size, frame rate and codec.
    case kCMMediaType_Video:
    case kCMMediaType_Text:
    case kCMMediaType_Muxed:
      if (!visualSeen)
        storeVisualTrack(track.get(), description, *record);
      visualSeen = true;
      break;
    case kCMMediaType_Audio:
      if (!soundSeen)
        storeSoundTrack(description, *record);
      soundSeen = true;
      break;
    case kCMMediaType_TimeCode:
      if (!timecodeSeen)
        storeTimecodeTrack(asset.get(), track.get(), *record);
      // Set even when no timecode could be read, so a later timecode track is not tried in its
      // place.
      timecodeSeen = true;
      break;
    default:
      break;
    }
  }
  record->dataSize = dataSize;
  return kNoError;
}

} // namespace vn7
