// The size tables and the judging of thumbnail calls.
#include "fileplugin/media/images/thumbnails/ThumbnailRequest.h"

#include "fileplugin/core/Switches.h"
#include "fileplugin/media/images/ImageScaling.h"

#include <algorithm>
#include <iterator>

namespace varnel {

namespace {

// Turns what a call asks for into fixed decisions through pure functions: a pixel size from the
// tables, the road to take, and whether a status is final. An unlisted size falls back to the
// default unless all sizes are allowed, so 100 gives 80, or stays 100.
constexpr uint32_t kThumbnailSizes[] = {32, 80, 128, 256, 350, 512};
constexpr uint32_t kIconSizes[] = {16, 32, 64, 80, 128, 256, 350, 512, 1024, 2048};
constexpr int32_t kReportedErrors[] = {-37, -43, -48, -50, -108, -120, -208, -4243, -8970};

template <std::size_t Count> bool listed(const uint32_t (&sizes)[Count], uint32_t size) {
  return std::find(std::begin(sizes), std::end(sizes), size) != std::end(sizes);
}

} // namespace

uint32_t thumbnailSizeFor(uint32_t requested, bool allowAllSizes) {
  if (requested == 0)
    return kDefaultThumbnailSize;
  if (listed(kThumbnailSizes, requested))
    return requested;
  return allowAllSizes ? std::min(requested, kMaximumImageSide) : kDefaultThumbnailSize;
}

uint32_t iconSizeFor(uint32_t requested, bool present, bool allowAllSizes, bool retina) {
  uint32_t size = kDefaultIconSize;
  if (present && (listed(kIconSizes, requested) || allowAllSizes))
    size = requested;
  // Doubled in 64 bits because a 32-bit product could wrap before the cap: 2147483648 would become
  // 0 instead of 32767.
  const uint64_t pixels = retina ? uint64_t{size} * 2 : size;
  return static_cast<uint32_t>(std::min<uint64_t>(pixels, kMaximumImageSide));
}

// The order of the tests is the precedence: a raw file ignores the switches, and "GetResourcePict"
// wins over the two fork switches when several are given.
ThumbnailRoad chooseThumbnailRoad(bool isRawFile, const char *switches) {
  if (isRawFile)
    return ThumbnailRoad::raw;
  if (hasSwitch(switches, "GetResourcePict"))
    return ThumbnailRoad::resourcePictureOnly;
  if (hasSwitch(switches, "preferResourceFork"))
    return ThumbnailRoad::resourceForkThenImage;
  if (hasSwitch(switches, "tryResourceFork"))
    return ThumbnailRoad::imageThenResourceFork;
  return ThumbnailRoad::image;
}

bool isReportedThumbnailError(int32_t status) {
  return status == 0 || std::find(std::begin(kReportedErrors), std::end(kReportedErrors), status) !=
                            std::end(kReportedErrors);
}

} // namespace varnel
