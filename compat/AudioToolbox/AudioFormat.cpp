// The names of audio formats, from one table of format identifiers.
#include <AudioToolbox/AudioFormat.h>

#include <CoreServices/MacErrors.h>

#include <string>

namespace {

// Answers a single property, the readable name of a stream's format. The request is checked first;
// then linear PCM gets a name built from its bits and flags, while other formats are looked up in
// a table. The name is returned as a newly created string.
struct FormatName {
  AudioFormatID format;
  const char *name;
};

// Linear PCM has no row because its name is computed. The micro sign is written as its two UTF-8
// bytes, matching the encoding passed to CFStringCreateWithCString.
constexpr FormatName kFormatNames[] = {
    {kAudioFormatMPEG4AAC, "AAC"},
    {kAudioFormatMPEGLayer1, "MPEG Layer 1"},
    {kAudioFormatMPEGLayer2, "MPEG Layer 2"},
    {kAudioFormatMPEGLayer3, "MPEG Layer 3"},
    {kAudioFormatAC3, "AC-3"},
    {kAudioFormatEnhancedAC3, "Enhanced AC-3"},
    {kAudioFormatAppleLossless, "Apple Lossless"},
    {kAudioFormatAppleIMA4, "IMA 4:1"},
    {kAudioFormatULaw, "\xC2\xB5Law 2:1"},
    {kAudioFormatALaw, "aLaw 2:1"},
    {kAudioFormatAMR, "AMR Narrowband"},
    {kAudioFormatFLAC, "FLAC"},
    {kAudioFormatOpus, "Opus"},
};

// Byte order is named only above 8 bits, as a one-byte sample has none: 8 bits without flags gives
// "8-bit unsigned integer Linear PCM". The float flag is tested first and wins over the signed
// flag.
std::string linearPCMName(const AudioStreamBasicDescription &description) {
  std::string name = std::to_string(description.mBitsPerChannel) + "-bit ";
  if (description.mBitsPerChannel > 8)
    name +=
        (description.mFormatFlags & kAudioFormatFlagIsBigEndian) ? "big-endian " : "little-endian ";
  if (description.mFormatFlags & kAudioFormatFlagIsFloat)
    name += "float";
  else if (description.mFormatFlags & kAudioFormatFlagIsSignedInteger)
    name += "signed integer";
  else
    name += "unsigned integer";
  return name + " Linear PCM";
}

} // namespace

OSStatus AudioFormatGetProperty(AudioFormatPropertyID propertyID, UInt32 specifierSize,
                                const void *specifier, UInt32 *ioPropertyDataSize,
                                void *outPropertyData) {
  if (propertyID != kAudioFormatProperty_FormatName)
    return kAudioFormatUnsupportedPropertyError;
  if (specifier == nullptr || specifierSize != sizeof(AudioStreamBasicDescription))
    return kAudioFormatBadSpecifierSizeError;
  // The size must equal a pointer's exactly; a larger buffer is refused too.
  if (ioPropertyDataSize == nullptr || outPropertyData == nullptr ||
      *ioPropertyDataSize != sizeof(CFStringRef))
    return kAudioFormatBadPropertySizeError;
  const auto &description = *static_cast<const AudioStreamBasicDescription *>(specifier);
  std::string name;
  if (description.mFormatID == kAudioFormatLinearPCM) {
    name = linearPCMName(description);
  } else {
    for (const FormatName &row : kFormatNames)
      if (row.format == description.mFormatID)
        name = row.name;
  }
  // An empty name means no row matched. As with the earlier failures, outPropertyData is left
  // unwritten.
  if (name.empty())
    return kAudioFormatUnknownFormatError;
  *static_cast<CFStringRef *>(outPropertyData) =
      CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8);
  return noErr;
}
