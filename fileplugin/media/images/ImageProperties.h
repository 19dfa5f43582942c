// Image properties: an image file's pixel size, depth, resolution, codec, TIFF compression, image
// count and size, read through the system's image reader from headers only, and told as labelled
// lines of a metadata text.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>
#include <ImageIO/ImageIO.h>

#include <cstdint>

namespace varnel {

// Filled by the readers below, zeroed completely before every read: a reader that finds no image
// leaves it all zero.
struct ImagePropertiesRecord {
  int32_t width;
  int32_t height;
  int16_t depth;                // components times bits per component
  int32_t horizontalResolution; // dots per inch, 16.16 fixed point
  int32_t verticalResolution;
  uint32_t codecType; // four-character code, 0 when the image type has no codec
  char codecName[256];
  int64_t dataSize; // the file's byte count as the image reader reports it, whole past 2 GiB
  int32_t imageCount;
  int32_t tiffCompression; // 0 when no TIFF or none given
};

// Reads the record's file and appends the labelled lines in that text encoding; on failure appends
// nothing and returns the code.
int32_t appendImageProperties(FileSpecRecord *record, int32_t encoding, tbx::Text &result);
// Through the file's URL; when the image reader cannot type the file and its extension names a
// supported image kind, once more from the file's bytes read into memory.
int32_t readImagePropertiesOfSpec(FileSpecRecord *record, ImagePropertiesRecord *properties);
// -50 for null arguments, -43 when the path makes no file URL, 0 with an all-zero record when no
// image source is made; otherwise readImageSourceProperties.
int32_t readImageSourcePropertiesFromURL(CFStringRef posixPath, ImagePropertiesRecord *properties);
// The bytes are wrapped, not copied, and stay the caller's. -50 for null bytes; 0 with an
// all-zero record for a count of 0 or when no source is made.
int32_t readImageSourcePropertiesFromData(const uint8_t *bytes, uint64_t count,
                                          ImagePropertiesRecord *properties);
// -50 for a null source, -4247 when the source has no type identifier, -2026 when its first image
// has no properties.
int32_t readImageSourceProperties(CGImageSourceRef source, ImagePropertiesRecord *properties);
// Adds the whole file to the container as one "JPEG" stream, whatever the file holds: in one
// allocation of its size when the size is known, else (a FIFO) read until its end.
int32_t readFileIntoContainerData(FileSpecRecord *record, tbx::BinaryData &container);
// Replaces the text by the code's four bytes, most significant first, converted as Mac OS Roman.
void codecTypeToText(uint32_t codecType, tbx::Text &text);
// The name of a TIFF compression value ("Unknown compression" for a value not in the table).
const char *tiffCompressionName(int32_t compression);

} // namespace varnel
