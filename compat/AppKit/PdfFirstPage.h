// Inside the AppKit stand-in: the first page of a PDF document drawn by Core Graphics, for
// NSImage's files and data.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <cstddef>

namespace appkit {

// Whether the bytes begin as a PDF document does ("%PDF-").
bool looksLikePdf(const void *bytes, std::size_t count);

// The first page drawn on white, one pixel a point, as an opaque 8-bit RGB image; null when the
// document cannot be read (or opens only with a password), has no page, or its page is larger
// than 200 inches a side.
CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count);

} // namespace appkit
