// How one thumbnail call is read: the sizes it may ask for, the road its switches choose, and
// which failures are reported as they are rather than retried through the raw preview road.
#pragma once

#include <cstdint>

namespace varnel {

inline constexpr uint32_t kDefaultThumbnailSize = 80;
inline constexpr uint32_t kDefaultIconSize = 64;

// The thumbnail size for a requested one: 0 gives 80; 32, 80, 128, 256, 350 and 512 stay; any
// other becomes 80, or with allowAllSizes stays, capped at 32767.
uint32_t thumbnailSizeFor(uint32_t requested, bool allowAllSizes);
// The icon size for a requested one (absent is 0): 16, 32, 64, 80, 128, 256, 350, 512, 1024 and
// 2048 stay; any other becomes 64, or with allowAllSizes stays; doubled for retina; capped at
// 32767.
uint32_t iconSizeFor(uint32_t requested, bool present, bool allowAllSizes, bool retina);

// The order in which the roads after the alias step run.
enum class ThumbnailRoad {
  raw,                   // a camera raw file by its extension
  resourcePictureOnly,   // "GetResourcePict": the fork's picture at its own size
  resourceForkThenImage, // "preferResourceFork"
  imageThenResourceFork, // "tryResourceFork"
  image,
};
ThumbnailRoad chooseThumbnailRoad(bool isRawFile, const char *switches);

// True for the codes reported without the raw road's last attempt: 0 and the errors of a
// missing, misnamed or busy item, bad parameters, memory, a file of the wrong kind and a
// container that cannot be written.
bool isReportedThumbnailError(int32_t status);

} // namespace varnel
