// Stands in for AVFoundation's error domain and the error numbers the stand-in reports.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVFoundationErrorDomain = CFSTR("AVFoundationErrorDomain");

enum : CFIndex {
  // The file cannot be opened, or a reader or generator failed for a reason not listed below.
  AVErrorUnknown = -11800,
  // A capture device is taken by another session of this process.
  AVErrorDeviceAlreadyUsedByAnotherSession = -11804,
  // The export's output could not be written for want of space.
  AVErrorDiskFull = -11807,
  // The capture device is no longer connected.
  AVErrorDeviceNotConnected = -11814,
  // The capture device cannot be opened: another program has it, or access is refused.
  AVErrorDeviceInUseByAnotherApplication = -11815,
  // A sample could not be decoded, or no frame at all came out of the decoder.
  AVErrorDecodeFailed = -11821,
  // The export's output file exists already.
  AVErrorFileAlreadyExists = -11823,
  // The file is not a movie the stand-in reads (libavformat refused it, or it has no movie box).
  AVErrorFileFormatNotRecognized = -11828,
  // The video track's frames cannot be decoded: no decoder, or no frame came out of its data.
  AVErrorFailedToParse = -11829,
  // No video frame lies within the tolerances around the requested time, or there is no video
  // track.
  AVErrorNoImageAtTime = -11832,
};
