// The walk of a JPEG file's marker segments that hands EXIF and XMP APP1 segments and COM and
// APP12 comments to their readers, up to the first scan.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/MetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// An APP1 segment that is neither EXIF nor XMP where only XMP is asked for, or a malformed XMP
// identifier.
inline constexpr int32_t kNotXmpSegmentError = -2158;

// An XMP APP1 segment larger than this is refused.
inline constexpr uint32_t kLargestXmpSegment = 64000;

// What a frame header holds; read and checked, not used further.
struct JpegFrameHeader {
  uint16_t length = 0;
  uint8_t precision = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint8_t components = 0;
};

// Reads the segments of the open record from its start and appends the blocks asked for; an XMP
// segment makes `*encoding` UTF-8. 0 when something asked for was found; -2026 when nothing was;
// -71 without FF D8 at the start; -39 for a file that ends too early; -92 for a bad segment
// length or frame header; -207 for an XMP segment over 64,000 bytes or a comment that would make
// the text 2 GB; -2158 for an APP1 that is neither EXIF nor XMP when only XMP is asked for, or a
// malformed XMP identifier; -302 for a short XMP packet; or the EXIF walk's error.
int32_t readJpegMetaDataBlocks(FileSpecRecord *record, const MetaDataRequest &request,
                               int32_t *encoding, tbx::Text &result, JpegFrameHeader *frame);

} // namespace varnel
