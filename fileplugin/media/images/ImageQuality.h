// The image-quality switches every image encoder of the plug-in shares.
#pragma once

namespace varnel {

// The compression quality from 0 (smallest file) to 1 (best image): the number after
// "-ImageQuality" as written (the decimal point is always "."), else the first present of
// "-CodecMaxQuality" 1.0, "-CodecHighQuality" 0.9, "-CodecLowQuality" 0.25, "-CodecMinQuality"
// 0.05 and "-CodecNormalQuality" 0.65, else the caller's default.
float parseImageQualitySwitches(const char *switches, float defaultQuality);

} // namespace varnel
