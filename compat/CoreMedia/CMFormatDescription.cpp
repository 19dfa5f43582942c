// Format descriptions as counted objects holding their type, subtype, extensions and the fields
// of the audio and timecode kinds.
#include <CoreMedia/CMFormatDescription.h>

#include <CoreFoundation/CFRuntime.h>
#include <CoreServices/MacErrors.h>

#include <optional>

// Holds the different kinds of format description in one object type, told apart by mediaType. The
// create functions go through makeDescription for the common fields, then the audio and timecode
// ones fill in their own fields before handing the object out. Callers see it only through a
// pointer to const, and nothing here changes it after that. The getters accept null, and the audio
// and timecode getters also give an empty answer when the description lacks their kind of data.
struct opaqueCMFormatDescription final : CFRuntimeBase {
  CFTypeID typeID() const override { return CMFormatDescriptionGetTypeID(); }
  std::string description() const override { return "<CMFormatDescription>"; }
  ~opaqueCMFormatDescription() override {
    if (extensions != nullptr)
      CFRelease(extensions);
  }

  CMMediaType mediaType = 0;
  FourCharCode mediaSubtype = 0;
  // Owned: this is the copy made by makeDescription, released in the destructor. It stays null
  // when the creator passed no extensions.
  CFDictionaryRef extensions = nullptr;
  // Set only by TBXAudioFormatDescriptionCreateWithSubtype. A description made by
  // CMFormatDescriptionCreate has none, even when its media type is kCMMediaType_Audio.
  std::optional<AudioStreamBasicDescription> streamDescription;
  uint32_t frameQuanta = 0;
  uint32_t timeCodeFlags = 0;
  CMTime frameDuration = kCMTimeInvalid;
};

namespace {

// Returns a pointer to non-const so that the creators can still fill in the fields of their kind.
// The reference passes to the creator's caller, who releases it.
opaqueCMFormatDescription *makeDescription(CMMediaType mediaType, FourCharCode mediaSubtype,
                                           CFDictionaryRef extensions) {
  auto *description = new opaqueCMFormatDescription;
  description->mediaType = mediaType;
  description->mediaSubtype = mediaSubtype;
  // The copy keeps later changes to a caller's mutable dictionary out of the description. Null is
  // kept as null, so "no extensions" and "an empty dictionary" remain distinct.
  if (extensions != nullptr)
    description->extensions = CFDictionaryCreateCopy(kCFAllocatorDefault, extensions);
  return description;
}

// The one gate for the timecode getters: null and descriptions of another media type both come
// back as null, which each getter turns into 0 or an invalid time.
const opaqueCMFormatDescription *timecodeDescription(CMFormatDescriptionRef description) {
  if (description == nullptr || description->mediaType != kCMMediaType_TimeCode)
    return nullptr;
  return description;
}

} // namespace

CFTypeID CMFormatDescriptionGetTypeID() {
  // Registered on the first call and kept, so every description reports the same type ID; C++ runs
  // this initialisation once even when threads race to it.
  static const CFTypeID typeID = CFRuntimeRegisterTypeID();
  return typeID;
}

OSStatus CMFormatDescriptionCreate(CFAllocatorRef, CMMediaType mediaType, FourCharCode mediaSubtype,
                                   CFDictionaryRef extensions,
                                   CMFormatDescriptionRef *formatDescriptionOut) {
  if (formatDescriptionOut == nullptr)
    return kCMFormatDescriptionError_InvalidParameter;
  *formatDescriptionOut = makeDescription(mediaType, mediaSubtype, extensions);
  return noErr;
}

CMMediaType CMFormatDescriptionGetMediaType(CMFormatDescriptionRef description) {
  return description == nullptr ? 0 : description->mediaType;
}

FourCharCode CMFormatDescriptionGetMediaSubType(CMFormatDescriptionRef description) {
  return description == nullptr ? 0 : description->mediaSubtype;
}

CFDictionaryRef CMFormatDescriptionGetExtensions(CMFormatDescriptionRef description) {
  return description == nullptr ? nullptr : description->extensions;
}

