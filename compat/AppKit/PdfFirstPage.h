// Inside the AppKit stand-in: the first page of a PDF document drawn by Core Graphics, for
// NSImage's files and data. Documents are opened and pages drawn in a child process within the
// limits that TBX_PDF_DRAWING_TIME_LIMIT (seconds, 10 when unset) and
// TBX_PDF_DRAWING_MEMORY_LIMIT_MB (1024) set, so that no document can hold, exhaust or take over
// the process that draws it.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <cstddef>

namespace appkit {

// Whether the bytes begin as a PDF document does ("%PDF-").
bool looksLikePdf(const void *bytes, std::size_t count);

// The size in points of the first page's crop box; false when the document cannot be read within
// the limits (or opens only with a password), has no page, or its page is larger than 200
// inches a side.
bool firstPdfPageSize(const void *bytes, std::size_t count, double *width, double *height);

// The first page drawn on white, scaled to the pixel size, as an opaque 8-bit RGB image; null when
// it cannot be drawn within the limits (or the size passes 2^28 pixels).
CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count, std::size_t pixelsWide,
                                   std::size_t pixelsHigh);

} // namespace appkit
