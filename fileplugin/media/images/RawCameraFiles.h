// Camera raw files through LibRaw: the JPEG preview a camera stored in the file, and the
// camera's make, model and shooting data as metadata text blocks.
#pragma once

#include <cstdint>
#include <string>

namespace varnel {

// The smallest text buffer readRawCameraInfo fills.
inline constexpr uint32_t kRawCameraInfoBufferSize = 2000;

// The software name both callers hand to the raw readers: the plug-in's name and version.
std::string rawReaderSoftwareName();

// The preview JPEG of the raw file at `path`, in a malloc block the caller frees. A preview
// that does not begin with an APP1 Exif segment gains one (1386 bytes) that carries LibRaw's
// thumbnail TIFF header with `softwareName`. The orientation is the EXIF orientation 1-8.
// -8994 without a preview (also for a file LibRaw does not recognise), -39 for a preview the
// file holds only in part, -108 without memory, a positive errno value (macOS numbering) when
// the file cannot be opened, positioned or read.
int32_t extractRawEmbeddedJpeg(const char *path, const char *softwareName, uint8_t **bytesOut,
                               uint32_t *byteCountOut, uint16_t *widthOut, uint16_t *heightOut,
                               int32_t *orientationOut);

// Writes seven "##EXIF <tag>" blocks (make, model, shutter, ISO, capture time, focal length,
// aperture) into `text`, zero-terminated. -2026 when LibRaw recognises no camera, -50 for a
// buffer under 2000 bytes, a positive errno value when the file cannot be opened.
int32_t readRawCameraInfo(const char *path, const char *softwareName, char *text,
                          uint32_t bufferSize);

} // namespace varnel
