// Byte-level reads, writes, skips and copies over an open file-spec record (a file, a resource
// fork or container data), with one rule for the end of the data: parsing reads report every
// failure as -39, copies take -39 as the normal end.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"

#include <cstdint>

namespace varnel {

// Copy passes move at most this many bytes.
inline constexpr uint32_t kStreamCopyBlockSize = 8192;

// The read service's code unchanged: 0, -39 when no byte is left, or another error.
int32_t readStreamByte(FileSpecRecord *stream, uint8_t *byte);
// Up to count bytes; -39 together with a short count at the end.
int32_t readStreamBlock(FileSpecRecord *stream, void *buffer, uint32_t count, uint32_t *got);
// One byte; any failure is -39.
int32_t readStreamByteStrict(FileSpecRecord *stream, uint8_t *byte);
// The code of the next JPEG marker: bytes up to an FF are passed over, and FF fill bytes after
// it; -39 at the end.
int32_t readNextJpegMarker(FileSpecRecord *stream, uint8_t *code);
// Two bytes, high byte first; word 0 and -39 when either read fails.
int32_t readStreamWordBE(FileSpecRecord *stream, uint16_t *word);

int32_t writeStreamByte(FileSpecRecord *stream, uint32_t value);
// High byte, then low byte; the first failure is returned.
int32_t writeStreamWordBE(FileSpecRecord *stream, uint16_t value);
int32_t writeStreamBytes(FileSpecRecord *stream, const void *data, uint32_t count);

// Reads and discards count bytes; 0 at once for 0; the first failure is returned as -39.
int32_t skipStreamBytes(FileSpecRecord *stream, uint32_t count);
// Copies up to count bytes; a source that ends first is no error.
int32_t copyStreamBytes(FileSpecRecord *source, FileSpecRecord *destination, uint32_t count);
// Copies everything from the source's position to its end.
int32_t copyStreamToEnd(FileSpecRecord *source, FileSpecRecord *destination);
// Replaces the destination item's resource fork with the source item's; an empty source fork
// changes nothing. Both records are passed unopened; the forks opened here are closed here.
int32_t copyResourceForkTo(FileSpecRecord *source, FileSpecRecord *destination);

} // namespace varnel
