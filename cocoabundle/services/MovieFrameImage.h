// One frame of a movie as an image, for the file plug-in's thumbnails.
#pragma once

#include <AVFoundation/AVAsset.h>

#include <cstdint>

namespace vn7 {

// The thumbnail request (kMovieFrameImageRequest): -4221 on a system older than 10.10, -50 for a
// null path, -43 when the path gives no file URL, -2003 when the file is not a movie by its type. A
// movie that cannot be opened answers 0 with no image; otherwise as generateMovieFrameImage, with a
// frame that fails to decode answered as -208. The time is "-MovieTimeSecs" seconds, else the
// movie's start.
int32_t makeMovieFrameImage(const char *switches, CFStringRef sourcePath, const void **image);

// The frame near time (up to a third of a second before it, two seconds after it), turned as the
// track says: 0 with an NSImage the caller owns, an AVFoundation error number, -4225 for a
// failure without an error, -1 when cancelled.
int32_t generateMovieFrameImage(AVAsset *asset, const void **image, CMTime time);

} // namespace vn7