CFPropertyListRef CMFormatDescriptionGetExtension(CMFormatDescriptionRef description,
                                                  CFStringRef extensionKey) {
  if (description == nullptr || description->extensions == nullptr || extensionKey == nullptr)
    return nullptr;
  return CFDictionaryGetValue(description->extensions, extensionKey);
}

OSStatus CMAudioFormatDescriptionCreate(CFAllocatorRef allocator,
                                        const AudioStreamBasicDescription *streamDescription,
                                        size_t layoutSize, const void *, size_t magicCookieSize,
                                        const void *, CFDictionaryRef extensions,
                                        CMAudioFormatDescriptionRef *formatDescriptionOut) {
  // streamDescription has to be checked here because its mFormatID is read below; a null
  // formatDescriptionOut is left to the function called next. Nonzero layout or cookie sizes are
  // refused instead of silently dropping the data.
  if (streamDescription == nullptr || layoutSize != 0 || magicCookieSize != 0)
    return kCMFormatDescriptionError_InvalidParameter;
  return TBXAudioFormatDescriptionCreateWithSubtype(
      allocator, streamDescription->mFormatID, streamDescription, extensions, formatDescriptionOut);
}

OSStatus TBXAudioFormatDescriptionCreateWithSubtype(
    CFAllocatorRef, FourCharCode mediaSubtype, const AudioStreamBasicDescription *streamDescription,
    CFDictionaryRef extensions, CMAudioFormatDescriptionRef *formatDescriptionOut) {
  if (streamDescription == nullptr || formatDescriptionOut == nullptr)
    return kCMFormatDescriptionError_InvalidParameter;
  opaqueCMFormatDescription *description =
      makeDescription(kCMMediaType_Audio, mediaSubtype, extensions);
  // Copied by value, so the caller's structure may go away after the call. mediaSubtype is not
  // compared with its mFormatID, as the two may differ.
  description->streamDescription = *streamDescription;
  *formatDescriptionOut = description;
  return noErr;
}

const AudioStreamBasicDescription *
CMAudioFormatDescriptionGetStreamBasicDescription(CMAudioFormatDescriptionRef description) {
  if (description == nullptr || !description->streamDescription)
    return nullptr;
  // Points into the description itself, so it is good only while the caller keeps the description
  // alive.
  return &*description->streamDescription;
}

OSStatus CMTimeCodeFormatDescriptionCreate(CFAllocatorRef, CMTimeCodeFormatType timeCodeFormatType,
                                           CMTime frameDuration, uint32_t frameQuanta,
                                           uint32_t flags, CFDictionaryRef extensions,
                                           CMTimeCodeFormatDescriptionRef *formatDescriptionOut) {
  if (formatDescriptionOut == nullptr)
    return kCMFormatDescriptionError_InvalidParameter;
  // The timecode format type is stored as the media subtype, so CMFormatDescriptionGetMediaSubType
  // returns it.
  opaqueCMFormatDescription *description =
      makeDescription(kCMMediaType_TimeCode, timeCodeFormatType, extensions);
  // Duration and quanta are stored as given and not checked against each other: 1001/30000 of a
  // second with a quanta of 30 is kept exactly so.
  description->frameDuration = frameDuration;
  description->frameQuanta = frameQuanta;
  description->timeCodeFlags = flags;
  *formatDescriptionOut = description;
  return noErr;
}

uint32_t CMTimeCodeFormatDescriptionGetFrameQuanta(CMTimeCodeFormatDescriptionRef description) {
  const opaqueCMFormatDescription *timecode = timecodeDescription(description);
  return timecode == nullptr ? 0 : timecode->frameQuanta;
}

uint32_t CMTimeCodeFormatDescriptionGetTimeCodeFlags(CMTimeCodeFormatDescriptionRef description) {
  const opaqueCMFormatDescription *timecode = timecodeDescription(description);
  return timecode == nullptr ? 0 : timecode->timeCodeFlags;
}

CMTime CMTimeCodeFormatDescriptionGetFrameDuration(CMTimeCodeFormatDescriptionRef description) {
  const opaqueCMFormatDescription *timecode = timecodeDescription(description);
  return timecode == nullptr ? kCMTimeInvalid : timecode->frameDuration;
}
