// Writing 8-bit RGB(A) pixels as an uncompressed TIFF through libtiff, for NSImage and
// NSBitmapImageRep.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace appkit {

// Each row is asked for in turn: width × 3 samples, or × 4 with (unassociated) alpha. Null when
// libtiff fails. The caller releases the data.
CFDataRef encodeTiff(size_t width, size_t height, bool alpha,
                     const std::function<std::vector<unsigned char>(size_t line)> &row);

} // namespace appkit
