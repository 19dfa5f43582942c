// Stands in for Audio Toolbox's audio format properties: the name of a stream's format.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>
#include <CoreFoundation/CoreFoundation.h>

typedef UInt32 AudioFormatPropertyID;

enum : AudioFormatPropertyID {
  // Specifier: an AudioStreamBasicDescription; value: a CFStringRef the caller releases.
  kAudioFormatProperty_FormatName = TBXFourCharCode("fnam"),
};

enum : OSStatus {
  kAudioFormatUnspecifiedError = TBXFourCharCode("what"),
  kAudioFormatBadPropertySizeError = TBXFourCharCode("!siz"),
  kAudioFormatBadSpecifierSizeError = TBXFourCharCode("!spc"),
  kAudioFormatUnknownFormatError = TBXFourCharCode("!fmt"),
  kAudioFormatUnsupportedPropertyError = TBXFourCharCode("prop"),
};

// Only kAudioFormatProperty_FormatName is answered. The names are this stand-in's own short
// names, one per format identifier:
//   'lpcm' "Linear PCM", 'aac ' "AAC", '.mp1' "MPEG Layer 1", '.mp2' "MPEG Layer 2",
//   '.mp3' "MPEG Layer 3", 'ac-3' "AC-3", 'ec-3' "Enhanced AC-3", 'alac' "Apple Lossless",
//   'ima4' "IMA 4:1", 'ulaw' "µLaw 2:1", 'alaw' "aLaw 2:1", 'samr' "AMR Narrowband",
//   'flac' "FLAC", 'opus' "Opus".
// Linear PCM is named with its bits and sample order, as "16-bit little-endian signed integer
// Linear PCM" (flags as in kAudioFormatFlagIsFloat, …BigEndian, …SignedInteger). Another format
// fails with kAudioFormatUnknownFormatError; a wrong specifier size with
// kAudioFormatBadSpecifierSizeError, a value size other than a pointer's with
// kAudioFormatBadPropertySizeError.
OSStatus AudioFormatGetProperty(AudioFormatPropertyID propertyID, UInt32 specifierSize,
                                const void *specifier, UInt32 *ioPropertyDataSize,
                                void *outPropertyData);
