// Inside the AppKit stand-in: the first page of a PDF document drawn through poppler, for
// NSImage's files and data.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <cstddef>

namespace appkit {

// Whether the bytes begin as a PDF document does ("%PDF-").
bool looksLikePdf(const void *bytes, std::size_t count);

// The first page drawn on white, one pixel a point, as an opaque 8-bit RGB image; null
// when poppler cannot open the document or it has no page.
CGImageRef createFirstPdfPageImage(const void *bytes, std::size_t count);

} // namespace appkit
