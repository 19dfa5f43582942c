// Opens a JPEG for a thumbnail of a known output size at a reduced scale: decoded through ImageIO's
// thumbnails (DCT scaling) to twice the size it will be drawn at, so that the final drawing still
// filters from at least twice the output, while the image keeps its full size in points.
#pragma once

#include "fileplugin/media/images/ImageScaling.h"

#include <AppKit/NSImage.h>
#include <ImageIO/CGImageSource.h>

namespace varnel {

// The image of the source's first picture with its point size = its full pixel size, and the
// output size the thumbnail options give for that size and orientation. Null (and out untouched)
// when the source is no JPEG or its header cannot be read, so the caller opens it as usual.
NSRef<NSImage *> openReducedJpeg(CGImageSourceRef source, const ThumbnailOptions &options,
                                 int orientation, OutputSize &out);

} // namespace varnel
