// Writing one kind of metadata into a JPEG: the source is copied segment by segment into an empty
// destination with one new segment in place of the old one (an APP13 Photoshop resource for IPTC
// or the URL, an APP1 for XMP or EXIF, or a comment); the image data is copied unchanged.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/metadata/SetMetaDataRequest.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string>

namespace varnel {

enum class JpegSegmentWriter { Comment = 0, Iptc = 1, Xmp = 2, Exif = 3, Url = 4 };

// Comments are cut to this many bytes.
inline constexpr uint32_t kLargestJpegComment = 2000;

// Writes the metadata text into the empty destination as a copy of the source, then copies the
// source's resource fork. The writer: the comment when the switches hold "JPEGComment", else
// IPTC, the URL, XMP or EXIF as the request says (-50 for none). The URL and XMP writers make
// `*encoding` UTF-8. -71 for a source that is no JPEG; -39 for one that ends too early; -4249 for
// a scan before any frame header; -4247 for a bad segment length or Photoshop resource; -207 for
// a new segment longer than 65,535 bytes (nothing of it is written); -50 for XMP text without the
// namespace identifier; -108 from the EXIF builder; or a file error. A failure leaves the
// destination partly written.
int32_t writeJpegMetaData(const SetMetaDataRequest &request, FileSpecRecord *source,
                          FileSpecRecord *destination, const char *switches,
                          const tbx::Text &metadata, int32_t *encoding);

// Copies the open source into the open destination up to the segment the new data goes before or
// in place of; `*stoppedAt` is the marker code of the segment the copy stopped at (not written
// unless it was the rewritten APP1 or APP13).
int32_t copyJpegWithNewSegments(FileSpecRecord *source, FileSpecRecord *destination,
                                JpegSegmentWriter writer, const std::string &data,
                                uint8_t *stoppedAt);

// The IPTC records of the text's "##IPTC" blocks behind the header records; empty for an empty
// text.
int32_t writeIptcSegment(const tbx::Text &metadata, int32_t encoding, std::string *data);
// The XMP packet of a text that "GetXMP" wrote (the identifier, a CR and the packet), in UTF-8
// with its byte-order mark restored; empty for an empty text; -50 without the identifier.
int32_t writeXmpSegment(const tbx::Text &metadata, int32_t *encoding, std::string *data);

} // namespace varnel
