// Stands in for Core Media's format descriptions: the media type and subtype of a track's
// samples, their extensions, and the fields of audio and timecode descriptions.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreMedia/CMTime.h>
#include <CoreServices/MacTypes.h>

typedef const struct opaqueCMFormatDescription *CMFormatDescriptionRef;
typedef CMFormatDescriptionRef CMAudioFormatDescriptionRef;
typedef CMFormatDescriptionRef CMVideoFormatDescriptionRef;
typedef CMFormatDescriptionRef CMTimeCodeFormatDescriptionRef;

typedef FourCharCode CMMediaType;
typedef FourCharCode CMTimeCodeFormatType;

enum : CMMediaType {
  kCMMediaType_Video = TBXFourCharCode("vide"),
  kCMMediaType_Audio = TBXFourCharCode("soun"),
  kCMMediaType_Muxed = TBXFourCharCode("muxx"),
  kCMMediaType_Text = TBXFourCharCode("text"),
  kCMMediaType_ClosedCaption = TBXFourCharCode("clcp"),
  kCMMediaType_Subtitle = TBXFourCharCode("sbtl"),
  kCMMediaType_TimeCode = TBXFourCharCode("tmcd"),
  kCMMediaType_Metadata = TBXFourCharCode("meta"),
};

enum : CMTimeCodeFormatType {
  kCMTimeCodeFormatType_TimeCode32 = TBXFourCharCode("tmcd"),
  kCMTimeCodeFormatType_TimeCode64 = TBXFourCharCode("tc64"),
};

enum : uint32_t {
  kCMTimeCodeFlag_DropFrame = 1u << 0,
  kCMTimeCodeFlag_24HourMax = 1u << 1,
  kCMTimeCodeFlag_NegTimesOK = 1u << 2,
};

enum : OSStatus {
  kCMFormatDescriptionError_InvalidParameter = -12710,
  kCMFormatDescriptionError_AllocationFailed = -12711,
};

// The extension holding a format's readable name (a CFString).
// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef kCMFormatDescriptionExtension_FormatName = CFSTR("FormatName");

CFTypeID CMFormatDescriptionGetTypeID();
// A description of mediaType samples of the given subtype, keeping a copy of the extensions
// (which may be null). The caller releases it with CFRelease.
OSStatus CMFormatDescriptionCreate(CFAllocatorRef allocator, CMMediaType mediaType,
                                   FourCharCode mediaSubtype, CFDictionaryRef extensions,
                                   CMFormatDescriptionRef *formatDescriptionOut);
// 0 for a null description.
CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef description);
FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef description);
// The extensions and one extension, not retained; null when there is none.
CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef description);
CFPropertyListRef CMFormatDescriptionGetExtension(CMFormatDescriptionRef description,
                                                  CFStringRef extensionKey);

// A sound description whose subtype is the stream description's format. The channel layout and
// the magic cookie are not kept (their sizes must be 0).
OSStatus CMAudioFormatDescriptionCreate(CFAllocatorRef allocator,
                                        const AudioStreamBasicDescription *streamDescription,
                                        size_t layoutSize, const void *layout,
                                        size_t magicCookieSize, const void *magicCookie,
                                        CFDictionaryRef extensions,
                                        CMAudioFormatDescriptionRef *formatDescriptionOut);
// A sound description whose subtype is the container's sample-entry code (as 'mp4a' for AAC),
// which differs from the stream description's format in some containers.
OSStatus
TBXAudioFormatDescriptionCreateWithSubtype(CFAllocatorRef allocator, FourCharCode mediaSubtype,
                                           const AudioStreamBasicDescription *streamDescription,
                                           CFDictionaryRef extensions,
                                           CMAudioFormatDescriptionRef *formatDescriptionOut);
// The stream description of a sound description; null for any other description.
const AudioStreamBasicDescription *
CMAudioFormatDescriptionGetStreamBasicDescription(CMAudioFormatDescriptionRef description);

// A timecode description: frames per second (quanta), flags and the duration of one frame.
OSStatus CMTimeCodeFormatDescriptionCreate(CFAllocatorRef allocator,
                                           CMTimeCodeFormatType timeCodeFormatType,
                                           CMTime frameDuration, uint32_t frameQuanta,
                                           uint32_t flags, CFDictionaryRef extensions,
                                           CMTimeCodeFormatDescriptionRef *formatDescriptionOut);
// 0 (and an invalid time) for a description that is not a timecode description.
uint32_t CMTimeCodeFormatDescriptionGetFrameQuanta(CMTimeCodeFormatDescriptionRef description);
uint32_t CMTimeCodeFormatDescriptionGetTimeCodeFlags(CMTimeCodeFormatDescriptionRef description);
CMTime CMTimeCodeFormatDescriptionGetFrameDuration(CMTimeCodeFormatDescriptionRef description);
