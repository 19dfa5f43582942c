// Reads the quality switches in their order of precedence.
#include "fileplugin/media/images/ImageQuality.h"

#include "fileplugin/core/Switches.h"

namespace varnel {

namespace {

// Chooses an encoder's quality from the switches: an explicit number wins, then a quality word,
// then the caller's default.
struct CodecQuality {
  const char *word;
  float quality;
};

// Row order settles conflicts: with both "-CodecMinQuality" and "-CodecLowQuality" present the
// result is 0.25.
constexpr CodecQuality kCodecQualities[] = {
    {"-CodecMaxQuality", 1.0f},  {"-CodecHighQuality", 0.9f},    {"-CodecLowQuality", 0.25f},
    {"-CodecMinQuality", 0.05f}, {"-CodecNormalQuality", 0.65f},
};

} // namespace

float parseImageQualitySwitches(const char *switches, float defaultQuality) {
  float quality = 0;
  if (getSwitchFloat(switches, "-ImageQuality", &quality))
    return quality;
  for (const CodecQuality &codec : kCodecQualities)
    if (hasSwitch(switches, codec.word))
      return codec.quality;
  return defaultQuality;
}

} // namespace varnel
